#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace penwick {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A path or name as text: its bytes converted to UTF-8, invalid sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace penwick
