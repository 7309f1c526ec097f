#pragma once

#include <sys/types.h>

#include <string>

#include "core/result.h"
#include "platform/files.h"

// Descriptor-level pieces shared by the files and the folder walk on Linux and macOS.
namespace penwick::platform {

// "<path> is a named pipe, not a regular file" (a directory reads as the system's own error).
std::string not_a_regular_file(const std::string& path, mode_t mode);

// Opens a regular file (relative to an open folder, or AT_FDCWD) for reading without ever
// blocking: a named pipe, a device or a socket is refused before anything is read from it.
// follow_links false refuses a link. Errors read as the system's message with its number.
Result<int> open_regular_file_at(int folder_fd, const char* name, const std::string& path, bool follow_links);

// Reads an open file to its end, refusing one longer than `limit` bytes without reading past it,
// whatever length the file claims. `path` names the file in messages.
Result<std::string> read_open_file(int fd, const std::string& path, std::size_t limit);

// Both steps, with the file's modification time.
Result<FileRead> read_regular_file_at(int folder_fd, const char* name, const std::string& path, std::size_t limit,
                                      bool follow_links);

}  // namespace penwick::platform
