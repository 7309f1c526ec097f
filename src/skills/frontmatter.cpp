/*
 * Finds lines and the frontmatter block in a text by byte offsets. line_at measures one line and
 * counts a CR before the LF as part of the break. find_frontmatter_block uses it to require a
 * fence as the first line and then scans for the next fence line.
 */
#include "skills/frontmatter.h"

namespace penwick {

TextLine line_at(std::string_view text, std::size_t start) {
  TextLine line{start, 0, 0};
  const std::size_t newline = text.find('\n', start);
  if (newline == std::string_view::npos) {
    line.length = text.size() - start;
    return line;
  }
  line.length = newline - start;
  line.break_length = 1;
  // Example: "ab\r\n" read from 0 gives a length of 2 and a break_length of 2, so next() is 4.
  if (line.length > 0 && text[newline - 1] == '\r') {
    --line.length;
    line.break_length = 2;
  }
  return line;
}

bool is_fence_line(std::string_view line) {
  if (line.substr(0, 3) != "---") return false;
  return line.find_first_not_of(" \t", 3) == std::string_view::npos;
}

std::optional<FrontmatterBlock> find_frontmatter_block(std::string_view text, bool* opened) {
  const TextLine opening = line_at(text, 0);
  // A lone "---" with no line break after it cannot open a block.
  const bool has_opening = opening.break_length > 0 && is_fence_line(text.substr(0, opening.length));
  if (opened != nullptr) *opened = has_opening;
  if (!has_opening) return std::nullopt;
  int number = 2;
  for (std::size_t start = opening.next(); start < text.size(); ++number) {
    const TextLine line = line_at(text, start);
    if (is_fence_line(text.substr(line.start, line.length))) {
      return FrontmatterBlock{opening.next(), line.start, line.next(), number};
    }
    // A last line without a break ends the search, so an unclosed block gives nothing while
    // *opened stays true.
    if (line.break_length == 0) break;
    start = line.next();
  }
  return std::nullopt;
}

}  // namespace penwick
