#pragma once

#include <string>

#include "core/host.h"

namespace penwick {

// Carries out the action behind a menu item's identifier. Never reports a failure.
void dispatch_menu_event(Host& host, const std::string& id);

}  // namespace penwick
