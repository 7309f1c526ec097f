#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

// Where paths meet the operating system. Paths travel through the program as UTF-8 text; the
// system takes them in its own form (bytes on Linux and macOS, UTF-16 on Windows).
namespace penwick::platform {

// The characters that a file name on this system cannot hold, beside the separators and the
// control characters, which no system's names hold.
#if defined(_WIN32)
inline constexpr std::string_view kCharactersNotInNames = "<>:\"|?*";
#else
inline constexpr std::string_view kCharactersNotInNames = "";
#endif

// The path that UTF-8 text names (on Windows converted to UTF-16; elsewhere the bytes as they are).
std::filesystem::path native_path(std::string_view utf8);

// A path or name as UTF-8 text, every sequence that is not valid text replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path as the string that native_path turns back into it: its bytes on Linux and macOS,
// UTF-8 on Windows (where a name that is not valid text comes back changed).
std::string native_text(const std::filesystem::path& path);

// Whether the path converts to text without loss, so that its text names it again.
bool is_text(const std::filesystem::path& path);

// A name (or relative path) inside a folder, both UTF-8, as UTF-8 text with the system's separator.
std::string join(std::string_view folder, std::string_view name);

// The separator that joins the system's paths, and whether a character separates two components.
char separator();
bool is_separator(char c);

// How much of a path's text its root prefix takes: "C:" or "\\server\share" on Windows; nothing
// elsewhere (separators that follow it are no part of it).
std::size_t root_prefix_length(std::string_view path);

// The components of a path's text that name something, in order: the root ("C:" or "\\server\share"
// on Windows; none elsewhere) is left out, and so are empty and "." components.
std::vector<std::string_view> named_components(std::string_view path);

// Fails when the path holds a NUL character, which the system would take as its end.
Status check_path_text(const std::string& path);

// Resolves every link (symbolic links and, on Windows, junctions) to the folder's or file's one
// written form; nothing when it does not exist or cannot be resolved.
std::optional<std::filesystem::path> canonical(const std::filesystem::path& path);

// canonical() of many paths that share folders, each folder resolved once where the system keeps
// names as written (Linux): a path whose last component is a plain name and no link is its
// folder's canonical path with that name.
class CanonicalPaths {
 public:
  std::optional<std::filesystem::path> of(const std::filesystem::path& path);

 private:
  std::unordered_map<std::filesystem::path::string_type, std::optional<std::filesystem::path>> m_folders;
};

// Whether a path lies in a system folder that a walk of the drive passes over: its text begins
// with a system prefix ("/usr", "/opt", ...; on Windows a drive's "Windows", "Program Files*",
// "ProgramData", "$Recycle.Bin" or "System Volume Information", in any letter case, with either
// separator), or on Linux it is /proc or /sys or lies below them.
bool is_system_folder(std::string_view path);

}  // namespace penwick::platform
