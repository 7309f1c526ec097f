#pragma once

#include <vector>

#include "bridge/command_index.h"

namespace penwick {

// list_skills, forget_skill, scan_skills_in, install_skill, uninstall_skill, fix_skill_name,
// open_in_editor and reveal_skills_folder.
std::vector<CommandDef> skills_commands();

}  // namespace penwick
