#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace penwick {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One line of a text: where it starts, how long it is without its line break, and how long that
// break is (0 at the end of the text, 1 for LF, 2 for CR LF).
struct TextLine {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t break_length = 0;

  std::size_t end() const { return start + length; }
  std::size_t next() const { return start + length + break_length; }

  bool operator==(const TextLine&) const = default;
};

// The line that starts at `start`.
TextLine line_at(std::string_view text, std::size_t start);

// A fence: "---" followed by nothing but spaces and tabs.
bool is_fence_line(std::string_view line);

// Where the frontmatter block lies in a text that starts with its opening fence (a byte order mark
// set aside). Offsets count from the start of that text.
struct FrontmatterBlock {
  std::size_t start = 0;  // the block's first line, just after the opening fence's line break
  std::size_t end = 0;    // the closing fence's line; equal to `start` for an empty block
  std::size_t body = 0;   // just after the closing fence's line break
  int closing_line = 0;   // the closing fence's line number (the opening fence is line 1)

  bool operator==(const FrontmatterBlock&) const = default;
};

// The block of a text whose first line is a fence, closed by the next fence line; nothing
// otherwise (`opened` tells a text without an opening fence from a block never closed).
std::optional<FrontmatterBlock> find_frontmatter_block(std::string_view text, bool* opened = nullptr);

}  // namespace penwick
