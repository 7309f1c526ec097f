#pragma once

#include <filesystem>

#include "core/host.h"
#include "core/result.h"

namespace penwick {

// HOME joined with .claude/skills, computed afresh at every call; relative when HOME is unset.
std::filesystem::path skills_dir();

// Creates the skills folder and shows it in the system's file manager, without waiting.
Status reveal_skills_folder(Host& host);

}  // namespace penwick
