#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace penwick::platform {

// An environment variable as the process has it.
struct EnvironmentValue {
  bool set = false;
  bool text = false;  // the value is valid text: `value` holds it as UTF-8
  std::string value;  // as UTF-8 when it is text; otherwise its raw bytes (lossy UTF-8 on Windows)
};

EnvironmentValue environment(const char* name);

// Sets the variable for this process (and the programs it starts), or removes it for nullopt.
void set_environment(const char* name, const std::optional<std::string>& value);

// The variable that names the user's home folder: HOME, or USERPROFILE on Windows.
const char* home_variable();

// The user's home folder; the empty path when the variable is not set or is not valid text.
std::filesystem::path home_folder();

// The per-user folder that holds the program's settings: the roaming application-data folder on
// Windows (%APPDATA% when set, so that it can be moved), Application Support on macOS, and
// $XDG_CONFIG_HOME (else ~/.config) elsewhere. Nothing when the platform cannot name it.
std::optional<std::filesystem::path> configuration_folder();

// The per-user folder for state kept between runs that is no choice of the user's: the local
// application-data folder on Windows (%LOCALAPPDATA% when set), Application Support on macOS, and
// $XDG_STATE_HOME (else ~/.local/state) elsewhere. Nothing when the platform cannot name it.
std::optional<std::filesystem::path> user_state_folder();

// The root of the drive that holds the system: "/" on Linux and macOS, "C:\" (the system drive)
// on Windows.
std::string system_drive_root();

// The program that shows a folder in the file manager and opens addresses with their default
// handler: "explorer", "open", or "xdg-open".
std::string system_opener();

}  // namespace penwick::platform
