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

std::optional<FrontmatterBlock> find_frontmatter_block(std::string_view text, bool* opened) {
  const std::size_t opening = frontmatter_opening_length(text);
  if (opened != nullptr) *opened = opening != 0;
  if (opening == 0) return std::nullopt;
  // The search starts at the opening line's break, so a "---" line right after it closes an empty block.
  const std::size_t close = text.find("\n---", 3);
  if (close == std::string_view::npos) return std::nullopt;
  return FrontmatterBlock{opening, close};
}

std::optional<std::string_view> top_level_value(std::string_view line, std::string_view key) {
  if (line.size() <= key.size() || !starts_with(line, key) || line[key.size()] != ':') return std::nullopt;
  return line.substr(key.size() + 1);
}

std::string unquote(std::string_view value) {
  value = trim_white_space(value);
  strip_pair(value, '"');
  strip_pair(value, '\'');
  return std::string(value);
}

Frontmatter read_frontmatter(std::string_view text) {
  Frontmatter result;
  const std::optional<FrontmatterBlock> found = find_frontmatter_block(text);
  if (!found || found->end <= found->start) return result;
  std::string_view block = text.substr(found->start, found->end - found->start);
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (const auto name = top_level_value(line, "name")) {
      result.name = unquote(*name);
    } else if (const auto description = top_level_value(line, "description")) {
      result.description = unquote(*description);
    }
  }
  return result;
}

}  // namespace penwick
