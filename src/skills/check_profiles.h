#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace penwick {

// Whose rules a skill is checked against: Claude Code, which reads skills from the skills folders;
// the open Agent Skills standard; or an upload to Claude's apps and API.
enum class CheckProfile { claude_code, agent_skills, claude_apps };

inline constexpr std::array kCheckProfiles = {CheckProfile::claude_code, CheckProfile::agent_skills,
                                              CheckProfile::claude_apps};

// "claude-code", "agent-skills", "claude-apps": how the profile is stored and sent.
std::string_view profile_id(CheckProfile profile);

// "Claude Code", "Agent Skills standard", "Claude apps and API": how it is shown.
std::string_view profile_name(CheckProfile profile);

std::optional<CheckProfile> profile_from_id(std::string_view id);

enum class Severity { error, warning };

// A set of profiles, as bits.
using Profiles = unsigned;
inline constexpr Profiles kClaudeCode = 1u << static_cast<unsigned>(CheckProfile::claude_code);
inline constexpr Profiles kAgentSkills = 1u << static_cast<unsigned>(CheckProfile::agent_skills);
inline constexpr Profiles kClaudeApps = 1u << static_cast<unsigned>(CheckProfile::claude_apps);
inline constexpr Profiles kEveryProfile = kClaudeCode | kAgentSkills | kClaudeApps;

constexpr bool has_profile(Profiles profiles, CheckProfile profile) {
  return (profiles & (1u << static_cast<unsigned>(profile))) != 0;
}

// What a key's value must be.
enum class ValueType {
  text,          // a scalar
  boolean,       // true or false, written bare
  text_or_list,  // a scalar, or a list of scalars
  mapping,       // keys with values (or nothing)
};

// A frontmatter key, the profiles that read it, its value's type and what it is for, in one line
// shown to a person adding it. A new key is one row.
struct KeyRule {
  std::string_view key;
  Profiles profiles;
  ValueType type;
  std::string_view about;
  std::span<const std::string_view> known_values = {};  // when not empty, the only values it takes
  std::span<const std::string_view> suggested = {};     // values offered to a person, others allowed
};

// "text", "boolean", "text-or-list", "mapping": how a type is sent to the pages.
std::string_view value_type_id(ValueType type);

// Every key any profile reads, in the order they are listed to a person.
std::span<const KeyRule> key_rules();

// The row of a key that the profile reads, or null.
const KeyRule* key_rule(std::string_view key, CheckProfile profile);

// The profile's keys, joined by ", ".
std::string profile_keys(CheckProfile profile);

// How a problem weighs in each profile (in CheckProfile's order); nothing where the profile has no
// such rule.
struct ProblemRule {
  std::string_view code;
  std::array<std::optional<Severity>, 3> severity;
};

// The rule of a problem code; every code the checker gives has one.
const ProblemRule& problem_rule(std::string_view code);

// The severity of the problem in the profile, or nothing where the profile does not check it.
std::optional<Severity> severity_in(std::string_view code, CheckProfile profile);

}  // namespace penwick
