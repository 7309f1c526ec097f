#pragma once

#include <vector>

#include "bridge/command_index.h"

namespace penwick {

// check_skill, check_skills, get_check_profile, set_check_profile, read_skill_frontmatter,
// apply_skill_fix and skill_overview: the skill checks, the reader and the list's scopes and budget.
std::vector<CommandDef> skill_check_commands();

}  // namespace penwick
