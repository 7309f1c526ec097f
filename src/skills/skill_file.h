#pragma once

#include <string>

namespace penwick {

// The name of a skill's own file in its folder.
inline constexpr const char* kSkillFileName = "SKILL.md";

// How a document is named where its folder is not shown (the Open Recent menu): the path's final
// component that names something, or the whole path when it has none; since every skill's file
// has the same name, a skill's file comes with its folder's name ("pdf-tools/SKILL.md").
std::string document_label(const std::string& path);

}  // namespace penwick
