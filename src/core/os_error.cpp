/*
 * Formats OS errors as the C library's text with the number appended, as in "… (os error 2)".
 */
#include "core/os_error.h"

#include <cstring>

namespace penwick {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category())
    return os_error_text(code.value());
  // Other categories use their own message.
  return code.message();
}

}  // namespace penwick
