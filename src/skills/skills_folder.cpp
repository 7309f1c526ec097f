#include "skills/skills_folder.h"

#include <cstdlib>

#include "core/os_error.h"
#include "core/text.h"
#include "files/file_commands.h"

namespace penwick {

namespace fs = std::filesystem;

fs::path skills_dir() {
  fs::path home;
  const char* value = std::getenv("HOME");
  if (value != nullptr && is_valid_utf8(value)) home = value;
  return home / ".claude" / "skills";
}

Status reveal_skills_folder(Host& host) {
  const fs::path folder = skills_dir();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(os_error_text(error));
  return host.start_detached(system_opener(), {folder.string()});
}

SkillsFolderListing SkillsFolderListing::read(const fs::path& folder) {
  SkillsFolderListing listing;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    SkillsFolderEntry entry;
    const fs::path name = it->path().filename();
    // A name that is not text could not be shown or uninstalled as written; it is passed over.
    if (!is_valid_utf8(name.native())) continue;
    entry.name = path_text(name);
    entry.path = folder / name;
    std::error_code own_error;
    // The listing already knows the entry's own type; an unreadable type counts as no link.
    entry.is_link = it->is_symlink(own_error) && !own_error;
    std::error_code resolve_error;
    fs::path canonical = fs::canonical(entry.path, resolve_error);
    if (!resolve_error) {
      entry.canonical = std::move(canonical);
      listing.m_first_by_target.emplace(entry.canonical->native(), listing.m_entries.size());
    }
    listing.m_entries.push_back(std::move(entry));
  }
  return listing;
}

const SkillsFolderEntry* SkillsFolderListing::find(const fs::path& canonical_folder) const {
  // Canonical paths have one written form per folder, so equal paths have equal text.
  const auto found = m_first_by_target.find(canonical_folder.native());
  return found == m_first_by_target.end() ? nullptr : &m_entries[found->second];
}

}  // namespace penwick
