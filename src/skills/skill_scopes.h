#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace penwick {

// Where a skill lives, as Claude Code sees it.
enum class SkillScope {
  personal,      // installed in ~/.claude/skills: Claude Code loads it everywhere
  synced,        // in ~/.claude/skills/synced
  project,       // in a project's .claude/skills (nested ones too): loaded while working in that project
  plugin,        // in a plugin's skills folder: named after its plugin, so it meets no other skill
  other_agents,  // in an .agents/skills folder that other agents read, Claude Code not
  elsewhere,     // anywhere else: no agent loads it from there
};

// "personal", "synced", "project", "plugin", "other-agents", "elsewhere".
std::string_view scope_id(SkillScope scope);

// The folders that decide a scope, resolved once for a whole list.
struct SkillPlaces {
  std::optional<std::filesystem::path> home;    // canonical, when it resolves
  std::optional<std::filesystem::path> synced;  // canonical ~/.claude/skills/synced, when it resolves

  // The places of the home folder as HOME names it now.
  static SkillPlaces current();
};

// The scope of a skill folder: `installed` when an entry of the skills folder resolves to it;
// `folder` is its canonical path (or its path as written when it does not resolve).
SkillScope scope_of(bool installed, const std::filesystem::path& folder, const SkillPlaces& places);

// The project folder that holds a project skill: the folder above ".claude/skills/<name>".
std::filesystem::path project_of(const std::filesystem::path& folder);

}  // namespace penwick
