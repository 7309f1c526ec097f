#include "skills/skill_repair.h"

#include <vector>

#include "files/file_commands.h"
#include "platform/files.h"
#include "skills/frontmatter.h"
#include "skills/skill_install.h"

namespace penwick {

Result<std::string> with_skill_name(std::string_view text, const std::string& name) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  const bool has_bom = text.substr(0, bom.size()) == bom;
  if (has_bom) text.remove_prefix(bom.size());

  // The block exactly as the reader takes it, so the line replaced is the line it reads.
  bool opened = false;
  const std::optional<FrontmatterBlock> found = find_frontmatter_block(text, &opened);
  if (!opened) return fail("This file has no frontmatter block to fix.");
  if (!found) return fail("Frontmatter block is not closed.");
  const std::string_view opening = text.substr(0, frontmatter_opening_length(text));
  const std::string_view line_break = opening.substr(3);
  std::string_view block =
      found->end > found->start ? text.substr(found->start, found->end - found->start) : std::string_view();
  // The tail starts with the closing line's "\n", which a block closed at once shares with the opening.
  const std::string_view tail = text.substr(found->end);

  // Each line with its own break; the last one's is the "\r" before the closing line, if any.
  struct Line {
    std::string text;
    std::string_view end;
  };
  std::vector<Line> lines;
  while (!block.empty()) {
    const std::size_t newline = block.find('\n');
    std::string_view line = block.substr(0, newline);
    std::string_view end = newline == std::string_view::npos ? std::string_view() : block.substr(newline, 1);
    if (!line.empty() && line.back() == '\r') {
      end = block.substr(line.size() - 1, end.size() + 1);
      line.remove_suffix(1);
    }
    lines.push_back({std::string(line), end});
    block = newline == std::string_view::npos ? std::string_view() : block.substr(newline + 1);
    if (newline != std::string_view::npos && block.empty()) lines.push_back({});
  }

  // The reader takes the last top-level name line; indented lines belong to other keys.
  auto read = lines.end();
  for (auto line = lines.begin(); line != lines.end(); ++line)
    if (top_level_value(line->text, "name")) read = line;
  if (read != lines.end()) {
    read->text = "name: " + name;
  } else if (lines.empty()) {
    // Before the closing line's "\n": only the CR of a CR LF opening line.
    lines.push_back({"name: " + name, line_break.substr(0, line_break.size() - 1)});
  } else {
    lines.insert(lines.begin(), Line{"name: " + name, line_break});
  }

  std::string out = has_bom ? std::string(bom) : std::string();
  out += opening;
  for (const Line& line : lines) {
    out += line.text;
    out += line.end;
  }
  out += tail;
  return out;
}

Result<std::string> fix_skill_name(const std::string& path, const std::string& name) {
  if (auto problem = validate_skill_name(name)) return fail(*problem);
  Result<std::string> text = read_file(path);
  if (!text) return fail(text.error());
  Result<std::string> repaired = with_skill_name(*text, name);
  if (!repaired) return fail(repaired.error());
  if (Status written = platform::replace_file_atomically(path, *repaired); !written) return fail(written.error());
  return repaired;
}

}  // namespace penwick
