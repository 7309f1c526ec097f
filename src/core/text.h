#pragma once

#include <string>
#include <string_view>

namespace penwick {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text with every "%" followed by two hexadecimal digits replaced by the byte they give; a
// "%" that is not followed by two is kept as it is.
std::string percent_decoded(std::string_view text);

// The text between curly double quotes, as messages name a file or a value.
inline std::string curly_quoted(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

}  // namespace penwick
