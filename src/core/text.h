#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace penwick {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text with every "%" followed by two hex digits replaced by the byte they spell; a "%" that
// is not followed by two hex digits stays as it is.
std::string percent_decoded(std::string_view text);

// A path or name as text: its bytes converted to UTF-8, invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace penwick
