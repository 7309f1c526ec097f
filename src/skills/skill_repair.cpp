/*
 * Rewrites the name declared in a SKILL.md's frontmatter. with_skill_name works on text alone and
 * refuses a file with no block, an unclosed block, or a block that rename_fix declines.
 * fix_skill_name validates the name, then reads, rewrites and atomically writes the file.
 */
#include "skills/skill_repair.h"

#include "files/atomic_write.h"
#include "files/file_commands.h"
#include "skills/skill_document.h"
#include "skills/skill_fixes.h"
#include "skills/skill_install.h"

namespace penwick {

Result<std::string> with_skill_name(std::string_view text, const std::string& name) {
  const SkillDocument document = read_skill_document(text);
  if (!document.opened) return fail("This file has no frontmatter block to fix.");
  if (!document.closed) return fail("Frontmatter block is not closed.");
  const std::optional<SkillFix> fix = rename_fix(text, document, name);
  if (!fix) return fail("The name cannot be rewritten safely in this frontmatter; edit it in the editor.");
  return apply_line_edits(text, fix->edits);
}

Result<std::string> fix_skill_name(const std::string& path, const std::string& name) {
  // The name is checked first, so an invalid name never causes the file to be read or written.
  if (auto problem = validate_skill_name(name)) return fail(*problem);
  Result<std::string> text = read_file(path);
  if (!text) return fail(text.error());
  Result<std::string> repaired = with_skill_name(*text, name);
  if (!repaired) return fail(repaired.error());
  // The repaired text is returned only after the write has succeeded.
  if (Status written = write_file_atomically(path, *repaired); !written) return fail(written.error());
  return repaired;
}

}  // namespace penwick
