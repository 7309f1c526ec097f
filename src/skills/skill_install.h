#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace penwick {

// Why a name cannot become an entry of the skills folder, or nothing when it can.
std::optional<std::string> validate_skill_name(const std::string& name);

// The answer to every install, once name and folder are good, where installing makes no links.
inline constexpr const char* kInstallNeedsLinks = "Installing skills via symlink is supported on macOS/Linux only.";

// Links the skill folder into the skills folder under `name`, replacing a link of that name.
Status install_skill(const std::string& dir, const std::string& name);

// Removes the link `name` from the skills folder; never removes a real folder or file.
Status uninstall_skill(const std::string& name);

}  // namespace penwick
