#pragma once

#include <string>
#include <vector>

namespace penwick {

// The variable that names the folder of the web engine's spelling dictionaries (*.bdic).
inline constexpr const char* kSpellingDictionariesVariable = "QTWEBENGINE_DICTIONARIES_PATH";

// The dictionaries installed for the web engine, by name ("en-US"), sorted; none when the folder is
// not named or cannot be read.
std::vector<std::string> installed_spelling_dictionaries();

}  // namespace penwick
