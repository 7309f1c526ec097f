#pragma once

#include <string>

#include "core/result.h"
#include "skills/check_profiles.h"

namespace penwick {

// The profile skills are checked against, kept in view.json beside the settings; Claude Code when
// none was chosen or the kept one is unknown.
CheckProfile load_check_profile();

// Keeps the profile named by its id ("claude-code", "agent-skills", "claude-apps").
Status save_check_profile(const std::string& id);

}  // namespace penwick
