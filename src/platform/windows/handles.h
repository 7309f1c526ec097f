#pragma once

#include <windows.h>

#include <string>

#include "core/result.h"
#include "platform/files.h"

namespace penwick::platform {

// A file handle closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = other.m_handle;
      other.m_handle = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
  HANDLE get() const { return m_handle; }
  void reset() {
    if (*this) ::CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Whether a reparse tag marks a link: a symbolic link or a junction.
bool is_link_tag(DWORD tag);

// Reads an open regular file whole, at most `limit` bytes; `path` names it in messages.
Result<FileRead> read_open_handle(HANDLE handle, const std::string& path, std::size_t limit);

}  // namespace penwick::platform
