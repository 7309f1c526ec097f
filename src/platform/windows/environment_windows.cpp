#include <windows.h>
// Kept after windows.h, which it needs.
#include <shlobj.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/windows/wide.h"

namespace penwick::platform {

namespace fs = std::filesystem;

EnvironmentValue environment(const char* name) {
  // The wide environment is the real one; the narrow copy holds the values in the ANSI code page.
  const wchar_t* value = ::_wgetenv(to_wide(name).c_str());
  if (value == nullptr) return {};
  bool exact = true;
  std::string text = to_utf8(value, &exact);
  return {true, exact, std::move(text)};
}

void set_environment(const char* name, const std::optional<std::string>& value) {
  // "NAME=" removes the variable from the C library's copy, which is where _wgetenv reads it.
  const std::wstring assignment = to_wide(name) + L"=" + (value ? to_wide(*value) : std::wstring());
  ::_wputenv(assignment.c_str());
  ::SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(*value).c_str() : nullptr);
}

const char* home_variable() { return "USERPROFILE"; }

fs::path home_folder() {
  const EnvironmentValue home = environment("USERPROFILE");
  return home.set && home.text ? fs::path(to_wide(home.value)) : fs::path();
}

namespace {

// The folder that the variable names, when it is set to an absolute path (so that it can be
// moved, and tests can keep to their own); else the system's known folder.
std::optional<fs::path> named_folder(const char* variable, REFKNOWNFOLDERID id) {
  if (const EnvironmentValue set = environment(variable); set.set && set.text && !set.value.empty()) {
    fs::path folder(to_wide(set.value));
    if (folder.is_absolute()) return folder;
  }
  PWSTR folder = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(id, 0, nullptr, &folder);
  std::optional<fs::path> result;
  if (found == S_OK && folder != nullptr) result = fs::path(folder);
  ::CoTaskMemFree(folder);
  return result;
}

}  // namespace

std::optional<fs::path> configuration_folder() { return named_folder("APPDATA", FOLDERID_RoamingAppData); }

std::optional<fs::path> user_state_folder() { return named_folder("LOCALAPPDATA", FOLDERID_LocalAppData); }

std::string system_drive_root() {
  const EnvironmentValue drive = environment("SystemDrive");
  if (drive.set && drive.text && drive.value.size() == 2 && drive.value[1] == ':') return drive.value + "\\";
  wchar_t windows[MAX_PATH];
  const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length >= 3 && windows[1] == L':') return to_utf8(std::wstring_view(windows, 2)) + "\\";
  return "C:\\";
}

std::string system_opener() { return "explorer"; }

}  // namespace penwick::platform
