#include "skills/check_profiles.h"

#include <algorithm>

namespace penwick {
namespace {

constexpr std::string_view kContextValues[] = {"fork"};
constexpr std::string_view kEffortValues[] = {"low", "medium", "high", "max"};

// The open standard's six keys, then those Claude Code reads besides.
constexpr KeyRule kKeyRules[] = {
    {"name", kEveryProfile, ValueType::text},
    {"description", kEveryProfile, ValueType::text},
    {"license", kEveryProfile, ValueType::text},
    {"compatibility", kEveryProfile, ValueType::text},
    {"metadata", kEveryProfile, ValueType::mapping},
    {"allowed-tools", kEveryProfile, ValueType::text_or_list},
    {"when_to_use", kClaudeCode, ValueType::text},
    {"argument-hint", kClaudeCode, ValueType::text},
    {"arguments", kClaudeCode, ValueType::text_or_list},
    {"disable-model-invocation", kClaudeCode, ValueType::boolean},
    {"user-invocable", kClaudeCode, ValueType::boolean},
    {"disallowed-tools", kClaudeCode, ValueType::text_or_list},
    {"model", kClaudeCode, ValueType::text},
    {"effort", kClaudeCode, ValueType::text, kEffortValues},
    {"context", kClaudeCode, ValueType::text, kContextValues},
    {"agent", kClaudeCode, ValueType::text},
    {"hooks", kClaudeCode, ValueType::mapping},
    {"paths", kClaudeCode, ValueType::text_or_list},
    {"shell", kClaudeCode, ValueType::text},
};

// By CheckProfile, in its order.
constexpr std::string_view kProfileIds[] = {"claude-code", "agent-skills", "claude-apps"};
constexpr std::string_view kProfileNames[] = {"Claude Code", "Agent Skills standard", "Claude apps and API"};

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

std::string_view profile_id(CheckProfile profile) { return kProfileIds[static_cast<std::size_t>(profile)]; }

std::string_view profile_name(CheckProfile profile) { return kProfileNames[static_cast<std::size_t>(profile)]; }

std::optional<CheckProfile> profile_from_id(std::string_view id) {
  for (CheckProfile profile : kCheckProfiles) {
    if (profile_id(profile) == id) return profile;
  }
  return std::nullopt;
}

std::span<const KeyRule> key_rules() { return kKeyRules; }

const KeyRule* key_rule(std::string_view key, CheckProfile profile) {
  for (const KeyRule& rule : kKeyRules) {
    if (rule.key == key && has_profile(rule.profiles, profile)) return &rule;
  }
  return nullptr;
}

std::string profile_keys(CheckProfile profile) {
  std::string keys;
  for (const KeyRule& rule : kKeyRules) {
    if (!has_profile(rule.profiles, profile)) continue;
    if (!keys.empty()) keys += ", ";
    keys += rule.key;
  }
  return keys;
}

const ProblemRule& problem_rule(std::string_view code) {
  const auto* found = std::find_if(std::begin(kProblemRules), std::end(kProblemRules),
                                   [&](const ProblemRule& rule) { return rule.code == code; });
  // A code without a row is a fault of the checker itself; it weighs as an error everywhere.
  static constexpr ProblemRule unknown{"", {E, E, E}};
  return found == std::end(kProblemRules) ? unknown : *found;
}

std::optional<Severity> severity_in(std::string_view code, CheckProfile profile) {
  return problem_rule(code).severity[static_cast<std::size_t>(profile)];
}

}  // namespace penwick
