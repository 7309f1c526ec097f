#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace penwick {

// The two frontmatter values the host reads from a SKILL.md.
struct Frontmatter {
  std::string name;
  std::string description;
};

// Where the frontmatter block lies in a text: its lines run from `start` (just after the opening
// line) to `end` (the "\n" that begins the closing line). When the closing line follows the
// opening line at once, `end` may lie before `start`: the block is empty.
struct FrontmatterBlock {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The block of a text that opens with "---" and a line break and has a later line beginning with
// "---"; nothing otherwise (`opened` tells the two failures apart).
std::optional<FrontmatterBlock> find_frontmatter_block(std::string_view text, bool* opened = nullptr);

// The value after "key:" when the line holds that key at the top level (no white space before
// it): lines nested under another key or inside a block value are never keys of the skill.
std::optional<std::string_view> top_level_value(std::string_view line, std::string_view key);

// Reads the block at the top of the text line by line: the last top-level "name:" and
// "description:" lines win; no YAML is interpreted. The text must not start with a byte order mark.
Frontmatter read_frontmatter(std::string_view text);

// Trims the value and drops one enclosing pair of double quotes, then one of apostrophes.
std::string unquote(std::string_view value);

// Whether the text starts with an opening line "---" ended by "\n" or "\r\n"; gives its length.
std::size_t frontmatter_opening_length(std::string_view text);

}  // namespace penwick
