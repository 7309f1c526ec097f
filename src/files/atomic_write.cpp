#include "files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <random>

#include "core/os_error.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;

// Follows a chain of links to the file they finally name, which need not exist yet.
fs::path final_target(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
    fs::path next = fs::read_symlink(current, error);
    if (error) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return ok();
}

// Writes in place, for a file whose folder does not let us create the temporary file.
Status write_in_place(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  Status status = write_all(fd, bytes);
  if (status && ::fsync(fd) != 0 && errno != EINVAL) status = fail(os_error_text(errno));
  if (::close(fd) != 0 && status) status = fail(os_error_text(errno));
  return status;
}

std::string temporary_name(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return (folder / ("." + target.filename().string() + ".penwick-" + std::to_string(random() % 1000000000) + ".tmp"))
      .string();
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view bytes) {
  const fs::path target = final_target(fs::path(path));
  const std::string target_text = target.string();

  struct stat existing {};
  const bool exists = ::stat(target_text.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));
    // A file we may not write must stay unwritten, exactly as a direct write would refuse it.
    if (::access(target_text.c_str(), W_OK) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(existing.st_mode)) return write_in_place(target_text, bytes);
  }

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporary_name(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM)) return write_in_place(target_text, bytes);
    return fail(os_error_text(error));
  }

  Status status = write_all(fd, bytes);
  if (status && exists) {
    ::fchmod(fd, existing.st_mode & 07777);
    if (::geteuid() == 0) (void)::fchown(fd, existing.st_uid, existing.st_gid);
  }
  if (status && ::fsync(fd) != 0) status = fail(os_error_text(errno));
  if (::close(fd) != 0 && status) status = fail(os_error_text(errno));
  if (status && ::rename(temporary.c_str(), target_text.c_str()) != 0) status = fail(os_error_text(errno));
  if (!status) {
    ::unlink(temporary.c_str());
    return status;
  }
  // Make the rename itself durable.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return ok();
}

}  // namespace penwick
