#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder.h"
#include "platform/posix/descriptors.h"

namespace penwick::platform {

struct Folder::State {
  DIR* listing = nullptr;
  int fd = -1;  // the listing's own descriptor
};

namespace {

// Opens a folder for listing; a link is refused unless it is the folder to start from.
std::unique_ptr<DIR, int (*)(DIR*)> open_listing(int parent_fd, const char* name, bool follow_links) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  const int fd = ::openat(parent_fd, name, flags);
  if (fd < 0) return {nullptr, ::closedir};
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) ::close(fd);
  return {listing, ::closedir};
}

}  // namespace

Folder::Folder(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Folder::~Folder() {
  if (m_state->listing != nullptr) ::closedir(m_state->listing);
}

std::unique_ptr<Folder> Folder::open(const std::string& path) {
  auto listing = open_listing(AT_FDCWD, path.c_str(), true);
  if (!listing) return nullptr;
  auto state = std::make_unique<State>();
  state->fd = ::dirfd(listing.get());
  state->listing = listing.release();
  return std::unique_ptr<Folder>(new Folder(std::move(state)));
}

std::unique_ptr<Folder> Folder::open_child(std::string_view name) const {
  auto listing = open_listing(m_state->fd, std::string(name).c_str(), false);
  if (!listing) return nullptr;
  auto state = std::make_unique<State>();
  state->fd = ::dirfd(listing.get());
  state->listing = listing.release();
  return std::unique_ptr<Folder>(new Folder(std::move(state)));
}

bool Folder::next(Entry& entry) {
  while (const dirent* found = ::readdir(m_state->listing)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = found->d_type;
    // The entry's own type as the listing reports it, asking the file system only when it does not say.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(m_state->fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    entry.name = name;
    entry.kind = type == DT_DIR ? Kind::folder : type == DT_REG ? Kind::file : Kind::other;
    entry.hidden = false;
    return true;
  }
  return false;
}

Result<FileRead> Folder::read_file(std::string_view name, std::size_t limit) const {
  const std::string text(name);
  return read_regular_file_at(m_state->fd, text.c_str(), text, limit, false);
}

}  // namespace penwick::platform
