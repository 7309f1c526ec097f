/*
 * Conversions between UTF-8 and UTF-16 through the Windows code-page calls, and the text of
 * Windows error codes. Each conversion first asks the system for the output size, then allocates
 * exactly that much and converts again into it.
 */
#include <windows.h>

#include "platform/windows/wide.h"

namespace penwick::platform {

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // With a null buffer the call returns the number of UTF-16 units needed.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view wide, bool* exact) {
  if (exact) *exact = true;
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  // Tried strictly first, so that an unpaired surrogate is noticed rather than passed over.
  int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  DWORD flags = WC_ERR_INVALID_CHARS;
  // A size of 0 means the strict call refused the text. The lenient retry replaces each unpaired
  // surrogate instead, and `exact` records that this happened.
  if (size == 0) {
    if (exact) *exact = false;
    flags = 0;
    size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  }
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::string windows_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the message and stores its address in
  // `buffer`. LocalFree releases it below.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages end in a line break, so code 5 gives "Access is denied." and then " (os error
  // 5)" with no break between them.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  // Stands in when the system has no message for the code.
  if (message.empty()) message = L"Unknown error";
  return to_utf8(message) + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() { return windows_error_text(::GetLastError()); }

}  // namespace penwick::platform
