// Files on Linux and macOS: descriptors, so that a file is checked and read as the same file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/posix/descriptors.h"
#include "platform/read_limit.h"
#include "platform/temporary_names.h"

namespace penwick::platform {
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

std::string not_a_regular_file(const std::string& path, mode_t mode) {
  if (S_ISDIR(mode)) return os_error_text(EISDIR);
  const std::string kind = kind_of(mode);
  if (kind == "not a regular file") return path + " is not a regular file";
  return path + " is " + kind + ", not a regular file";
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

std::int64_t milliseconds_since_epoch(const struct stat& info) {
#if defined(__APPLE__)
  const struct timespec& time = info.st_mtimespec;
#else
  const struct timespec& time = info.st_mtim;
#endif
  if (time.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

Result<FileRead> read_regular_file_at(int folder_fd, const char* name, const std::string& path, std::size_t limit,
                                      bool follow_links) {
  Result<int> fd = open_regular_file_at(folder_fd, name, path, follow_links);
  if (!fd) return fail(fd.error());
  FileRead file;
  struct stat info {};
  if (::fstat(*fd, &info) == 0) file.modified = milliseconds_since_epoch(info);
  Result<std::string> bytes = read_open_file(*fd, path, limit);
  ::close(*fd);
  if (!bytes) return fail(bytes.error());
  file.bytes = std::move(*bytes);
  return file;
}

Result<FileRead> read_regular_file(const std::string& path, std::size_t limit, bool follow_links) {
  if (Status text = check_path_text(path); !text) return fail(text.error());
  return read_regular_file_at(AT_FDCWD, path.c_str(), path, limit, follow_links);
}

namespace {

namespace fs = std::filesystem;

// Follows a chain of links to the file it finally names, which need not exist yet.
Result<fs::path> final_target(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat own {};
    if (::lstat(current.c_str(), &own) != 0) {
      if (errno == ENOENT) return current;
      return fail(os_error_text(errno));
    }
    if (!S_ISLNK(own.st_mode)) return current;
    std::error_code error;
    fs::path next = fs::read_symlink(current, error);
    if (error) return fail(os_error_text(error));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return fail(os_error_text(ELOOP));
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

Status write_all_at(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += written;
  }
  return ok();
}

// Makes sure the file can grow from `old_size` to `new_size` without touching its first
// `old_size` bytes: the space is reserved, or where the file system cannot reserve it, the new
// tail is written first.
Status reserve_growth(int fd, off_t old_size, std::string_view bytes) {
  const off_t new_size = static_cast<off_t>(bytes.size());
  if (new_size <= old_size) return ok();
#if defined(__linux__)
  if (::fallocate(fd, 0, old_size, new_size - old_size) == 0) return ok();
  const int error = errno;
#else
  const int error = ::posix_fallocate(fd, old_size, new_size - old_size);
  if (error == 0) return ok();
#endif
  // Some file systems (ext4) keep the part they did reserve and grow the file over it.
  (void)::ftruncate(fd, old_size);
  if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) return fail(os_error_text(error));
  Status tail = write_all_at(fd, bytes.substr(static_cast<std::size_t>(old_size)), old_size);
  if (!tail) (void)::ftruncate(fd, old_size);
  return tail;
}

// Rewrites an existing file in place, for a folder that does not let us create the temporary
// file. The old bytes are overwritten only once the new ones are sure to fit.
Status write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat info {};
  Status status = ok();
  if (::fstat(fd, &info) != 0)
    status = fail(os_error_text(errno));
  else if (!S_ISREG(info.st_mode))
    status = fail(not_a_regular_file(path, info.st_mode));
  if (status) status = reserve_growth(fd, info.st_size, bytes);
  if (status) status = write_all_at(fd, bytes, 0);
  if (status && static_cast<off_t>(bytes.size()) < info.st_size &&
      ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
    status = fail(os_error_text(errno));
  if (status && ::fsync(fd) != 0 && errno != EINVAL) status = fail(os_error_text(errno));
  if (::close(fd) != 0 && status) status = fail(os_error_text(errno));
  return status;
}

struct Temporary {
  std::string path;
  int fd = -1;
  int error = 0;  // why it could not be made, when fd < 0
};

// Creates a fresh temporary file in the folder and locks it, so that a cleaner can tell it from
// one that a killed write left behind.
Temporary create_temporary(const fs::path& folder, mode_t mode) {
  Temporary temporary;
  temporary.error = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary.path = (folder / temporary_name()).string();
    temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (temporary.fd < 0) {
      temporary.error = errno;
      if (temporary.error != EEXIST) break;
      continue;
    }
    struct stat info {};
    // A cleaner may have taken it between its creation and the lock; then it is not ours any more.
    if (::flock(temporary.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(temporary.fd, &info) == 0 && info.st_nlink > 0)
      return temporary;
    ::close(temporary.fd);
    temporary.fd = -1;
    temporary.error = EEXIST;
  }
  return temporary;
}

// Whether a file's modification time is recent enough for a left-behind temporary file of ours.
bool is_recent(time_t modified) {
  const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(modified);
  return age < kStaleTemporaryAge;
}

// Removes the recent temporary files in the folder that no write holds any more.
void remove_stale_temporaries(const fs::path& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  DIR* listing = ::fdopendir(folder_fd);
  if (listing == nullptr) {
    ::close(folder_fd);
    return;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_temporary_name(entry->d_name)) continue;
    const int fd = ::openat(folder_fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && is_recent(held.st_mtime) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      ::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

void sync_folder(const fs::path& folder) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return;
  ::fsync(folder_fd);
  ::close(folder_fd);
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view bytes, WriteOptions options) {
  if (Status text = check_path_text(path); !text) return text;
  fs::path target(path);
  if (options.follow_links) {
    Result<fs::path> followed = final_target(target);
    if (!followed) return fail(followed.error());
    target = std::move(*followed);
  }
  const std::string target_text = target.string();

  struct stat existing {};
  bool exists = false;
  if (::lstat(target_text.c_str(), &existing) == 0) {
    exists = !S_ISLNK(existing.st_mode);  // only a link we were told not to follow is left: it is replaced
    if (exists && S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));
    if (exists && !S_ISREG(existing.st_mode)) return fail(not_a_regular_file(target_text, existing.st_mode));
    // A file we may not write must stay unwritten, exactly as a direct write would refuse it.
    if (exists && ::access(target_text.c_str(), W_OK) != 0) return fail(os_error_text(errno));
  } else if (errno != ENOENT) {
    return fail(os_error_text(errno));
  }

  const fs::path folder = folder_of(target);
  const Temporary temporary = create_temporary(folder, options.owner_only ? 0600 : 0666);
  if (temporary.fd < 0) {
    if (exists && !options.owner_only && (temporary.error == EACCES || temporary.error == EPERM))
      return write_in_place(target_text, bytes);
    return fail(os_error_text(temporary.error));
  }

  Status status = write_all_at(temporary.fd, bytes, 0);
  if (status && options.owner_only) {
    if (::fchmod(temporary.fd, 0600) != 0) status = fail(os_error_text(errno));
  } else if (status && exists) {
    ::fchmod(temporary.fd, existing.st_mode & 07777);
    if (::geteuid() == 0) (void)::fchown(temporary.fd, existing.st_uid, existing.st_gid);
  }
  if (status && ::fsync(temporary.fd) != 0) status = fail(os_error_text(errno));
  if (status && ::rename(temporary.path.c_str(), target_text.c_str()) != 0) status = fail(os_error_text(errno));
  if (!status) ::unlink(temporary.path.c_str());
  // Closed only now: the lock tells a cleaner that the file is still being written.
  if (::close(temporary.fd) != 0 && status) status = fail(os_error_text(errno));
  if (!status) return status;
  sync_folder(folder);  // makes the rename itself durable
  remove_stale_temporaries(folder);
  return ok();
}

Status create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(os_error_text(error));
  return ok();
}

Status create_private_folder(const std::string& folder) {
  struct stat own {};
  if (::lstat(folder.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    // A link is never followed to change modes: what it names may be a folder others share.
    struct stat target {};
    if (::stat(folder.c_str(), &target) != 0) {
      const int reason = errno;
      const std::optional<fs::path> named = read_link(folder);
      return fail(folder + " is a link to " + (named ? named->string() : std::string("a folder")) +
                  ", which cannot be opened (" + os_error_text(reason) + ")");
    }
    if (!S_ISDIR(target.st_mode)) return fail(folder + " is a link to something that is not a folder");
    if (target.st_uid != ::geteuid() || (target.st_mode & 077) != 0)
      return fail(folder + " is a link to a folder that others may open; it is left as it is");
    return ok();
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(os_error_text(error));
  // Opened without following a link, so that a link put there meanwhile is refused, not changed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno == ELOOP ? ENOTDIR : errno));
  struct stat info {};
  Status status = ok();
  if (::fstat(fd, &info) != 0)
    status = fail(os_error_text(errno));
  else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
    status = fail(os_error_text(errno));
  ::close(fd);
  return status;
}

Result<std::vector<std::string>> folder_names(const std::string& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT) return std::vector<std::string>();
    return fail(os_error_text(errno));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

Status remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
  return ok();
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

Result<bool> file_exists(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? Result<bool>(false) : fail(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return fail(os_error_text(EISDIR));
  return true;
}

bool is_link(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  return entry.is_symlink(error) && !error;
}

OwnType own_type(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status existing = std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::exists(existing)) return OwnType::missing;
  return std::filesystem::is_symlink(existing) ? OwnType::link : OwnType::other;
}

std::optional<std::filesystem::path> read_link(const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return std::nullopt;
  return target;
}

Status make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  if (error) return fail(os_error_text(error));
  return ok();
}

Status remove_link(const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::remove(link, error);
  if (error) return fail(os_error_text(error));
  return ok();
}

}  // namespace penwick::platform
