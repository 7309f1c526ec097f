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
  std::string_view block =
      found->end > found->start ? text.substr(found->start, found->end - found->start) : std::string_view();
  const std::string_view tail = text.substr(found->end);

  std::vector<std::string> lines;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (end != std::string_view::npos && block.empty()) lines.emplace_back();
  }

  // The reader takes the last top-level name line; indented lines belong to other keys.
  auto read = lines.end();
  for (auto line = lines.begin(); line != lines.end(); ++line)
    if (top_level_value(*line, "name")) read = line;
  if (read != lines.end())
    *read = "name: " + name;
  else
    lines.insert(lines.begin(), "name: " + name);

  std::string out = has_bom ? std::string(bom) : std::string();
  out += "---\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  out += tail;
  return out;
}

Status fix_skill_name(const std::string& path, const std::string& name) {
  if (auto problem = validate_skill_name(name)) return fail(*problem);
  Result<std::string> text = read_file(path);
  if (!text) return fail(text.error());
  Result<std::string> repaired = with_skill_name(*text, name);
  if (!repaired) return fail(repaired.error());
  return platform::replace_file_atomically(path, *repaired);
}

}  // namespace penwick
