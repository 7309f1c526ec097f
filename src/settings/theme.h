#pragma once

#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/result.h"

namespace penwick {

// The editor's light or dark look. It is the program's own memory of the last choice, not a setting:
// it lives in its own file beside settings.json, whose layout stays as it is.
inline constexpr const char* kLightTheme = "light";
inline constexpr const char* kDarkTheme = "dark";

// Where the choice is kept: view.json in the settings folder.
Result<std::string> theme_path();

// The last theme chosen; light when none was kept or the file cannot be read.
std::string load_theme();

// Keeps the theme for the next start; only "light" and "dark" are themes.
Status save_theme(const std::string& theme);

// get_theme and set_theme.
std::vector<CommandDef> theme_commands();

}  // namespace penwick
