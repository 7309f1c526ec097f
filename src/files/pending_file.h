#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace penwick {

// The file named on the command line, handed out once to the first page that asks for it.
class PendingFile {
 public:
  void set(std::optional<std::string> path) {
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
  }

  std::optional<std::string> take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_path, std::nullopt);
  }

 private:
  std::mutex m_mutex;
  std::optional<std::string> m_path;
};

}  // namespace penwick
