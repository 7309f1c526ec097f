#pragma once

#include <memory>
#include <string>

#include "core/result.h"

namespace penwick::platform {

// A lock file that a running program holds for as long as it runs, so that others can tell it
// still runs: once the program ends, however it ends, nobody holds the file any more.
class SessionLock {
 public:
  // Makes the file, which must not exist yet, and holds it. nullptr when the name is taken (or was
  // taken away before it could be held): the caller tries another name.
  static Result<std::unique_ptr<SessionLock>> create(const std::string& path);

  // Removes the file and lets it go.
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  struct State;  // the system's handle, one kind per platform

 private:
  explicit SessionLock(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// Whether a running program holds the lock file at the path; false when there is none.
bool is_lock_held(const std::string& path);

// Removes the lock file at the path when no program holds it.
void remove_lock_if_unheld(const std::string& path);

}  // namespace penwick::platform
