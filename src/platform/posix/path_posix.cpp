#include <algorithm>

#include "core/text.h"
#include "platform/path.h"

namespace penwick::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStopPrefixes[] = {
    "/System", "/private", "/dev", "/Volumes", "/usr", "/bin", "/sbin", "/cores", "/opt", "/Library",
};

#if defined(__linux__)
// The kernel's virtual file systems would eat a whole-drive scan's time; only these exact folders
// are passed over, not /sysroot or /procedures.
constexpr std::string_view kVirtualFileSystems[] = {"/proc", "/sys"};
#endif

}  // namespace

fs::path native_path(std::string_view utf8) { return fs::path(std::string(utf8)); }

std::string native_text(const fs::path& path) { return path.native(); }

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

bool is_text(const fs::path& path) { return is_valid_utf8(path.native()); }

char separator() { return '/'; }

bool is_separator(char c) { return c == '/'; }

std::size_t root_prefix_length(std::string_view) { return 0; }

std::optional<fs::path> canonical(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return std::nullopt;
  return resolved;
}

bool is_system_folder(std::string_view path) {
  const bool stop = std::any_of(std::begin(kStopPrefixes), std::end(kStopPrefixes),
                                [&](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; });
#if defined(__linux__)
  if (stop) return true;
  return std::any_of(std::begin(kVirtualFileSystems), std::end(kVirtualFileSystems), [&](std::string_view root) {
    return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
  });
#else
  return stop;
#endif
}

}  // namespace penwick::platform
