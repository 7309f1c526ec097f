#include "files/pending_file.h"

#include <filesystem>

#include "core/text.h"
#include "platform/path.h"

namespace penwick {

namespace {

// The argument as an absolute path: one typed relative to the folder the program started in is
// made whole (its "." steps dropped; ".." is kept, as links decide it).
std::optional<std::string> made_whole(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  std::filesystem::path kept;
  for (const std::filesystem::path& step : whole)
    if (step != ".") kept /= step;
  return platform::path_text(kept);
}

// Options ("--verbose", "-platform") and the value after a toolkit option ("-platform xcb") name no file.
bool may_name_a_file(const std::vector<std::string>& arguments, std::size_t i) {
  if (arguments[i].starts_with("-")) return false;
  const std::string& before = arguments[i - 1];
  return i == 1 || !(before.starts_with("-") && !before.starts_with("--"));
}

}  // namespace

std::optional<std::string> choose_pending_file(const std::vector<std::string>& arguments) {
  std::optional<std::string> unopenable;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || !is_valid_utf8(argument)) continue;
    std::error_code error;
    const std::filesystem::path path = platform::native_path(argument);
    // The file commands take absolute paths only.
    if (std::filesystem::is_regular_file(path, error)) return made_whole(path);
    if (!unopenable && may_name_a_file(arguments, i)) unopenable = made_whole(path);
  }
  return unopenable;
}

}  // namespace penwick
