#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/host.h"
#include "core/result.h"

namespace penwick {

// The home folder (HOME; USERPROFILE on Windows) joined with .claude/skills, computed afresh at
// every call; relative when the variable is unset or not valid text.
std::filesystem::path skills_dir();

// Creates the skills folder and shows it in the system's file manager, without waiting.
Status reveal_skills_folder(Host& host);

// One entry of the skills folder: a link to a skill folder, or a skill folder itself.
struct SkillsFolderEntry {
  std::string name;                                // the entry's name as text
  std::filesystem::path path;                      // the skills folder joined with the name, unresolved
  std::optional<std::filesystem::path> canonical;  // where it resolves to, when it does
  bool is_link = false;                            // the entry itself is a symbolic link
};

// The skills folder listed and resolved once, so that a whole skill list looks every skill up
// in one listing instead of listing the folder again per skill.
class SkillsFolderListing {
 public:
  // Lists the folder; one that cannot be listed (or does not exist) gives no entries, and an entry
  // whose name is not valid UTF-8 is passed over.
  static SkillsFolderListing read(const std::filesystem::path& folder);

  const std::vector<SkillsFolderEntry>& entries() const { return m_entries; }

  // The first entry in listing order that resolves to this canonical folder, or null.
  const SkillsFolderEntry* find(const std::filesystem::path& canonical_folder) const;

 private:
  std::vector<SkillsFolderEntry> m_entries;
  std::unordered_map<std::filesystem::path::string_type, std::size_t> m_first_by_target;
};

}  // namespace penwick
