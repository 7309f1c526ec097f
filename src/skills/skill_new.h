#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "skills/check_profiles.h"

namespace penwick {

// A skill just made: its folder and its SKILL.md.
struct NewSkill {
  std::string folder;
  std::string skill_md;
};

// Where a new skill goes unless the person chooses: the first source folder, else the skills folder.
std::string new_skill_parent();

// Why `name` cannot name a new skill in `parent` (empty: not looked at), or nothing when it can: the
// rule for entries of the skills folder, then the profile's name rule, then a folder already there.
std::optional<std::string> new_skill_name_problem(const std::string& name, const std::string& parent,
                                                  CheckProfile profile);

// The SKILL.md a new skill starts with: its name, an empty description that the checks flag until
// it is written, and a short body to fill in.
std::string new_skill_text(const std::string& name);

// Makes `parent`/`name`/SKILL.md (the parent folder may be missing); never touches a folder that
// is already there.
Result<NewSkill> create_skill(const std::string& parent, const std::string& name, CheckProfile profile);

}  // namespace penwick
