#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#endif

#include "platform/folder.h"
#include "platform/posix/descriptors.h"

namespace penwick::platform {

namespace {

// Opens a folder for listing; a link is refused unless it is the folder to start from.
int open_folder_at(int parent_fd, const char* name, bool follow_links) {
  return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
}

Folder::Kind kind_of(unsigned char type) {
  return type == DT_DIR ? Folder::Kind::folder : type == DT_REG ? Folder::Kind::file : Folder::Kind::other;
}

// The entry's own type when the listing does not say it, never following a link.
unsigned char type_from_stat(int folder_fd, const char* name) {
  struct stat info {};
  if (::fstatat(folder_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  return S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

#if defined(__linux__)

// Linux lists straight into a buffer of the folder's own: a walk opens a folder for each one it
// lists, and the C library's fdopendir would add a stat and two fcntl calls to each.
struct Folder::State {
  // One record as the kernel's getdents64 lays it out.
  struct Record {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };

  explicit State(int folder_fd) : fd(folder_fd) {}
  ~State() { ::close(fd); }

  int fd;
  std::size_t at = 0;
  std::size_t filled = 0;
  alignas(Record) char buffer[32 * 1024];
};

namespace {

std::unique_ptr<Folder::State> state_at(int parent_fd, const char* name, bool follow_links) {
  const int fd = open_folder_at(parent_fd, name, follow_links);
  if (fd < 0) return nullptr;
  return std::make_unique<Folder::State>(fd);
}

}  // namespace

bool Folder::next(Entry& entry) {
  State& state = *m_state;
  for (;;) {
    if (state.at >= state.filled) {
      // An error ends the listing as its end does: what was listed stands.
      const long read = ::syscall(SYS_getdents64, state.fd, state.buffer, sizeof state.buffer);
      if (read <= 0) return false;
      state.at = 0;
      state.filled = static_cast<std::size_t>(read);
    }
    const auto* record = reinterpret_cast<const State::Record*>(state.buffer + state.at);
    state.at += record->length;
    if (is_dot_or_dot_dot(record->name)) continue;
    const unsigned char type = record->type == DT_UNKNOWN ? type_from_stat(state.fd, record->name) : record->type;
    entry.name = record->name;
    entry.kind = kind_of(type);
    entry.hidden = false;
    return true;
  }
}

#else

struct Folder::State {
  explicit State(DIR* opened) : listing(opened), fd(::dirfd(opened)) {}
  ~State() { ::closedir(listing); }

  DIR* listing;
  int fd;  // the listing's own descriptor
};

namespace {

std::unique_ptr<Folder::State> state_at(int parent_fd, const char* name, bool follow_links) {
  const int fd = open_folder_at(parent_fd, name, follow_links);
  if (fd < 0) return nullptr;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<Folder::State>(listing);
}

}  // namespace

bool Folder::next(Entry& entry) {
  while (const dirent* found = ::readdir(m_state->listing)) {
    if (is_dot_or_dot_dot(found->d_name)) continue;
    const unsigned char type = found->d_type == DT_UNKNOWN ? type_from_stat(m_state->fd, found->d_name) : found->d_type;
    entry.name = found->d_name;
    entry.kind = kind_of(type);
    entry.hidden = false;
    return true;
  }
  return false;
}

#endif

Folder::Folder(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Folder::~Folder() = default;

std::unique_ptr<Folder> Folder::open(const std::string& path) {
  auto state = state_at(AT_FDCWD, path.c_str(), true);
  if (!state) return nullptr;
  return std::unique_ptr<Folder>(new Folder(std::move(state)));
}

std::unique_ptr<Folder> Folder::open_child(std::string_view name) const {
  auto state = state_at(m_state->fd, std::string(name).c_str(), false);
  if (!state) return nullptr;
  return std::unique_ptr<Folder>(new Folder(std::move(state)));
}

Result<FileRead> Folder::read_file(std::string_view name, std::size_t limit) const {
  const std::string text(name);
  return read_regular_file_at(m_state->fd, text.c_str(), text, limit, false);
}

}  // namespace penwick::platform
