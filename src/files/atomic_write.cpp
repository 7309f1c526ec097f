#include "files/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "core/os_error.h"
#include "files/regular_file.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryPrefix = "penwick-";
constexpr std::string_view kTemporarySuffix = ".tmp";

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

std::string temporary_name() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = "." + std::string(kTemporaryPrefix);
  std::uint64_t bits = random();
  for (int i = 0; i < 10; ++i, bits /= 36) name += kLetters[bits % 36];
  return name + std::string(kTemporarySuffix);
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

// Removes the temporary files in the folder that no write holds any more.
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
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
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

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  const std::size_t prefix = name.rfind(kTemporaryPrefix);
  if (prefix == std::string_view::npos || prefix == 0 || name[prefix - 1] != '.') return false;
  const std::string_view letters = name.substr(prefix + kTemporaryPrefix.size());
  if (letters.empty()) return false;
  for (const char c : letters)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

Status write_file_atomically(const std::string& path, std::string_view bytes, WriteOptions options) {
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

}  // namespace penwick
