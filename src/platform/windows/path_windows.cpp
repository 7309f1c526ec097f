#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "platform/path.h"
#include "platform/windows/wide.h"

namespace penwick::platform {

namespace fs = std::filesystem;

fs::path native_path(std::string_view utf8) { return fs::path(to_wide(utf8)); }

std::string native_text(const fs::path& path) { return to_utf8(path.native()); }

std::string path_text(const fs::path& path) { return to_utf8(path.native()); }

bool is_text(const fs::path& path) {
  bool exact = true;
  (void)to_utf8(path.native(), &exact);
  return exact;
}

char separator() { return '\\'; }

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::size_t root_prefix_length(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !is_separator(path[at])) ++at;
      if (part == 0 && at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

namespace {

// The path without the "\\?\" the system puts before the paths it resolves, when the path is
// one that reads the same without it.
std::wstring without_long_prefix(std::wstring path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\" + path.substr(7);
  if (path.starts_with(L"\\\\?\\") && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

}  // namespace

std::optional<fs::path> canonical(const fs::path& path) {
  // Opening the folder or file itself, following every link and junction on the way.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= resolved.size()) {
    resolved.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  ::CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  return fs::path(without_long_prefix(std::move(resolved)));
}

// The system gives each name its letter case as stored, so every path goes to it whole.
std::optional<fs::path> CanonicalPaths::of(const fs::path& path) { return platform::canonical(path); }

namespace {

// The system folders of a drive's root, each matched as the start of the rest of the path.
constexpr std::string_view kSystemFolders[] = {
    "Windows", "Program Files", "ProgramData", "$Recycle.Bin", "System Volume Information",
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace

bool is_system_folder(std::string_view path) {
  // "C:\Windows", "c:/program files (x86)", "D:\$Recycle.Bin": a drive letter, its root, then the folder.
  if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || !is_separator(path[2]))
    return false;
  const std::string_view rest = path.substr(3);
  return std::any_of(std::begin(kSystemFolders), std::end(kSystemFolders),
                     [&](std::string_view folder) { return starts_with_ignoring_case(rest, folder); });
}

}  // namespace penwick::platform
