#pragma once

#include <string>
#include <string_view>

namespace penwick {

// The two frontmatter values the host reads from a SKILL.md.
struct Frontmatter {
  std::string name;
  std::string description;
};

// Reads the block at the top of the text line by line: the last "name:" and the last
// "description:" line win, at any indentation; no YAML is interpreted. The text must not start
// with a byte order mark.
Frontmatter read_frontmatter(std::string_view text);

// Trims the value and drops one enclosing pair of double quotes, then one of apostrophes.
std::string unquote(std::string_view value);

// Whether the text starts with an opening line "---" ended by "\n" or "\r\n"; gives its length.
std::size_t frontmatter_opening_length(std::string_view text);

}  // namespace penwick
