/*
 * Holds the constant tables that drive skill checking: frontmatter key rules tagged with the
 * profiles that read them, and problem codes with a severity for each profile. Ids and display
 * names are found by indexing arrays with the enum's value, so those arrays must follow
 * CheckProfile's order. Every lookup is a linear scan over a constexpr table. key_rule and
 * profile_keys filter by the profiles bitmask, and problem_rule falls back to a shared row that
 * weighs as an error in every profile.
 */
#include "skills/check_profiles.h"

#include <algorithm>

namespace penwick {
namespace {

// These arrays are placed in KeyRule rows by position. kContextValues and kEffortValues fill
// known_values, the only values their keys take. kModelSuggestions fills suggested, so the model
// key accepts other names too.
constexpr std::string_view kContextValues[] = {"fork"};
constexpr std::string_view kEffortValues[] = {"low", "medium", "high", "max"};
constexpr std::string_view kModelSuggestions[] = {"inherit", "sonnet", "opus", "haiku"};

// The open standard's six keys, then those Claude Code reads besides.
constexpr KeyRule kKeyRules[] = {
    {"name", kEveryProfile, ValueType::text,
     "The skill's name: lower-case letters, digits and hyphens, the same as its folder's name."},
    {"description", kEveryProfile, ValueType::text,
     "What the skill does and when to use it; Claude reads it to decide when to load the skill."},
    {"license", kEveryProfile, ValueType::text, "The licence the skill is shared under, by name or by a file beside it."},
    {"compatibility", kEveryProfile, ValueType::text,
     "What the skill needs where it runs: a product, system packages, network access."},
    {"metadata", kEveryProfile, ValueType::mapping, "Further keys and values for tools and people, such as author or version."},
    {"allowed-tools", kEveryProfile, ValueType::text_or_list, "Tools Claude may use without asking while the skill is active."},
    {"when_to_use", kClaudeCode, ValueType::text, "More on when Claude should use the skill, listed with the description."},
    {"argument-hint", kClaudeCode, ValueType::text, "The arguments the skill expects, shown when it is called with /name."},
    {"arguments", kClaudeCode, ValueType::text_or_list, "Names of the arguments the skill takes when it is called."},
    {"disable-model-invocation", kClaudeCode, ValueType::boolean,
     "When true, only a person starts the skill with /name; Claude does not load it by itself."},
    {"user-invocable", kClaudeCode, ValueType::boolean,
     "When false, the skill is left out of the / menu; Claude may still load it."},
    {"disallowed-tools", kClaudeCode, ValueType::text_or_list, "Tools Claude may not use while the skill is active."},
    {"model", kClaudeCode, ValueType::text, "The model that carries out the skill, instead of the session's.", {},
     kModelSuggestions},
    {"effort", kClaudeCode, ValueType::text, "How much the model thinks while it carries out the skill.", kEffortValues},
    {"context", kClaudeCode, ValueType::text, "fork runs the skill in a sub-agent of its own, apart from the conversation.",
     kContextValues},
    {"agent", kClaudeCode, ValueType::text, "The kind of sub-agent that runs the skill when its context is fork."},
    {"hooks", kClaudeCode, ValueType::mapping, "Commands run on events while the skill is active."},
    {"paths", kClaudeCode, ValueType::text_or_list, "File patterns: the skill is offered only for files that match."},
    {"shell", kClaudeCode, ValueType::text, "The shell that runs the skill's commands."},
};

// By CheckProfile, in its order.
constexpr std::string_view kProfileIds[] = {"claude-code", "agent-skills", "claude-apps"};
// profile_name indexes this array by the enum's value, so a new profile needs its name at the same
// position here as its id in kProfileIds.
constexpr std::string_view kProfileNames[] = {"Claude Code", "Agent Skills standard", "Claude apps and API"};

// Short names that keep the rows of kProblemRules readable; none marks a profile that has no such
// rule.
constexpr auto E = Severity::error;
constexpr auto W = Severity::warning;
constexpr std::optional<Severity> none = std::nullopt;

// Code, then its weight in Claude Code, the Agent Skills standard and Claude's apps and API.
constexpr ProblemRule kProblemRules[] = {
    {"file-bom", {W, E, W}},
    {"frontmatter-missing", {E, E, E}},
    {"frontmatter-unclosed", {E, E, E}},
    {"frontmatter-invalid", {E, E, E}},
    {"frontmatter-not-mapping", {E, E, E}},
    {"frontmatter-duplicate-key", {E, E, E}},
    {"unknown-key", {W, E, E}},
    {"value-type", {E, E, E}},
    {"value-unknown", {W, none, none}},
    {"name-missing", {none, E, E}},
    {"name-empty", {W, E, E}},
    {"name-not-text", {E, E, E}},
    {"name-too-long", {E, E, E}},
    {"name-format", {E, E, E}},
    {"name-reserved", {none, none, E}},
    {"name-folder-mismatch", {W, E, W}},
    {"description-missing", {W, E, E}},
    {"description-empty", {W, E, E}},
    {"description-not-text", {E, E, E}},
    {"description-too-long", {W, E, E}},
    {"description-angle-brackets", {none, none, E}},
    {"listing-too-long", {W, none, none}},
    {"compatibility-too-long", {none, E, E}},
    {"body-too-long", {W, W, W}},
    {"link-missing", {W, W, W}},
    {"link-outside", {W, W, W}},
};

}  // namespace

// The cast maps the three profiles to 0, 1 and 2; for example, agent_skills reads element 1 of
// kProfileIds.
std::string_view profile_id(CheckProfile profile) { return kProfileIds[static_cast<std::size_t>(profile)]; }

std::string_view profile_name(CheckProfile profile) { return kProfileNames[static_cast<std::size_t>(profile)]; }

// Undoes profile_id by trying each profile in kCheckProfiles. An id that matches none, including a
// display name such as the one profile_name gives, returns nothing.
std::optional<CheckProfile> profile_from_id(std::string_view id) {
  for (CheckProfile profile : kCheckProfiles) {
    if (profile_id(profile) == id) return profile;
  }
  return std::nullopt;
}

std::span<const KeyRule> key_rules() { return kKeyRules; }

// Every enumerator has a case, so the return after the switch is reached only for a value outside
// the enum, which is sent as text.
std::string_view value_type_id(ValueType type) {
  switch (type) {
    case ValueType::text: return "text";
    case ValueType::boolean: return "boolean";
    case ValueType::text_or_list: return "text-or-list";
    case ValueType::mapping: return "mapping";
  }
  return "text";
}

// Returns the first row whose key matches and whose bitmask includes the profile. For example,
// "hooks" is tagged only with kClaudeCode, so under agent_skills this returns null.
const KeyRule* key_rule(std::string_view key, CheckProfile profile) {
  for (const KeyRule& rule : kKeyRules) {
    if (rule.key == key && has_profile(rule.profiles, profile)) return &rule;
  }
  return nullptr;
}

// The walk follows kKeyRules in order, so the list keeps the table's order. Under agent_skills
// only the six rows tagged kEveryProfile qualify, giving "name, description, license,
// compatibility, metadata, allowed-tools".
std::string profile_keys(CheckProfile profile) {
  std::string keys;
  for (const KeyRule& rule : kKeyRules) {
    if (!has_profile(rule.profiles, profile)) continue;
    // The separator goes only between keys, so there is none before the first key or after the
    // last.
    if (!keys.empty()) keys += ", ";
    keys += rule.key;
  }
  return keys;
}

// Searches by exact code. The returned reference points into the static table or to the static
// fallback row, so it stays valid for the whole run.
const ProblemRule& problem_rule(std::string_view code) {
  const auto* found = std::find_if(std::begin(kProblemRules), std::end(kProblemRules),
                                   [&](const ProblemRule& rule) { return rule.code == code; });
  // A code without a row is a fault of the checker itself; it weighs as an error everywhere.
  static constexpr ProblemRule unknown{"", {E, E, E}};
  return found == std::end(kProblemRules) ? unknown : *found;
}

// Example: the row for "value-unknown" is {W, none, none}, so it is a warning under claude_code
// and nothing under the other two profiles. A code with no row is an error in each profile.
std::optional<Severity> severity_in(std::string_view code, CheckProfile profile) {
  return problem_rule(code).severity[static_cast<std::size_t>(profile)];
}

}  // namespace penwick
