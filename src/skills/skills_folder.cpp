#include "skills/skills_folder.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"

namespace penwick {

namespace fs = std::filesystem;

fs::path skills_dir() { return platform::home_folder() / ".claude" / "skills"; }

Status reveal_skills_folder(Host& host) {
  const fs::path folder = skills_dir();
  if (Status created = platform::create_folders(folder); !created) return created;
  return host.start_detached(platform::system_opener(), {platform::path_text(folder)});
}

SkillsFolderListing SkillsFolderListing::read(const fs::path& folder) {
  SkillsFolderListing listing;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    SkillsFolderEntry entry;
    const fs::path name = it->path().filename();
    // A name that is not text could not be shown or uninstalled as written; it is passed over.
    if (!platform::is_text(name)) continue;
    entry.name = platform::path_text(name);
    entry.path = folder / name;
    entry.is_link = platform::is_link(*it);
    entry.canonical = platform::canonical(entry.path);
    if (entry.canonical) listing.m_first_by_target.emplace(entry.canonical->native(), listing.m_entries.size());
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
