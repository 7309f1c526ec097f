#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/files.h"

namespace penwick::platform {

// A folder held open while it is listed, for walks that never follow a link below where they
// start. One listing per folder: entries come once, in the system's listing order.
class Folder {
 public:
  enum class Kind { folder, file, other };  // links of every kind are "other"

  struct Entry {
    std::string_view name;  // as the system gives it (UTF-8 on Windows); valid until the next entry
    Kind kind = Kind::other;
    bool hidden = false;  // the system marks it hidden (Windows); names beginning with "." are not
  };

  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens a folder by its path (UTF-8), following a link; nothing when it cannot be listed.
  static std::unique_ptr<Folder> open(const std::string& path);

  // Opens a child folder of this one without following a link; nothing when it cannot be listed.
  std::unique_ptr<Folder> open_child(std::string_view name) const;

  // The next entry, its own type as the listing reports it (asking the system only when it does
  // not say); false at the end. "." and ".." are passed over.
  bool next(Entry& entry);

  // Reads a regular file of this folder whole, never following a link.
  Result<FileRead> read_file(std::string_view name, std::size_t limit) const;

  struct State;  // the system's handles, one kind per platform

 private:
  explicit Folder(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace penwick::platform
