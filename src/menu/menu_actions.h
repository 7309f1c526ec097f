#pragma once

#include <string>

#include "core/host.h"

namespace penwick {

// Inverts show_frontmatter, saves, announces the settings and emits "set_frontmatter" with the new
// flag; the settings are announced and the event emitted even when the save fails. Failures are
// dropped.
void toggle_skill_details(Host& host);

// Carries out the action behind a menu item's identifier. Never reports a failure.
void dispatch_menu_event(Host& host, const std::string& id);

}  // namespace penwick
