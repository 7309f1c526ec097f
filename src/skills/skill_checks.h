#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "skills/check_profiles.h"
#include "skills/skill_fixes.h"

namespace penwick {

// One thing that Claude Code, the standard's tools or an upload would refuse or stumble over.
struct SkillProblem {
  std::string code;  // short and stable: "name-format", "link-missing", …
  Severity severity = Severity::error;
  std::string message;
  int line = 0;       // 1-based line in the file; 0 when no single line is to blame
  int column = 0;     // 1-based column in characters; 0 when the whole line is meant
  std::string field;  // the frontmatter key concerned, or empty
  std::optional<SkillFix> fix;

  bool operator==(const SkillProblem&) const = default;
};

// The limits that the consumers of skills apply.
inline constexpr std::size_t kSkillNameMaxChars = 64;
inline constexpr std::size_t kSkillDescriptionMaxChars = 1024;
inline constexpr std::size_t kSkillCompatibilityMaxChars = 500;
// Claude Code cuts a skill's description and when_to_use, together, at this many characters in the
// list of skills it shows the model.
inline constexpr std::size_t kSkillListingMaxChars = 1536;
inline constexpr std::size_t kSkillBodyMaxLines = 500;

// What a skill costs in Claude Code's list of skills: its description and when_to_use.
struct ListingLength {
  std::size_t chars = 0;  // description and when_to_use together, in characters
  std::size_t limit = kSkillListingMaxChars;
};

// The result of checking a skill's text.
struct SkillCheck {
  std::vector<SkillProblem> problems;
  ListingLength listing;
};

// Checks the text of a SKILL.md that lives in `folder` (links in the body are looked up there)
// against the profile's rules. The text is UTF-8; a leading byte order mark is allowed. Linear in
// the text's length, and no input deepens the stack beyond a fixed bound.
SkillCheck run_skill_checks(std::string_view text, const std::filesystem::path& folder,
                            CheckProfile profile = CheckProfile::claude_code);

// The problems alone.
std::vector<SkillProblem> check_skill_text(std::string_view text, const std::filesystem::path& folder,
                                           CheckProfile profile = CheckProfile::claude_code);

// Reads the file at `skill_md` and checks it in its own folder.
Result<std::vector<SkillProblem>> check_skill_file(const std::filesystem::path& skill_md,
                                                   CheckProfile profile = CheckProfile::claude_code);

// {"code","severity","message","line","column","field","fix"} for each problem, in order.
Json to_json(const std::vector<SkillProblem>& problems);

}  // namespace penwick
