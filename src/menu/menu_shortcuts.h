#pragma once

#include <vector>

#include "bridge/command.h"
#include "core/json.h"
#include "menu/menu_model.h"

namespace penwick {

// The menu bar's keyboard shortcuts, in menu order: [{"menu", "label", "keys"}], the keys written
// as a person reads them ("Ctrl+Shift+S"). Items that take the platform's own keys are left out.
Json menu_shortcuts(const MenuBar& bar);

// keyboard_shortcuts: the menu bar's shortcuts, for the list under Help.
std::vector<CommandDef> menu_commands();

}  // namespace penwick
