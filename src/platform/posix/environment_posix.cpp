/*
 * Reads and sets process environment variables, and derives the user's home, configuration and
 * state folders from them. On Linux the folders follow the XDG variables with fallbacks inside
 * HOME; on macOS both come from HOME's Library/Application Support. It also supplies the fixed
 * root and opener command for the platform.
 */
#include <cstdlib>

#include "core/text.h"
#include "platform/environment.h"

namespace penwick::platform {

namespace fs = std::filesystem;

namespace {

// A value that is set and not empty.
std::optional<std::string> nonempty(const char* name) {
  const char* value = std::getenv(name);
  // An empty value counts as unset, so HOME="" yields no folder at all rather than a relative one.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

#if !defined(__APPLE__)
// The base directory rules' folder: the variable when it holds an absolute path (a relative one is
// to be ignored), else the fallback inside HOME.
std::optional<fs::path> xdg_folder(const char* variable, const fs::path& inside_home) {
  // For example, XDG_CONFIG_HOME=conf is relative, so it is ignored and HOME/.config is used
  // instead.
  if (const std::optional<std::string> set = nonempty(variable); set && fs::path(*set).is_absolute())
    return fs::path(*set);
  const std::optional<std::string> home = nonempty("HOME");
  if (!home) return std::nullopt;
  return fs::path(*home) / inside_home;
}
#endif

}  // namespace

EnvironmentValue environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives the default value; a set but empty one still reports as set.
  if (value == nullptr) return {};
  // Holds whether it is set, whether its bytes are valid UTF-8, and the raw bytes.
  return {true, is_valid_utf8(value), value};
}

void set_environment(const char* name, const std::optional<std::string>& value) {
  // Overwrite flag 1 replaces any existing value; nullopt removes the variable instead.
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

const char* home_variable() { return "HOME"; }

fs::path home_folder() {
  const EnvironmentValue home = environment("HOME");
  // Gives an empty path when HOME is unset or not valid UTF-8.
  return home.set && home.text ? fs::path(home.value) : fs::path();
}

std::optional<fs::path> configuration_folder() {
#if defined(__APPLE__)
  const std::optional<std::string> home = nonempty("HOME");
  if (!home) return std::nullopt;
  return fs::path(*home) / "Library" / "Application Support";
#else
  return xdg_folder("XDG_CONFIG_HOME", ".config");
#endif
}

std::optional<fs::path> user_state_folder() {
#if defined(__APPLE__)
  // macOS keeps state in the same folder as configuration.
  return configuration_folder();
#else
  return xdg_folder("XDG_STATE_HOME", fs::path(".local") / "state");
#endif
}

std::string system_drive_root() { return "/"; }

std::string system_opener() {
#if defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

}  // namespace penwick::platform
