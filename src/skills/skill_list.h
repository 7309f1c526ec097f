#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "skills/skill_reader.h"
#include "skills/skill_record.h"

namespace penwick {

// Every catalogued and every installed skill that can be read, each folder once, sorted by name.
// Loads the catalogue from the settings; writes nothing.
std::vector<SkillRecord> build_skill_list();

// The same list for a given catalogue and the skills folder as it is now.
std::vector<SkillRecord> build_skill_list(const std::vector<std::string>& catalog);

// One skill of the list with what its frontmatter says beyond the record, and where its folder
// resolves to.
struct ListedSkill {
  SkillRecord record;
  SkillFacts facts;
  std::optional<std::filesystem::path> canonical;
};

// The list with each skill's facts, in the list's order. Besides the catalogue and the skills
// folder's entries, the skills in ~/.claude/skills/synced are listed too.
std::vector<ListedSkill> build_listed_skills(const std::vector<std::string>& catalog);

// Sorts stably by lower-cased name, compared as UTF-8 bytes.
void sort_skill_list(std::vector<SkillRecord>& records);

// Removes every catalogue entry written exactly as `dir`, saves, and gives the new list.
Result<std::vector<SkillRecord>> forget_skill(const std::string& dir);

// Adds `dir` to the catalogue unless it is there already, and saves.
Status remember_skill(const std::string& dir);

}  // namespace penwick
