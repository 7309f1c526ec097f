/*
 * Works out, for the listed skills, where each one lives, which same-name skills lose to another,
 * and how their descriptions fare within the listing budget. overview_of gives each skill a scope
 * and a known name, then groups the loaded ones by known name. mark_shadowed settles each group of
 * two or more, and then plan_listing sums entry costs and marks dropped descriptions. Shadowing
 * must come first, because plan_listing skips shadowed skills. `standings` runs parallel to
 * `skills`, index for index, and to_json writes both.
 */
#include "skills/skill_overview.h"

#include <algorithm>
#include <unordered_map>

#include "core/text.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_checks.h"
#include "skills/skill_document.h"
#include "skills/skills_folder.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

// Personal skills come before synced ones, and both before a project's; plugins are named after
// their plugin, and the rest Claude Code does not load (-1).
int precedence(SkillScope scope) {
  // Indexed by the enumerator's position: a lower rank wins, and a negative rank means the skill
  // is not grouped for shadowing.
  static constexpr int kRanks[] = {0, 1, 2, -1, -1, -1};
  return kRanks[static_cast<std::size_t>(scope)];
}

// A whole-component prefix test: "/a/b" is within "/a", and a path is within itself, but "/ab" is
// not within "/a".
bool is_within(const fs::path& outer, const fs::path& inner) {
  auto in = inner.begin();
  for (const fs::path& part : outer) {
    if (in == inner.end() || *in != part) return false;
    ++in;
  }
  return true;
}

std::string_view fate_id(ListingFate fate) {
  static constexpr std::string_view kIds[] = {"not-listed", "whole", "cut", "dropped"};
  return kIds[static_cast<std::size_t>(fate)];
}

// Marks the skills of one name that Claude Code does not use.
void mark_shadowed(const std::vector<std::size_t>& group, const std::vector<ListedSkill>& listed,
                   const std::vector<fs::path>& folders, std::vector<SkillStanding>& standings) {
  // group.size() stands for "no winner yet".
  std::size_t winner = group.size();
  for (std::size_t k = 0; k < group.size(); ++k) {
    const int rank = precedence(standings[group[k]].scope);
    // Only ranks 0 and 1 can win outright. The lowest rank wins, and a tie keeps the earlier
    // index, since groups hold indices in listing order.
    if (rank == 0 || rank == 1) {
      if (winner == group.size() || rank < precedence(standings[group[winner]].scope)) winner = k;
    }
  }
  if (winner != group.size()) {
    for (std::size_t k = 0; k < group.size(); ++k) {
      // Every other grouped skill, including project ones, is shadowed by that winner.
      if (k != winner && precedence(standings[group[k]].scope) >= 0) {
        standings[group[k]].shadowed_by = listed[group[winner]].record.dir;
      }
    }
    return;
  }
  // Only project skills: one meets another only in the same project or in one nested in it.
  for (std::size_t k = 0; k < group.size(); ++k) {
    const fs::path project = project_of(folders[group[k]]);
    for (std::size_t j = 0; j < k; ++j) {
      // Skills already shadowed are passed over, so a skill is shadowed only by one still in use:
      // with A, B and C in one project, B and C both point to A.
      if (!standings[group[j]].shadowed_by.empty()) continue;
      const fs::path earlier = project_of(folders[group[j]]);
      // Both directions are tested, so nesting either way counts.
      if (is_within(earlier, project) || is_within(project, earlier)) {
        standings[group[k]].shadowed_by = listed[group[j]].record.dir;
        break;
      }
    }
  }
}

void plan_listing(const std::vector<ListedSkill>& listed, std::vector<SkillStanding>& standings,
                  ListingBudget& budget) {
  std::vector<std::size_t> counted;
  std::vector<std::size_t> text_chars(listed.size(), 0);
  std::size_t names = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SkillStanding& standing = standings[i];
    // Only personal and synced skills count against the budget; project skills stay not_listed.
    const bool loaded = standing.scope == SkillScope::personal || standing.scope == SkillScope::synced;
    if (!loaded || !standing.shadowed_by.empty() || !listed[i].facts.model_invocable) continue;
    const std::size_t text = char_count(listed[i].record.description) + char_count(listed[i].facts.when_to_use);
    // Description and when_to_use are counted together and capped at the entry limit; over the
    // limit, the entry is marked cut.
    text_chars[i] = std::min(text, kSkillListingMaxChars);
    // The name's cost includes the fixed entry overhead: a known_as of "pdf-tools" costs 5 + 9 =
    // 14.
    const std::size_t name = kSkillListingEntryChars + char_count(standing.known_as);
    standing.listing_chars = name + text_chars[i];
    standing.listing = text > kSkillListingMaxChars ? ListingFate::cut : ListingFate::whole;
    // `total` sums every counted entry at its capped cost, whether or not it fits later.
    budget.total += standing.listing_chars;
    names += name;
    counted.push_back(i);
  }
  budget.listed = counted.size();
  // All names are charged before any description, so names always stay. With a budget of 8,000,
  // names of 500 and descriptions of 3,000, 4,000 and 1,000, the running sum goes 3,500, then
  // 7,500, then 8,500, so the third is dropped. Each description is tested on its own, so a
  // shorter one after a dropped one may still fit.
  std::size_t used = names;
  for (std::size_t i : counted) {
    if (used + text_chars[i] <= budget.budget) {
      used += text_chars[i];
      // A cut entry counts as cut only when its description is kept.
      if (standings[i].listing == ListingFate::cut) ++budget.cut;
    } else {
      standings[i].listing = ListingFate::dropped;
      ++budget.dropped;
    }
  }
}

SkillsFolderState skills_folder_state() {
  const fs::path folder = skills_dir();
  SkillsFolderState state;
  state.path = platform::path_text(folder);
  // own_type looks at the folder entry itself, so a link is recognised rather than followed; when
  // the link cannot be read, `target` stays empty.
  state.is_link = platform::own_type(folder) == platform::OwnType::link;
  if (state.is_link) {
    if (const std::optional<fs::path> target = platform::read_link(folder)) state.target = platform::path_text(*target);
  }
  return state;
}

}  // namespace

SkillOverview overview_of(std::vector<ListedSkill> listed, const SkillPlaces& places) {
  SkillOverview overview;
  std::vector<SkillStanding>& standings = overview.standings;
  standings.resize(listed.size());
  std::vector<fs::path> folders;
  folders.reserve(listed.size());
  std::unordered_map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const SkillRecord& record = listed[i].record;
    // A skill whose folder did not resolve falls back to its `dir` as written.
    folders.push_back(listed[i].canonical.value_or(platform::native_path(record.dir)));
    SkillStanding& standing = standings[i];
    standing.scope = scope_of(record.installed, folders.back(), places);
    // The declared name wins, then the installed name, then the folder's name.
    standing.known_as = !record.fm_name.empty() ? record.fm_name
                        : record.installed      ? record.installed_as
                                                : record.folder_name;
    standing.frontmatter_error = listed[i].facts.frontmatter_error;
    // Skills of negative precedence are never grouped, so they neither shadow nor get shadowed.
    if (precedence(standing.scope) >= 0) by_name[standing.known_as].push_back(i);
  }
  for (const auto& [name, group] : by_name) {
    if (group.size() > 1) mark_shadowed(group, listed, folders, standings);
  }
  plan_listing(listed, standings, overview.budget);
  overview.skills.reserve(listed.size());
  // The records are moved out only after plan_listing has finished reading them.
  for (ListedSkill& skill : listed) overview.skills.push_back(std::move(skill.record));
  return overview;
}

SkillOverview build_skill_overview() {
  SkillOverview overview = overview_of(build_listed_skills(load_settings().catalog), SkillPlaces::current());
  // Only this path fills `skills_folder`; overview_of leaves it at its default.
  overview.skills_folder = skills_folder_state();
  return overview;
}

Json to_json(const SkillOverview& overview) {
  Json standings = Json::array();
  for (std::size_t i = 0; i < overview.standings.size(); ++i) {
    const SkillStanding& standing = overview.standings[i];
    Json item = Json::object();
    // Relies on `skills` and `standings` having the same length and order.
    item["dir"] = overview.skills[i].dir;
    item["scope"] = scope_id(standing.scope);
    item["known_as"] = standing.known_as;
    item["shadowed_by"] = standing.shadowed_by;
    item["frontmatter_error"] = standing.frontmatter_error;
    item["listing"] = fate_id(standing.listing);
    item["listing_chars"] = standing.listing_chars;
    standings.push_back(std::move(item));
  }
  Json listing = Json::object();
  listing["budget"] = overview.budget.budget;
  listing["entry_limit"] = kSkillListingMaxChars;
  listing["total"] = overview.budget.total;
  listing["listed"] = overview.budget.listed;
  listing["cut"] = overview.budget.cut;
  listing["dropped"] = overview.budget.dropped;
  Json folder = Json::object();
  folder["path"] = overview.skills_folder.path;
  folder["is_link"] = overview.skills_folder.is_link;
  folder["target"] = overview.skills_folder.target;
  Json object = Json::object();
  object["skills"] = to_json(overview.skills);
  object["standings"] = std::move(standings);
  object["listing"] = std::move(listing);
  object["skills_folder"] = std::move(folder);
  return object;
}

}  // namespace penwick
