#pragma once

#include <vector>

#include "bridge/command.h"

namespace penwick {

// open_new_skill (the New Skill window), new_skill_parent, new_skill_name_problem, create_skill, package_skill, package_install_folder and
// install_package: making a skill, packing one into a .skill file and unpacking one from it.
std::vector<CommandDef> skill_package_commands();

}  // namespace penwick
