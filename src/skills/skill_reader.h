#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/files.h"
#include "skills/skill_record.h"
#include "skills/skills_folder.h"

namespace penwick {

// A SKILL.md read whole: its valid UTF-8 text and its modification time.
struct SkillFileText {
  std::string text;
  std::int64_t modified = 0;  // milliseconds since 1970, 0 when before it or unknown
};

// The text of a SKILL.md read by the platform (a path, or a file of a folder being walked). Gives
// nothing when it could not be read (not a regular file, larger than kMaxReadBytes) or is not
// valid UTF-8.
std::optional<SkillFileText> skill_text(Result<platform::FileRead> file);

// Reads the SKILL.md at a path (or the path's text), following links.
std::optional<SkillFileText> read_skill_text(const std::filesystem::path& skill_md);
std::optional<SkillFileText> read_skill_text(const std::string& skill_md);

// The last component of a skill folder's path as text; nothing for a root or a path ending in "..".
std::optional<std::string> skill_folder_name(const std::filesystem::path& folder);

// What the host reads from a skill's frontmatter beyond its record, for the list's scopes and the
// listing budget.
struct SkillFacts {
  // The file opens a frontmatter block that is never closed, is not valid YAML or holds no keys;
  // the record then has what a tolerant reading recovers.
  bool frontmatter_error = false;
  std::string when_to_use;
  bool model_invocable = true;  // Claude may load it on its own: disable-model-invocation is not true
};

struct ReadSkill {
  SkillRecord record;
  SkillFacts facts;
};

// Reads one SKILL.md into a record that says nothing yet about installation, with its facts. A
// path that is not valid UTF-8 gives no record.
std::optional<ReadSkill> read_skill_with_facts(const std::filesystem::path& skill_md);

// The record alone.
std::optional<SkillRecord> read_skill_file(const std::filesystem::path& skill_md);

// Fills the installation members from the skills-folder entry that resolves to the skill, if any.
void mark_installation(SkillRecord& record, const SkillsFolderEntry* entry);

// Reads one SKILL.md and looks its folder up in a listing of the skills folder.
std::optional<SkillRecord> read_skill(const std::filesystem::path& skill_md, const SkillsFolderListing& installed);

// Reads one SKILL.md and looks its folder up in the skills folder as it is now.
std::optional<SkillRecord> read_skill(const std::filesystem::path& skill_md);

}  // namespace penwick
