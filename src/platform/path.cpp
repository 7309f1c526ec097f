/*
 * Checks path text for NUL, splits a path into its named components after the root prefix, and
 * joins a folder and a name through the native path form.
 */
#include "platform/path.h"

#include <algorithm>

namespace penwick::platform {

Status check_path_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail("The path holds a NUL character, which no file name can hold.");
  return ok();
}

std::vector<std::string_view> named_components(std::string_view path) {
  std::vector<std::string_view> named;
  std::string_view rest = path.substr(root_prefix_length(path));
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view part = rest.substr(0, end);
    if (!part.empty() && part != ".") named.push_back(part);
    // std::min stops the loop after the last part without running off the end; "a//b/." yields "a"
    // and "b".
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return named;
}

std::string join(std::string_view folder, std::string_view name) {
  return native_text(native_path(folder) / native_path(name));
}

}  // namespace penwick::platform
