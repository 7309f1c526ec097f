#include "files/pending_file.h"

#include <filesystem>

#include "core/text.h"
#include "platform/path.h"

namespace penwick {

std::optional<std::string> choose_pending_file(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || !is_valid_utf8(argument)) continue;
    std::error_code error;
    const std::filesystem::path path = platform::native_path(argument);
    if (!std::filesystem::is_regular_file(path, error)) continue;
    // The page's file commands take absolute paths only: one typed relative to the folder the
    // program started in is made whole here (its "." steps dropped; ".." is kept, as links decide it).
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    if (error) continue;
    std::filesystem::path kept;
    for (const std::filesystem::path& step : whole)
      if (step != ".") kept /= step;
    return platform::path_text(kept);
  }
  return std::nullopt;
}

}  // namespace penwick
