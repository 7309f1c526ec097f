/*
 * Builds a short label for a path from its named components, pairing a skill file with the name of
 * the folder that holds it.
 */
#include "skills/skill_file.h"

#include <string_view>
#include <vector>

#include "platform/path.h"

namespace penwick {

std::string document_label(const std::string& path) {
  const std::vector<std::string_view> named = platform::named_components(path);
  if (named.empty() || named.back() == "..") return path;
  const std::string_view last = named.back();
  const std::string_view folder = named.size() >= 2 ? named[named.size() - 2] : std::string_view();
  // A skill file whose folder is missing or is ".." keeps only its own name: "../SKILL.md" gives
  // "SKILL.md".
  if (last == kSkillFileName && !folder.empty() && folder != "..") return std::string(folder) + "/" + std::string(last);
  return std::string(last);
}

}  // namespace penwick
