#include "skills/frontmatter.h"

#include "skills/unicode_case.h"

namespace penwick {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The rest after the prefix, when the text begins with it and the rest ends with it too.
bool strip_pair(std::string_view& value, char quote) {
  if (value.empty() || value.front() != quote) return false;
  const std::string_view rest = value.substr(1);
  if (rest.empty() || rest.back() != quote) return false;
  value = rest.substr(0, rest.size() - 1);
  return true;
}

}  // namespace

std::size_t frontmatter_opening_length(std::string_view text) {
  if (starts_with(text, "---\n")) return 4;
  if (starts_with(text, "---\r\n")) return 5;
  return 0;
}

std::string unquote(std::string_view value) {
  value = trim_white_space(value);
  strip_pair(value, '"');
  strip_pair(value, '\'');
  return std::string(value);
}

Frontmatter read_frontmatter(std::string_view text) {
  Frontmatter result;
  if (frontmatter_opening_length(text) == 0) return result;
  // The search starts at the opening line's break, so a "---" line right after it closes an empty block.
  const std::size_t close = text.find("\n---", 3);
  if (close == std::string_view::npos) return result;
  std::string_view block = text.substr(3, close - 3);
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    line = trim_white_space(line);
    if (starts_with(line, "name:")) {
      result.name = unquote(line.substr(5));
    } else if (starts_with(line, "description:")) {
      result.description = unquote(line.substr(12));
    }
  }
  return result;
}

}  // namespace penwick
