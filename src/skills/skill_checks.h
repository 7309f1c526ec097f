#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace penwick {

enum class Severity { error, warning };

// One thing that Claude, or an upload of the skill, would refuse or stumble over.
struct SkillProblem {
  std::string code;  // short and stable: "name-format", "link-missing", …
  Severity severity = Severity::error;
  std::string message;
  int line = 0;       // 1-based line in the file; 0 when no single line is to blame
  std::string field;  // the frontmatter key concerned, or empty

  bool operator==(const SkillProblem&) const = default;
};

// The limits that the consumers of skills apply.
inline constexpr std::size_t kSkillNameMaxChars = 64;
inline constexpr std::size_t kSkillDescriptionMaxChars = 1024;
inline constexpr std::size_t kSkillListingMaxChars = 1536;
inline constexpr std::size_t kSkillBodyMaxLines = 500;

// Checks the text of a SKILL.md that lives in `folder` (links in the body are looked up there).
// The text is UTF-8; a leading byte order mark is allowed.
std::vector<SkillProblem> check_skill_text(std::string_view text, const std::filesystem::path& folder);

// Reads the file at `skill_md` and checks it in its own folder.
Result<std::vector<SkillProblem>> check_skill_file(const std::filesystem::path& skill_md);

// {"code","severity","message","line","field"} for each problem, in order.
Json to_json(const std::vector<SkillProblem>& problems);

}  // namespace penwick
