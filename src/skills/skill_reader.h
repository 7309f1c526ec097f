#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "skills/skill_record.h"
#include "skills/skills_folder.h"

namespace penwick {

// A SKILL.md read whole: its valid UTF-8 text and its modification time.
struct SkillFileText {
  std::string text;
  std::int64_t modified = 0;  // milliseconds since 1970, 0 when before it or unknown
};

// Reads the regular file `name` relative to the open folder `folder_fd` (AT_FDCWD for plain
// paths). Gives nothing when it cannot be opened or read, is not a regular file, is larger than
// kMaxReadBytes, or is not valid UTF-8. With follow_links false a link is not opened.
std::optional<SkillFileText> read_skill_text_at(int folder_fd, const char* name, bool follow_links);

// The last component of a skill folder's path as text; nothing for a root or a path ending in "..".
std::optional<std::string> skill_folder_name(const std::filesystem::path& folder);

// Reads one SKILL.md into a record that says nothing yet about installation. A path that is not
// valid UTF-8 gives no record.
std::optional<SkillRecord> read_skill_file(const std::filesystem::path& skill_md);

// Fills the installation members from the skills-folder entry that resolves to the skill, if any.
void mark_installation(SkillRecord& record, const SkillsFolderEntry* entry);

// Reads one SKILL.md and looks its folder up in a listing of the skills folder.
std::optional<SkillRecord> read_skill(const std::filesystem::path& skill_md, const SkillsFolderListing& installed);

// Reads one SKILL.md and looks its folder up in the skills folder as it is now.
std::optional<SkillRecord> read_skill(const std::filesystem::path& skill_md);

}  // namespace penwick
