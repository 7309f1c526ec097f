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
    if (std::filesystem::is_regular_file(platform::native_path(argument), error)) return argument;
  }
  return std::nullopt;
}

}  // namespace penwick
