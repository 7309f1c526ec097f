#pragma once

#include <string>
#include <string_view>

// UTF-16 as Windows takes it, and back.
namespace penwick::platform {

// UTF-8 as UTF-16; an invalid sequence becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD, and `exact` (when given) tells whether none did.
std::string to_utf8(std::wstring_view wide, bool* exact = nullptr);

// The system's message for a Windows error code followed by " (os error N)".
std::string windows_error_text(unsigned long code);

// The same for the calling thread's last error.
std::string last_error_text();

}  // namespace penwick::platform
