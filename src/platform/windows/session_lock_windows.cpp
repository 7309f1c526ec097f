// Session locks on Windows: the file is held open without sharing and goes when it is closed, so
// the system itself removes it when the program ends in any way.
#include <windows.h>

#include "platform/path.h"
#include "platform/session_lock.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide.h"

namespace penwick::platform {

struct SessionLock::State {
  Handle handle;
};

SessionLock::SessionLock(std::unique_ptr<State> state) : m_state(std::move(state)) {}

SessionLock::~SessionLock() = default;  // closing the handle deletes the file

Result<std::unique_ptr<SessionLock>> SessionLock::create(const std::string& path) {
  Handle handle(::CreateFileW(native_path(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!handle) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::unique_ptr<SessionLock>();
    return fail(windows_error_text(error));
  }
  auto state = std::make_unique<State>();
  state->handle = std::move(handle);
  return std::unique_ptr<SessionLock>(new SessionLock(std::move(state)));
}

bool is_lock_held(const std::string& path) {
  // The holder shares nothing: anyone else's open is refused while it runs.
  const Handle handle(::CreateFileW(native_path(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return !handle && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

void remove_lock_if_unheld(const std::string& path) {
  // Refused while the holder has it open.
  ::DeleteFileW(native_path(path).c_str());
}

}  // namespace penwick::platform
