/*
 * Formats system errors as text. On Windows an int is a Windows code passed to windows_error_text,
 * and a generic-category error_code is first mapped to the matching Windows code so that its
 * message reads the same. On other systems the strerror text is followed by " (os error N)".
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include "platform/windows/wide.h"
#endif

namespace penwick::platform {

#if defined(_WIN32)

namespace {

// The Windows code for a C library error number, where the two name the same failure.
unsigned long windows_code(int error_number) {
  // A number without a counterpart here gives 0, which the caller treats as no match.
  switch (error_number) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
      return ERROR_BUSY;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    default:
      return 0;
  }
}

}  // namespace

// On Windows an error number is the system's own error code, as GetLastError gives it.
std::string os_error_text(int error_number) {
  return windows_error_text(static_cast<unsigned long>(error_number));
}

std::string os_error_text(const std::error_code& code) {
  if (code.category() == std::system_category()) return os_error_text(code.value());
  if (code.category() == std::generic_category()) {
    if (const unsigned long windows = windows_code(code.value())) return windows_error_text(windows);
    // An unmapped number falls back to the C library's message in the same "(os error N)" form.
    return std::string(std::strerror(code.value())) + " (os error " + std::to_string(code.value()) + ")";
  }
  // Any other category uses its own message, with no number added.
  return code.message();
}

#else

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

// Here system and generic codes are both errno values, so both take strerror.
std::string os_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category())
    return os_error_text(code.value());
  return code.message();
}

#endif

}  // namespace penwick::platform
