#pragma once

#include <string>
#include <vector>

#include "bridge/command_index.h"
#include "core/host.h"
#include "core/result.h"

namespace penwick {

inline constexpr std::size_t kMaxRecentFiles = 10;

// Moves the path to the front of the recent files, keeps ten, saves and rebuilds the menu bar.
Status add_recent(Host& host, const std::string& path);

// Empties the recent files and rebuilds the menu bar; failures are dropped.
void clear_recent(Host& host);

// Inverts show_frontmatter, saves, rebuilds the menu bar and emits "set_frontmatter".
void toggle_skill_details(Host& host);

// get_settings, set_settings and add_recent.
std::vector<CommandDef> settings_commands();

}  // namespace penwick
