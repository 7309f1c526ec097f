#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/result.h"

namespace penwick {

// The largest file the program reads whole: far beyond what the editor can show, well within what
// the host and a page can hold.
inline constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

// "512 B", "64 MiB", "1.5 GiB": a size as a person reads it.
std::string size_text(std::uint64_t bytes);

// "<path> is a named pipe, not a regular file" (a directory reads as the system's own error).
std::string not_a_regular_file(const std::string& path, mode_t mode);

// "<path> is too large to open (1 TiB); files of up to 64 MiB open." A size not above the limit
// stands for one that is not known: "(more than 64 MiB)".
std::string too_large_to_open(const std::string& path, std::uint64_t bytes, std::uint64_t limit = kMaxReadBytes);

// The path holds a NUL character, which the system would take as its end.
Status check_path_text(const std::string& path);

// Opens a regular file (relative to an open folder, or AT_FDCWD) for reading without ever
// blocking: a named pipe, a device or a socket is refused before anything is read from it.
// follow_links false refuses a link. Errors read as the system's message with its number.
Result<int> open_regular_file_at(int folder_fd, const char* name, const std::string& path, bool follow_links);

// Reads an open file to its end, refusing one longer than `limit` bytes without reading past it,
// whatever length the file claims. `path` names the file in messages.
Result<std::string> read_open_file(int fd, const std::string& path, std::size_t limit = kMaxReadBytes);

// Both steps for a plain path: the whole regular file, at most `limit` bytes.
Result<std::string> read_regular_file(const std::string& path, std::size_t limit = kMaxReadBytes);

}  // namespace penwick
