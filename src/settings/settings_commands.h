#pragma once

#include <vector>

#include "bridge/command.h"

namespace penwick {

// get_settings, set_settings and add_recent.
std::vector<CommandDef> settings_commands();

}  // namespace penwick
