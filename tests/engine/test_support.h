#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program_commands.h"
#include "bridge/command_call.h"
#include "core/host.h"
#include "files/own_files.h"
#include "settings/settings.h"

namespace penwick::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return m_path; }
  fs::path operator/(const fs::path& relative) const { return m_path / relative; }

  // Writes a file (creating its folders) and gives its path.
  fs::path write(const fs::path& relative, std::string_view bytes) const;

 private:
  fs::path m_path;
};

std::string read_bytes(const fs::path& path);

// The variable that names the folder holding the program's settings folder on this system.
#if defined(_WIN32)
inline constexpr const char* kConfigVariable = "APPDATA";
#else
inline constexpr const char* kConfigVariable = "XDG_CONFIG_HOME";
#endif

// The system's error numbers that tests expect: making a folder where a file stands in the way,
// opening a folder as a file, and reaching a file through a folder that is not there.
#if defined(_WIN32)
inline constexpr int kFileInTheWay = 183;  // ERROR_ALREADY_EXISTS
inline constexpr int kIsAFolder = 5;       // ERROR_ACCESS_DENIED
inline constexpr int kNoSuchFolder = 3;    // ERROR_PATH_NOT_FOUND
#else
inline constexpr int kFileInTheWay = ENOTDIR;
inline constexpr int kIsAFolder = EISDIR;
inline constexpr int kNoSuchFolder = ENOENT;
#endif

// What tells one file from another on its volume (the inode; the file index on Windows), so that a
// test sees whether a file was replaced by a new one; 0 when it cannot be read.
std::uint64_t file_identity(const fs::path& path);

// Sets a file's modification time as the system keeps it (to the 100 nanoseconds on Windows,
// where the C library would keep whole seconds).
void set_modified(const fs::path& path, std::chrono::sys_time<std::chrono::nanoseconds> when);

// Makes the file `bytes` long without writing them (a sparse file where the system allows).
void resize_file(const fs::path& path, std::uint64_t bytes);

// Sets (or with nullopt unsets) an environment variable for the life of the guard. A value that
// is not valid UTF-8 is set as it is on Linux and macOS; on Windows each byte that is not text
// becomes a lone surrogate, so that the variable is not valid text there either.
class EnvGuard {
 public:
  EnvGuard(std::string name, std::optional<std::string> value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Points the home folder (HOME; USERPROFILE on Windows) and the settings folder (XDG_CONFIG_HOME;
// APPDATA on Windows) into a temporary folder, so nothing touches the user's files.
class IsolatedHome {
 public:
  IsolatedHome();
  const fs::path& home() const { return m_dir.path(); }
  fs::path config() const { return m_dir.path() / ".config"; }

 private:
  TempDir m_dir;
  EnvGuard m_home;
  EnvGuard m_config;
};

#if !defined(_WIN32)
// Fault injection where the system would produce the fault. Each gives nullopt when it worked, or
// why it cannot be arranged here (the test then skips with that reason).

// A fresh tmpfs of `bytes` mounted on the folder (read-only when asked) for the guard's life, in
// a mount namespace of this test process alone, so that nothing outlives the test.
class TmpfsMount {
 public:
  TmpfsMount(fs::path folder, std::size_t bytes, bool read_only = false);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  // Why it could not be mounted here, or nullopt when it is.
  const std::optional<std::string>& problem() const { return m_problem; }

 private:
  fs::path m_folder;
  std::optional<std::string> m_problem;
};

// A fresh ext4 file system of `bytes` on a loop device, mounted on the folder for the guard's
// life in the same private mount namespace: it fails a reservation part way, as tmpfs never does.
class Ext4Mount {
 public:
  Ext4Mount(fs::path folder, std::size_t bytes);
  ~Ext4Mount();
  Ext4Mount(const Ext4Mount&) = delete;
  Ext4Mount& operator=(const Ext4Mount&) = delete;

  const std::optional<std::string>& problem() const { return m_problem; }

 private:
  TempDir m_image;
  fs::path m_folder;
  std::optional<std::string> m_problem;
};

// Makes the folder refuse new entries while its files stay writable: chmod for a user, the
// immutable attribute for root (whom permissions do not stop); unlock_folder gives it back.
std::optional<std::string> lock_folder(const fs::path& folder);
void unlock_folder(const fs::path& folder);

// Runs the body in a child process without root's privileges (as "nobody" when the test runs as
// root, so that permission bits hold). Gives the body's failure text, or nullopt when it passed;
// a text beginning with "SKIP: " says why it could not run.
std::optional<std::string> run_unprivileged(const std::function<std::optional<std::string>()>& body);

// Limits the size of files this process may write, as a full disk would, for the guard's life.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long m_old_soft = 0;
};

#endif  // !_WIN32

// Makes `link` a link to the folder `target` as the program itself would: a symbolic link (on
// Windows a junction where links are not allowed or do not read back). Gives why it cannot be made
// here, so that the test skips with that reason; on Linux and macOS it always makes the link.
std::optional<std::string> link_folder(const fs::path& target, const fs::path& link);

#define PENWICK_LINK_FOLDER_OR_SKIP(target, link)                                    \
  do {                                                                               \
    if (const auto link_problem = ::penwick::testing::link_folder((target), (link))) \
      GTEST_SKIP() << "no folder links on this system: " << *link_problem;           \
  } while (0)

// Why the program cannot link folders here (found once, by making a link in a temporary folder),
// or nullopt when it can.
std::optional<std::string> folder_links_unavailable();

#define PENWICK_SKIP_WITHOUT_FOLDER_LINKS()                                       \
  do {                                                                            \
    if (const auto link_problem = ::penwick::testing::folder_links_unavailable()) \
      GTEST_SKIP() << "no folder links on this system: " << *link_problem;        \
  } while (0)

// A path as the program writes it: the system's separators throughout, as UTF-8 text.
std::string written(const fs::path& path);

// Records what the engine asks of the window shell.
class FakeHost : public Host {
 public:
  struct Event {
    std::string name;
    Json payload;
  };
  struct HeldEvent {
    std::string label;
    std::string name;
    Json payload;
  };
  struct Started {
    std::string program;
    std::vector<std::string> args;
  };

  Status emit(std::string_view event, const Json& payload) override;
  Status settings_changed(const Json& settings) override;
  void show_main_window() override { ++main_window_shown; }
  void open_or_focus_window(std::string_view label) override { windows.emplace_back(label); }
  void emit_when_listening(std::string_view label, std::string_view event, const Json& payload) override {
    held_events.push_back({std::string(label), std::string(event), payload});
  }
  Status start_detached(const std::string& program, const std::vector<std::string>& args) override;
  void watch_file(std::string_view label, const std::optional<std::string>& path) override {
    watched[std::string(label)] = path;
  }
  void watch_folders(std::string_view label, const std::vector<std::string>& folders) override {
    watched_folders[std::string(label)] = folders;
  }
  bool desktop_prefers_dark() override { return desktop_dark; }
  void theme_changed(bool dark) override { themes_shown.push_back(dark); }
  std::vector<std::string> font_families() override { return families; }

  std::vector<Event> events;
  std::vector<Settings> announced;  // every announcement of the settings in force, in order
  std::vector<Started> started;
  std::vector<std::string> windows;
  std::vector<HeldEvent> held_events;
  std::map<std::string, std::optional<std::string>> watched;  // the file each page watches
  std::map<std::string, std::vector<std::string>> watched_folders;  // the folders each page watches
  int main_window_shown = 0;
  bool desktop_dark = false;          // what the desktop prefers
  std::vector<bool> themes_shown;     // every theme the shell was told to draw in: true for dark
  std::vector<std::string> families;  // the system's font families
  std::optional<std::string> announce_failure;  // settings_changed fails with this text when set
  std::optional<std::string> emit_failure;   // emit fails with this text when set
  std::optional<std::string> start_failure;  // start_detached fails with this text when set
};

// The program's commands, with a recording host and services of their own, to call as a page does.
struct CommandRig {
  explicit CommandRig(ScanTiming scan_timing = {})
      : commands(program_commands({pending, drafts, own_files, remote_grants, scan_timing})) {}

  FakeHost host;
  PendingFile pending;
  DraftStore drafts;
  OwnFiles own_files;
  OwnFiles remote_grants;
  CommandList commands;
  CallContext context{host, ""};

  Answer call(std::string_view name, const Json& args = Json::object()) {
    return run_command(commands, name, args, context);
  }

  // A call whose arguments arrive as the JSON text a page sends.
  Answer call_text(std::string_view name, std::string_view args_text) {
    return run_command_text(commands, name, args_text, context);
  }

  Outcome start(std::string_view name, const Json& args) { return start_command(commands, name, args, context); }

  // A call with one argument carried beside the JSON text as raw bytes.
  Answer call_carried(std::string_view name, std::string_view args_text, std::string key, std::string bytes) {
    Result<PreparedCall> prepared = prepare_call(commands, name, args_text, CarriedArg{std::move(key), std::move(bytes)});
    if (!prepared) return fail(prepared.error());
    return finish_inline(run_prepared(*prepared, context));
  }
};

}  // namespace penwick::testing
