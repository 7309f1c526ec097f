/*
 * Tests the skill overview, both through build_skill_overview and through the skill_overview,
 * list_skills and scan_skills_in commands, each inside an IsolatedHome so no real settings or
 * skills are touched. The helpers write SKILL.md folders and add them to the settings catalog, and
 * each test then lays out a home with personal, synced, project, plugin, other-agent and loose
 * skills. The checks cover the scope each skill gets, which same-name skill shadows which, the
 * name a skill is known by, how descriptions fare against the listing budget, and how a linked
 * skills folder is reported and kept when installing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_checks.h"
#include "skills/skill_install.h"
#include "skills/skill_overview.h"
#include "skills/skill_scan.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::IsolatedHome;

// Writes SKILL.md in binary mode so the text reaches disk with no newline translation; the
// temporary stream is closed at the end of the statement, so the file is complete before the
// folder is returned.
fs::path make_skill(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder.parent_path());
  fs::create_directories(folder);
  std::ofstream(folder / "SKILL.md", std::ios::binary) << text;
  return folder;
}

// Builds a frontmatter block, then a body; `more` is inserted before the closing marker, so it
// must end in its own newline. skill_text("x") gives "---\nname: x\ndescription: A
// skill.\n---\n\nBody\n".
std::string skill_text(const std::string& name, const std::string& description = "A skill.",
                       const std::string& more = "") {
  return "---\nname: " + name + "\ndescription: " + description + "\n" + more + "---\n\nBody\n";
}

// Appends to the catalog already saved rather than replacing it, so earlier entries stay listed.
void set_catalog(const std::vector<fs::path>& folders) {
  Settings settings = load_settings();
  for (const fs::path& folder : folders) settings.catalog.push_back(folder.string());
  ASSERT_TRUE(save_settings(settings).ok());
}

// Expects eleven skills: the nine catalog folders plus the two reached through ~/.claude/skills,
// the linked review and synced/notes.
TEST(skills_overview, gives_each_skill_its_scope_and_marks_same_name_skills_by_precedence) {
  IsolatedHome home;
  const fs::path root = home.home();
  fs::create_directories(root / ".claude/skills");
  const fs::path personal = make_skill(root / "store/review", skill_text("review"));
  PENWICK_LINK_FOLDER_OR_SKIP(personal, root / ".claude/skills/review");
  make_skill(root / ".claude/skills/synced/notes", skill_text("notes"));
  const fs::path project = make_skill(root / "code/app/.claude/skills/review", skill_text("review"));
  const fs::path nested = make_skill(root / "code/app/web/.claude/skills/deploy", skill_text("deploy"));
  const fs::path outer = make_skill(root / "code/app/.claude/skills/deploy", skill_text("deploy"));
  const fs::path apart = make_skill(root / "code/other/.claude/skills/deploy", skill_text("deploy"));
  const fs::path synced_twin = make_skill(root / "code/app/.claude/skills/notes", skill_text("notes"));
  const fs::path plugin = make_skill(root / "plugins/tools/skills/review", skill_text("review"));
  // A .claude-plugin folder beside skills/ is what puts the review above it in plugin scope.
  fs::create_directories(root / "plugins/tools/.claude-plugin");
  const fs::path cached = make_skill(root / ".claude/plugins/cache/x/skills/lint", skill_text("lint"));
  const fs::path agents = make_skill(root / "code/app/.agents/skills/review", skill_text("review"));
  const fs::path loose = make_skill(root / "downloads/review", skill_text("review"));
  set_catalog({project, nested, outer, apart, synced_twin, plugin, cached, agents, loose});

  const SkillOverview overview = build_skill_overview();
  EXPECT_EQ(overview.skills.size(), 11u);
  // The overview may report a folder by its resolved path, as with the linked personal review, so
  // both the raw and the canonical form are matched. A default standing is returned after the
  // failure so the remaining checks still run.
  const auto standing_of = [&](const fs::path& folder) {
    const std::string canonical = platform::path_text(platform::canonical(folder).value_or(folder));
    for (std::size_t i = 0; i < overview.skills.size(); ++i) {
      if (overview.skills[i].dir == folder.string() || overview.skills[i].dir == canonical) {
        return overview.standings[i];
      }
    }
    ADD_FAILURE() << "not listed: " << folder;
    return SkillStanding{};
  };
  EXPECT_EQ(standing_of(personal).scope, SkillScope::personal);
  EXPECT_EQ(standing_of(personal).shadowed_by, "");
  EXPECT_EQ(standing_of(root / ".claude/skills/synced/notes").scope, SkillScope::synced);
  const std::string personal_dir = platform::path_text(*platform::canonical(personal));
  EXPECT_EQ(standing_of(project).scope, SkillScope::project);
  // The personal review outranks the project one, and the shadowing skill is named by its resolved
  // store path.
  EXPECT_EQ(standing_of(project).shadowed_by, personal_dir);
  EXPECT_EQ(standing_of(plugin).scope, SkillScope::plugin);
  EXPECT_EQ(standing_of(plugin).shadowed_by, "");
  EXPECT_EQ(standing_of(agents).scope, SkillScope::other_agents);
  EXPECT_EQ(standing_of(agents).shadowed_by, "");
  EXPECT_EQ(standing_of(loose).scope, SkillScope::elsewhere);
  EXPECT_EQ(standing_of(loose).shadowed_by, "");
  EXPECT_EQ(standing_of(cached).scope, SkillScope::plugin);
  // Of three project skills named deploy, the nested project's meets its outer one; the other project's meets none.
  const int shadowed = !standing_of(nested).shadowed_by.empty() + !standing_of(outer).shadowed_by.empty();
  EXPECT_EQ(shadowed, 1);
  EXPECT_EQ(standing_of(apart).shadowed_by, "");
  // The project notes is shadowed by the synced notes, so synced ranks above project.
  EXPECT_EQ(standing_of(synced_twin).shadowed_by,
            platform::path_text(*platform::canonical(root / ".claude/skills/synced/notes")));
}

TEST(skills_overview, knows_a_skill_by_its_declared_name_else_by_its_entry) {
  IsolatedHome home;
  const fs::path root = home.home();
  fs::create_directories(root / ".claude/skills");
  // Having no frontmatter, this skill can only be known by its entry name under ~/.claude/skills,
  // which is entry-name and not the store folder x.
  const fs::path undeclared = make_skill(root / "store/x", "# no frontmatter\n");
  PENWICK_LINK_FOLDER_OR_SKIP(undeclared, root / ".claude/skills/entry-name");
  const fs::path declared = make_skill(root / "store/y", skill_text("declared"));
  // The entry is called y, but the declared name "declared" wins.
  PENWICK_LINK_FOLDER_OR_SKIP(declared, root / ".claude/skills/y");
  const fs::path project = make_skill(root / "p/.claude/skills/entry-name", "# none\n");
  set_catalog({project});
  const SkillOverview overview = build_skill_overview();
  // Each known name maps to a set of scope ids, so the order of the overview does not matter. A
  // shadowed entry gets " shadowed" appended.
  std::map<std::string, std::set<std::string>> known;
  for (std::size_t i = 0; i < overview.skills.size(); ++i) {
    known[overview.standings[i].known_as].insert(std::string(scope_id(overview.standings[i].scope)) +
                                                 (overview.standings[i].shadowed_by.empty() ? "" : " shadowed"));
  }
  EXPECT_EQ(known, (std::map<std::string, std::set<std::string>>{{"entry-name", {"personal", "project shadowed"}},
                                                                 {"declared", {"personal"}}}));
}

// The budget: descriptions of the skills Claude Code loads everywhere, cut at 1,536 characters
// each, against about 1% of the context window.
TEST(skills_overview, marks_the_descriptions_that_would_be_cut_or_dropped) {
  IsolatedHome home;
  const fs::path root = home.home();
  fs::create_directories(root / ".claude/skills");
  std::vector<fs::path> folders;
  // Eight skills of 1,000 characters each, costing 1,012 with their names.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "skill-" + std::to_string(i);
    folders.push_back(make_skill(root / "store" / name, skill_text(name, std::string(1000, 'd'))));
  }
  const std::string long_text = std::string(1500, 'l');
  // Either text alone is 1,500 characters, under the 1,536 cap. The expected cut therefore comes
  // from description and when_to_use counted together.
  folders.push_back(make_skill(root / "store/a-long", skill_text("a-long", long_text, "when_to_use: " + long_text + "\n")));
  // disable-model-invocation keeps this skill out of the listing. The total below only adds up if
  // its listing_chars is 0.
  folders.push_back(make_skill(root / "store/b-hidden", skill_text("b-hidden", std::string(1000, 'h'),
                                                                    "disable-model-invocation: true\n")));
  for (const fs::path& folder : folders) {
    PENWICK_LINK_FOLDER_OR_SKIP(folder, root / ".claude/skills" / folder.filename());
  }
  const SkillOverview overview = build_skill_overview();
  std::map<std::string, ListingFate> fates;
  std::size_t total = 0;
  for (std::size_t i = 0; i < overview.skills.size(); ++i) {
    fates[overview.skills[i].name] = overview.standings[i].listing;
    total += overview.standings[i].listing_chars;
  }
  EXPECT_EQ(fates["a-long"], ListingFate::cut);
  // Index 0 holds a-long, first in list order. Its cost is 5 characters per entry, plus the 6 of
  // its name, plus the capped 1,536, giving 1,547.
  EXPECT_EQ(overview.standings[0].listing_chars, 5 + 6 + kSkillListingMaxChars);
  EXPECT_EQ(fates["b-hidden"], ListingFate::not_listed);
  // Every name stays (107 characters); in list order the descriptions of a-long (1,536) and of
  // skill-0 to skill-5 (1,000 each) fit in 8,000 with them, those of skill-6 and skill-7 do not.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(fates["skill-" + std::to_string(i)], i < 6 ? ListingFate::whole : ListingFate::dropped) << i;
  }
  EXPECT_EQ(overview.budget.budget, 8000u);
  EXPECT_EQ(overview.budget.listed, 9u);
  EXPECT_EQ(overview.budget.total, total);
  // 1,547 + 8×1,012 = 9,643. Dropped skills still count their full 1,012, so the total exceeds the
  // budget.
  EXPECT_EQ(overview.budget.total, 1547u + 8 * 1012u);
  EXPECT_EQ(overview.budget.cut, 1u);
  EXPECT_EQ(overview.budget.dropped, 2u);
}

TEST(skills_overview, recognises_a_skills_folder_that_is_a_link_and_never_replaces_it) {
  if (!platform::kInstallMakesLinks) GTEST_SKIP() << "installing makes no links here";
  IsolatedHome home;
  const fs::path root = home.home();
  fs::create_directories(root / "dotfiles/skills");
  fs::create_directories(root / ".claude");
  // The whole ~/.claude/skills folder is made a link into dotfiles, so installs must land in the
  // target and leave the link in place.
  PENWICK_LINK_FOLDER_OR_SKIP(root / "dotfiles/skills", root / ".claude/skills");
  const fs::path inside = make_skill(root / "dotfiles/skills/kept", skill_text("kept"));
  const fs::path elsewhere = make_skill(root / "store/added", skill_text("added"));

  ASSERT_TRUE(install_skill(elsewhere.string(), "added").ok());
  EXPECT_EQ(platform::own_type(root / ".claude/skills"), platform::OwnType::link);
  EXPECT_EQ(platform::own_type(root / "dotfiles/skills/added"), platform::OwnType::link);

  CommandRig rig;
  const Answer answer = rig.call("skill_overview");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value()["skills_folder"]["is_link"], true);
  EXPECT_EQ(answer.value()["skills_folder"]["target"], (root / "dotfiles/skills").string());
  // Two skills are listed: "added", the link install places at index 0, and "kept", a real folder
  // inside the linked target, reported as a copy.
  ASSERT_EQ(answer.value()["skills"].size(), 2u);
  for (const Json& standing : answer.value()["standings"]) EXPECT_EQ(standing["scope"], "personal");
  EXPECT_EQ(answer.value()["skills"][0]["name"], "added");
  EXPECT_EQ(answer.value()["skills"][1]["install_kind"], "copy");
  EXPECT_EQ(fs::path(answer.value()["skills"][1]["dir"].get<std::string>()),
            *platform::canonical(inside));
}

TEST(skills_overview, answers_the_records_as_list_skills_does_with_their_standings) {
  IsolatedHome home;
  // The unquoted "a: b" value is expected to fail frontmatter parsing (frontmatter_error true),
  // yet the skill is still listed.
  const fs::path broken = make_skill(home.home() / "p/broken", "---\nname: broken\ndescription: a: b\n---\n");
  const fs::path fine = make_skill(home.home() / "p/fine", skill_text("fine"));
  set_catalog({broken, fine});
  CommandRig rig;
  const Answer list = rig.call("list_skills");
  const Answer overview = rig.call("skill_overview");
  ASSERT_TRUE(list && overview);
  EXPECT_EQ(overview.value()["skills"], list.value());
  // Both folders come only from the catalog, so each is in scope elsewhere, not shadowed and not
  // listed, with no listing cost.
  const auto standing = [](const fs::path& dir, const std::string& name, bool frontmatter_error) {
    return Json{{"dir", dir.string()},
                {"scope", "elsewhere"},
                {"known_as", name},
                {"shadowed_by", ""},
                {"frontmatter_error", frontmatter_error},
                {"listing", "not-listed"},
                {"listing_chars", 0}};
  };
  EXPECT_EQ(overview.value()["standings"],
            Json::array({standing(broken, "broken", true), standing(fine, "fine", false)}));
  // Nothing is listed, so every count is zero. entry_limit reports the same 1,536 cap as
  // kSkillListingMaxChars.
  EXPECT_EQ(overview.value()["listing"],
            Json::parse(R"({"budget":8000,"entry_limit":1536,"total":0,"listed":0,"cut":0,"dropped":0})"));
  EXPECT_EQ(overview.value()["skills_folder"]["is_link"], false);
}

TEST(skills_scan, enters_the_folders_other_agents_keep_skills_in) {
  IsolatedHome home;
  make_skill(home.home() / "code/app/.agents/skills/review", skill_text("review"));
  make_skill(home.home() / "code/app/.hidden/skills/secret", skill_text("secret"));
  CommandRig rig;
  // The scan of home enters .agents/skills but not .hidden/skills, so only review is found.
  const Answer answer = rig.call("scan_skills_in", {{"scope", "home"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer.value()["found"], 1);
  EXPECT_EQ(answer.value()["skills"][0]["name"], "review");
}

}  // namespace
}  // namespace penwick
