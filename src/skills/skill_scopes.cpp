/*
 * Classifies a skill folder into a SkillScope by where its path sits. The installed flag decides
 * first, then the synced folder, then the names of the two folders above it, then any
 * .claude/plugins pair in the path. SkillPlaces resolves the home and synced folders once, so many
 * folders can be classified against the same values.
 */
#include "skills/skill_scopes.h"

#include <system_error>

#include "platform/environment.h"
#include "platform/path.h"
#include "skills/skills_folder.h"

namespace penwick {

namespace fs = std::filesystem;

std::string_view scope_id(SkillScope scope) {
  static constexpr std::string_view kIds[] = {"personal", "synced", "project", "plugin", "other-agents", "elsewhere"};
  // The enum value is the index, so this array must keep the enum's order.
  return kIds[static_cast<std::size_t>(scope)];
}

SkillPlaces SkillPlaces::current() {
  SkillPlaces places;
  places.home = platform::canonical(platform::home_folder());
  places.synced = platform::canonical(skills_dir() / "synced");
  return places;
}

namespace {

// Whether the path holds the component `first` directly followed by `second`.
bool has_components(const fs::path& path, const fs::path& first, const fs::path& second) {
  bool after_first = false;
  for (const fs::path& part : path) {
    if (after_first && part == second) return true;
    after_first = part == first;
  }
  return false;
}

}  // namespace

// Goes three steps up without checking any names: /w/app/.claude/skills/lint gives /w/app.
fs::path project_of(const fs::path& folder) { return folder.parent_path().parent_path().parent_path(); }

SkillScope scope_of(bool installed, const fs::path& folder, const SkillPlaces& places) {
  if (installed) return SkillScope::personal;
  const fs::path parent = folder.parent_path();
  if (places.synced && parent == *places.synced) return SkillScope::synced;
  const fs::path holder = parent.parent_path();
  if (parent.filename() == "skills") {
    // A .claude/skills right under the home folder is the personal one, not a project's. When home
    // did not resolve, every .claude/skills counts as a project.
    if (holder.filename() == ".claude" && !(places.home && holder.parent_path() == *places.home)) {
      return SkillScope::project;
    }
    if (holder.filename() == ".agents") return SkillScope::other_agents;
    std::error_code error;
    // The error code turns a failed check into false, so an unreadable holder is simply not a
    // plugin.
    if (fs::is_directory(holder / ".claude-plugin", error)) return SkillScope::plugin;
  }
  // Catches skills nested deeper, such as .claude/plugins/cache/x/skills/y, which the checks above
  // do not reach.
  if (has_components(folder, ".claude", "plugins")) return SkillScope::plugin;
  return SkillScope::elsewhere;
}

}  // namespace penwick
