#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/os_error.h"

namespace penwick {
namespace {

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  return "not a regular file";
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 || value >= 100 ? "%.0f" : "%.1f", value);
  std::string number = text;
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number + " " + kUnits[unit];
}

std::string not_a_regular_file(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return os_error_text(EISDIR);
  const std::string kind = kind_of(mode);
  if (kind == "not a regular file") return path + " is not a regular file";
  return path + " is " + kind + ", not a regular file";
}

std::string too_large_to_open(const std::string& path, std::uint64_t bytes, std::uint64_t limit) {
  // A size that rounds to the limit itself says no more than that it is beyond it.
  const bool shown_apart = bytes > limit && size_text(bytes) != size_text(limit);
  const std::string size = shown_apart ? size_text(bytes) : "more than " + size_text(limit);
  return path + " is too large to open (" + size + "); files of up to " + size_text(limit) + " open.";
}

Status check_path_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail("The path holds a NUL character, which no file name can hold.");
  return ok();
}

Result<int> open_regular_file_at(int folder_fd, const char* name, const std::string& path, bool follow_links) {
  // Looked at before opening: opening some devices already acts on them.
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail(not_a_regular_file(path, info.st_mode));
  // Non-blocking, in case something else took the name meanwhile.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW);
  const int fd = ::openat(folder_fd, name, flags);
  if (fd < 0) return fail(os_error_text(errno));
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    return fail(S_ISREG(info.st_mode) ? os_error_text(error) : not_a_regular_file(path, info.st_mode));
  }
  return fd;
}

Result<std::string> read_open_file(int fd, const std::string& path, std::size_t limit) {
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > limit)
      return fail(too_large_to_open(path, static_cast<std::uint64_t>(info.st_size), limit));
    expected = static_cast<std::size_t>(info.st_size);
  }
  // Sized once from the file's length (one spare byte lets the read that finds the end happen in
  // place): growing the string step by step touches fresh memory again and again.
  std::string bytes;
  bytes.resize(expected + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      // The file is longer than it said (it grows, or the system does not know its length).
      if (used > limit) return fail(too_large_to_open(path, 0, limit));
      bytes.resize(std::min(limit + 1, std::max<std::size_t>(used * 2, used + 65536)));
    }
    const ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (count == 0) break;
    used += static_cast<std::size_t>(count);
  }
  if (used > limit) return fail(too_large_to_open(path, 0, limit));
  bytes.resize(used);
  return bytes;
}

Result<std::string> read_regular_file(const std::string& path, std::size_t limit) {
  if (Status text = check_path_text(path); !text) return fail(text.error());
  Result<int> fd = open_regular_file_at(AT_FDCWD, path.c_str(), path, true);
  if (!fd) return fail(fd.error());
  Result<std::string> bytes = read_open_file(*fd, path, limit);
  ::close(*fd);
  return bytes;
}

}  // namespace penwick
