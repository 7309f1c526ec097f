#pragma once

#include <optional>
#include <string>
#include <string_view>

// Unicode facts that take the full character database, from the system's own Unicode library
// (ICU on Linux and macOS, the Windows national language support).
namespace penwick::platform {

// The text in normalization form KC; nothing when it is not valid UTF-8 or cannot be normalized.
std::optional<std::string> nfkc(std::string_view utf8);

// Whether a code point is a letter or a number (general category L or N).
bool is_letter_or_number(char32_t code);

}  // namespace penwick::platform
