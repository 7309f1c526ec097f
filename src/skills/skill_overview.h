#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/json.h"
#include "skills/skill_list.h"
#include "skills/skill_record.h"
#include "skills/skill_scopes.h"

namespace penwick {

// Claude Code lists the skills it may load, with their descriptions, within a budget of about 1% of
// the context window: 8,000 characters for a 200,000-token window (Claude Code's documentation of
// skills: "The budget scales dynamically at 1% of the context window, with a fallback of 8,000
// characters").
inline constexpr std::size_t kSkillListingBudgetChars = 8000;

// What one entry of that list costs besides the name and the description: "- ", ": " and a line break.
inline constexpr std::size_t kSkillListingEntryChars = 5;

// How a skill fares in Claude Code's list of skills.
enum class ListingFate {
  not_listed,  // not in the list: not personal, shadowed, or only invoked by the person
  whole,       // name and description listed whole
  cut,         // description and when_to_use cut at 1,536 characters
  dropped,     // the name listed, the description dropped to keep within the budget
};

// A listed skill's place among the others.
struct SkillStanding {
  SkillScope scope = SkillScope::elsewhere;
  std::string known_as;     // the name Claude Code knows it by: its declared name, else its folder's
  std::string shadowed_by;  // the `dir` of the same-name skill Claude Code uses instead; empty when none
  bool frontmatter_error = false;
  ListingFate listing = ListingFate::not_listed;
  std::size_t listing_chars = 0;  // what its entry would cost whole, cut at 1,536 characters
};

// The listing total of the skills Claude Code loads everywhere (personal and synced ones, not
// shadowed, that Claude may invoke) against the budget.
struct ListingBudget {
  std::size_t budget = kSkillListingBudgetChars;
  std::size_t total = 0;   // all their entries whole
  std::size_t listed = 0;  // how many skills the list holds
  std::size_t cut = 0;
  std::size_t dropped = 0;
};

// ~/.claude/skills as it stands: a folder, or a link to one (recognised, and never replaced).
struct SkillsFolderState {
  std::string path;
  bool is_link = false;
  std::string target;  // what the link points to, as written in it; empty when no link
};

struct SkillOverview {
  std::vector<SkillRecord> skills;      // exactly as list_skills gives them
  std::vector<SkillStanding> standings;  // one per skill, in the same order
  ListingBudget budget;
  SkillsFolderState skills_folder;
};

// Works out scopes, same-name skills and the budget for listed skills. Where two skills Claude
// Code would both load share a name, it uses one by precedence: personal over synced over
// project; of two project skills only those of the same or nested projects meet. Descriptions are
// dropped in list order (as if every skill were used alike) from the first that no longer fits.
SkillOverview overview_of(std::vector<ListedSkill> listed, const SkillPlaces& places);

// The overview of the skill list as build_skill_list gives it now.
SkillOverview build_skill_overview();

// {"skills":[SkillRecord…],"standings":[…],"listing":{…},"skills_folder":{…}}
Json to_json(const SkillOverview& overview);

}  // namespace penwick
