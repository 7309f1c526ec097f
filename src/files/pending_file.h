#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace penwick {

// The file named on the command line, handed out once to the first page that asks for it.
class PendingFile {
 public:
  void set(std::optional<std::string> path) {
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
  }

  bool waiting() const {
    std::lock_guard lock(m_mutex);
    return m_path.has_value();
  }

  std::optional<std::string> take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_path, std::nullopt);
  }

 private:
  mutable std::mutex m_mutex;
  std::optional<std::string> m_path;
};

// The first argument (after the program's own path) that names an existing regular file, links
// followed, as an absolute path: one typed relative to the working folder is joined to it. Without
// one, the first argument that names something else or nothing (a pipe, a device, a folder, a missing
// file), so that the page's open says why it fails; options and their values never count. An
// argument that is not valid UTF-8 is never chosen.
std::optional<std::string> choose_pending_file(const std::vector<std::string>& arguments);

}  // namespace penwick
