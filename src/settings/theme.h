#pragma once

#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/host.h"
#include "core/result.h"

namespace penwick {

// The look of every window: light, dark, or whichever the desktop prefers. It is the program's own
// memory of the last choice, not a setting: it lives in its own file beside settings.json, whose
// layout stays as it is.
inline constexpr const char* kSystemTheme = "system";
inline constexpr const char* kLightTheme = "light";
inline constexpr const char* kDarkTheme = "dark";

// Where the choice is kept: view.json in the settings folder.
Result<std::string> theme_path();

// The last theme chosen; "system" when none was kept or the file cannot be read.
std::string load_theme();

// Keeps the theme for the next start; only "system", "light" and "dark" are themes.
Status save_theme(const std::string& theme);

// "light" or "dark": the choice, with "system" read as the desktop's preference.
std::string resolved_theme(const std::string& choice, bool desktop_dark);

// The kept choice as the host shows it now.
std::string shown_theme(Host& host);

// Keeps the choice, then tells the shell and every page ("theme-changed" with the choice and the
// theme shown). A failure to keep it is reported after the change is shown anyway.
Status choose_theme(Host& host, const std::string& theme);

// The desktop's preference changed: the pages follow it when the choice is "system".
void desktop_theme_changed(Host& host);

// get_theme (the theme shown), get_theme_choice and set_theme.
std::vector<CommandDef> theme_commands();

}  // namespace penwick
