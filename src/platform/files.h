#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/read_limit.h"

// Files as the operating system keeps them: whole reads, atomic replacing, folders and links.
// Errors read as the system's own message followed by " (os error N)".
namespace penwick::platform {

// A regular file read whole, with its last modification time.
struct FileRead {
  std::string bytes;
  std::int64_t modified = 0;  // milliseconds since 1970, fractions dropped; 0 when before it or unknown
};

// Reads the regular file at `path` (UTF-8) whole, exactly as stored, refusing one longer than
// `limit` bytes without reading past it. A named pipe, a device or a socket is refused before
// anything is read from it; follow_links false refuses a link too.
Result<FileRead> read_regular_file(const std::string& path, std::size_t limit = kMaxReadBytes,
                                   bool follow_links = true);

struct WriteOptions {
  // A link at the path is followed to the file it names (and stays a link); when false, a link at
  // the path is itself replaced by the new file, so nothing is ever written through it.
  bool follow_links = true;
  // The new file is readable and writable by its owner alone, whatever it replaces. On Windows the
  // file keeps the folder's inherited access, which in the user's own profile is already private.
  bool owner_only = false;
};

// Replaces the file at `path` with `bytes` so that a reader sees either the old or the new
// contents, never a mix: a temporary file with a short name beside the real target is written,
// flushed and moved over it. Only regular files are written. An existing file keeps its
// permissions, and a file the user may not write stays unwritten. A file that another program
// holds open so that it cannot be replaced (Windows) is reported as such. The folder is never
// created. Temporary files left behind by a write that was killed are removed.
Status replace_file_atomically(const std::string& path, std::string_view bytes, WriteOptions options = {});

// Whether a file name is exactly one of the program's temporary names: ".penwick-", ten letters of
// [0-9a-z] and ".tmp". Only such files, and only recent ones (kStaleTemporaryAge), are ever cleaned.
bool is_temporary_name(std::string_view name);

// How old a left-behind temporary file may be and still be taken as this program's: an older one
// with the same name is left alone.
inline constexpr std::chrono::hours kStaleTemporaryAge{24 * 7};

// Creates the folder and every missing folder above it; an existing folder is fine.
Status create_folders(const std::filesystem::path& folder);

// Creates the folder as create_folders does and makes it readable by its owner alone (on Windows a
// folder in the user's profile already is, and it is left as it inherits). A link at the folder's
// own name is never followed to change a mode: a link to a folder of the user's own that only they
// may open is used, any other link is refused with the reason.
Status create_private_folder(const std::string& folder);

// The names in a folder, in the system's listing order, "." and ".." left out. A missing folder
// has none.
Result<std::vector<std::string>> folder_names(const std::string& folder);

// Removes a file (never a folder); one that is not there is fine.
Status remove_file(const std::string& path);

// Whether the path names an existing folder, following links.
bool is_folder(const std::filesystem::path& path);

// Whether a file stands at the path (following links): false when nothing does; fails with the
// system's error when the path cannot be looked at or names a folder.
Result<bool> file_exists(const std::string& path);

// What stands at a path, read without following it.
enum class OwnType { missing, link, other };

// A link is a symbolic link, or on Windows also a junction. Unreadable metadata reads as missing.
OwnType own_type(const std::filesystem::path& path);

// Whether a listed entry is itself a link (a symbolic link, or on Windows also a junction); an
// entry whose own type cannot be read is no link.
bool is_link(const std::filesystem::directory_entry& entry);

// What a link (a symbolic link, or on Windows also a junction) holds: the path it points to as it
// is written in the link. Nothing when the path is no link or the link cannot be read.
std::optional<std::filesystem::path> read_link(const std::filesystem::path& link);

// Whether installing a skill makes a link to its folder here. On Windows it does not: a link to a
// folder needs developer mode there, and the program declines to install instead.
#if defined(_WIN32)
inline constexpr bool kInstallMakesLinks = false;
#else
inline constexpr bool kInstallMakesLinks = true;
#endif

// Makes `link` a link to the folder `target` (an absolute path) that reads back as one: a symbolic
// link, or on Windows, where the user may not make one (or it does not read back), a junction.
// Fails with the system's error text; on Windows, where neither can be made, says so.
Status make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

// Removes the link itself, never what it points to.
Status remove_link(const std::filesystem::path& link);

}  // namespace penwick::platform
