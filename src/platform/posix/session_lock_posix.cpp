// Session locks on Linux and macOS: an flock held on the file, checked to be the file named.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/session_lock.h"

namespace penwick::platform {

struct SessionLock::State {
  std::string path;
  int fd = -1;
};

namespace {

// Whether the open file is the one the path names now, so that a lock on it means the path.
bool is_named_file(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

}  // namespace

SessionLock::SessionLock(std::unique_ptr<State> state) : m_state(std::move(state)) {}

SessionLock::~SessionLock() {
  ::unlink(m_state->path.c_str());
  ::close(m_state->fd);
}

Result<std::unique_ptr<SessionLock>> SessionLock::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return std::unique_ptr<SessionLock>();
    return fail(os_error_text(errno));
  }
  // Another program clearing ended sessions may have taken the file between its creation and the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !is_named_file(fd, path)) {
    ::close(fd);
    return std::unique_ptr<SessionLock>();
  }
  auto state = std::make_unique<State>();
  state->path = path;
  state->fd = fd;
  return std::unique_ptr<SessionLock>(new SessionLock(std::move(state)));
}

bool is_lock_held(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void remove_lock_if_unheld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && is_named_file(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace penwick::platform
