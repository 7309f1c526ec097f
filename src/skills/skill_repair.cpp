#include "skills/skill_repair.h"

#include <vector>

#include "files/atomic_write.h"
#include "files/file_commands.h"
#include "skills/frontmatter.h"
#include "skills/skill_install.h"
#include "skills/unicode_case.h"

namespace penwick {

Result<std::string> with_skill_name(std::string_view text, const std::string& name) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  const bool has_bom = text.substr(0, bom.size()) == bom;
  if (has_bom) text.remove_prefix(bom.size());

  const std::size_t opening = frontmatter_opening_length(text);
  if (opening == 0) return fail("This file has no frontmatter block to fix.");
  const std::size_t close = text.find("\n---", opening);
  if (close == std::string_view::npos) return fail("Frontmatter block is not closed.");
  std::string_view block = text.substr(opening, close - opening);
  const std::string_view tail = text.substr(close);

  std::vector<std::string> lines;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (end != std::string_view::npos && block.empty()) lines.emplace_back();
  }

  bool replaced = false;
  for (std::string& line : lines) {
    const std::string_view rest = trim_start_white_space(line);
    if (rest.substr(0, 5) != "name:") continue;
    line = line.substr(0, line.size() - rest.size()) + "name: " + name;
    replaced = true;
    break;
  }
  if (!replaced) lines.insert(lines.begin(), "name: " + name);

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
  return write_file_atomically(path, *repaired);
}

}  // namespace penwick
