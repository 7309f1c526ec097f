/*
 * Lists spelling dictionaries by scanning the folder named in an environment variable for regular
 * files ending in .bdic, then returns their stems sorted. An unset, non-text or empty variable
 * gives an empty list.
 */
#include "settings/spelling_dictionaries.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/environment.h"
#include "platform/path.h"

namespace penwick {

std::vector<std::string> installed_spelling_dictionaries() {
  std::vector<std::string> names;
  const platform::EnvironmentValue folder = platform::environment(kSpellingDictionariesVariable);
  if (!folder.set || !folder.text || folder.value.empty()) return names;
  std::error_code error;
  // With an error_code, a folder that cannot be opened ends the loop with no entries instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(platform::native_path(folder.value), error)) {
    if (!entry.is_regular_file(error) || entry.path().extension() != ".bdic") continue;
    names.push_back(platform::native_text(entry.path().stem()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace penwick
