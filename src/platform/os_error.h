#pragma once

#include <string>
#include <system_error>

namespace penwick::platform {

// The system's message for an error number (errno; on Windows the code GetLastError gives)
// followed by " (os error N)".
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& code);

}  // namespace penwick::platform
