#pragma once

#include <string>

#include "core/host.h"
#include "core/result.h"
#include "settings/settings.h"

namespace penwick {

inline constexpr std::size_t kMaxRecentFiles = 10;

// Moves the path to the front of the recent files and keeps ten, saves, and announces the new
// settings, which it answers; a failed save announces nothing.
Result<Settings> add_recent(Host& host, const std::string& path);

// Empties the recent files, saves, and announces the settings even when the save fails: the
// menu then shows the empty list. Failures are dropped.
void clear_recent(Host& host);

}  // namespace penwick
