#include <sys/stat.h>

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

std::optional<fs::path> CanonicalPaths::of(const fs::path& path) {
#if defined(__linux__)
  const fs::path name = path.filename();
  // A name holding a NUL would name a shorter path to the system: such paths go to it whole.
  if (!path.is_absolute() || name.empty() || name == "." || name == ".." ||
      name.native().find('\0') != std::string::npos)
    return platform::canonical(path);
  const fs::path folder = path.parent_path();
  auto known = m_folders.find(folder.native());
  if (known == m_folders.end()) known = m_folders.emplace(folder.native(), platform::canonical(folder)).first;
  if (!known->second) return platform::canonical(path);
  fs::path joined = *known->second / name;
  struct stat info {};
  if (::lstat(joined.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return platform::canonical(path);
  return joined;
#else
  // macOS gives each name its letter case as stored, so every path goes to the system whole.
  return platform::canonical(path);
#endif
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
