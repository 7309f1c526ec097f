/*
 * Checks check_skill_text and name_rule_problems against expected problem codes in each check
 * profile. One suite loads the reference validator's cases from a corpus JSON and requires the
 * same valid-or-refused verdict, and a second maps each refusal to the code that must appear. A
 * table of pitfalls gives, for each input, the exact ordered codes under each of three profiles. A
 * last table checks the name rules alone, using codes without severities. codes() renders each
 * problem as its code plus "!" for an error or "?" otherwise, so one vector comparison checks
 * codes, severities and order at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "platform/path.h"
#include "skills/skill_checks.h"
#include "skills/skill_names.h"
#include "test_support.h"

namespace penwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> codes(const std::vector<SkillProblem>& problems) {
  std::vector<std::string> out;
  for (const SkillProblem& problem : problems) {
    // For example an unknown key gives "unknown-key!" where it is an error and "unknown-key?"
    // where it is only a warning.
    out.push_back(problem.code + (problem.severity == Severity::error ? "!" : "?"));
  }
  return out;
}

bool has_error(const std::vector<SkillProblem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const SkillProblem& problem) { return problem.severity == Severity::error; });
}

// The open standard's reference validator's own cases, each against the "Agent Skills standard"
// profile: a case the validator finds valid gives no error here, and one it refuses gives one.
// Deliberate differences: none. The validator reads a lower-case "skill.md" too, and so does this
// check, which judges the text whatever the file is called; the catalogue still reads SKILL.md only.
struct ValidatorCase {
  std::string test;
  std::string folder;
  std::string content;
  std::string verdict;
};

void PrintTo(const ValidatorCase& c, std::ostream* out) { *out << c.test; }

std::vector<ValidatorCase> validator_cases() {
  const fs::path file = fs::path(PENWICK_CORPUS_DIR) / "agent-skills-validator-cases.json";
  // The file must hold a "cases" array whose items each have test, folder, content and verdict
  // strings; a missing field makes get throw while the suite is being built.
  const Json cases = Json::parse(testing::read_bytes(file))["cases"];
  std::vector<ValidatorCase> out;
  for (const Json& c : cases) {
    out.push_back({c["test"].get<std::string>(), c["folder"].get<std::string>(), c["content"].get<std::string>(),
                   c["verdict"].get<std::string>()});
  }
  return out;
}

class agent_skills_validator : public ::testing::TestWithParam<ValidatorCase> {};

TEST_P(agent_skills_validator, gives_the_same_verdict) {
  const ValidatorCase& c = GetParam();
  TempDir dir;
  const std::vector<SkillProblem> problems =
      check_skill_text(c.content, dir / platform::native_path(c.folder), CheckProfile::agent_skills);
  if (c.verdict == "valid") {
    // A valid case needs only the absence of errors; warnings are allowed.
    EXPECT_FALSE(has_error(problems)) << ::testing::PrintToString(codes(problems));
  } else {
    EXPECT_TRUE(has_error(problems)) << c.verdict;
  }
}

INSTANTIATE_TEST_SUITE_P(cases, agent_skills_validator, ::testing::ValuesIn(validator_cases()),
                         [](const ::testing::TestParamInfo<ValidatorCase>& info) { return info.param.test; });

// Pinning the count to 29 makes a case dropped from the corpus fail here instead of silently
// shrinking the suite.
TEST(agent_skills_validator, has_all_its_cases) { EXPECT_EQ(validator_cases().size(), 29u); }

// What the validator's refusals are about, in this check's codes.
TEST(agent_skills_validator, refuses_for_the_same_reasons) {
  // Each refusal verdict in the corpus is mapped to the code that must appear among the problems;
  // other codes may appear beside it.
  const std::map<std::string, std::string> reason = {
      {"error: lowercase", "name-format"},          {"error: exceeds 64", "name-too-long"},
      {"error: hyphen at start/end", "name-format"}, {"error: consecutive hyphens", "name-format"},
      {"error: invalid characters", "name-format"}, {"error: must match folder", "name-folder-mismatch"},
      {"error: unexpected fields", "unknown-key"},   {"error: description > 1024", "description-too-long"},
      {"error: compatibility > 500", "compatibility-too-long"},
      {"error: no frontmatter", "frontmatter-missing"},
      {"error: not closed", "frontmatter-unclosed"}, {"error: invalid YAML", "frontmatter-invalid"},
      {"error: not a mapping", "frontmatter-not-mapping"},
      {"error: missing name", "name-missing"},       {"error: missing description", "description-missing"},
  };
  TempDir dir;
  for (const ValidatorCase& c : validator_cases()) {
    if (c.verdict == "valid") continue;
    // A verdict missing from the map stops the test, so a new kind of refusal in the corpus has to
    // be mapped before it can pass.
    ASSERT_TRUE(reason.contains(c.verdict)) << c.verdict;
    const std::vector<SkillProblem> problems =
        check_skill_text(c.content, dir / platform::native_path(c.folder), CheckProfile::agent_skills);
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                            [&](const SkillProblem& p) { return p.code == reason.at(c.verdict); }))
        << c.test << ": " << ::testing::PrintToString(codes(problems));
  }
}

// Real-world pitfalls, judged by each profile: "!" an error, "?" a warning.
struct Pitfall {
  const char* label;
  std::string text;
  // Expected codes with their "!" or "?" suffix, in the order the check reports them; an empty
  // list means no problems at all.
  std::vector<std::string> claude_code;
  std::vector<std::string> agent_skills;
  std::vector<std::string> claude_apps;
};

void PrintTo(const Pitfall& c, std::ostream* out) { *out << c.label; }

std::string skill(const std::string& keys, const std::string& body = "Body\n") {
  // The name pdf-tools matches the folder the pitfall test passes, so no mismatch appears unless a
  // case writes its own name.
  return "---\nname: pdf-tools\n" + keys + "---\n" + body;
}

class skill_pitfalls : public ::testing::TestWithParam<Pitfall> {};

TEST_P(skill_pitfalls, weigh_as_each_profile_says) {
  const Pitfall& c = GetParam();
  TempDir dir;
  const fs::path folder = dir / "pdf-tools";
  EXPECT_EQ(codes(check_skill_text(c.text, folder, CheckProfile::claude_code)), c.claude_code) << "Claude Code";
  EXPECT_EQ(codes(check_skill_text(c.text, folder, CheckProfile::agent_skills)), c.agent_skills) << "standard";
  EXPECT_EQ(codes(check_skill_text(c.text, folder, CheckProfile::claude_apps)), c.claude_apps) << "apps";
}

const std::string kDescription = "description: Fills in PDF forms.\n";

// Length cases sit on both sides of each bound: a 1024-character description passes and 1025 does
// not, and 1000 + 537 = 1537 characters of description and when_to_use exceed 1536 where 1000 +
// 536 does not, though only one profile reads when_to_use at all.
INSTANTIATE_TEST_SUITE_P(
    cases, skill_pitfalls,
    ::testing::Values(
        Pitfall{"unquoted_colon", skill("description: Use when: the user needs X\n"), {"frontmatter-invalid!"},
                {"frontmatter-invalid!"}, {"frontmatter-invalid!"}},
        Pitfall{"tab_indentation", skill(kDescription + "metadata:\n\tversion: 1\n"), {"frontmatter-invalid!"},
                {"frontmatter-invalid!"}, {"frontmatter-invalid!"}},
        Pitfall{"tab_after_the_colon_is_fine", skill("description:\tFills in PDF forms.\n"), {}, {}, {}},
        Pitfall{"byte_order_mark", "\xEF\xBB\xBF" + skill(kDescription), {"file-bom?"}, {"file-bom!"}, {"file-bom?"}},
        Pitfall{"crlf", "---\r\nname: pdf-tools\r\ndescription: Fills in PDF forms.\r\n---\r\nBody\r\n", {}, {}, {}},
        Pitfall{"fence_inside_a_block_value", skill("description: |\n  Fills in forms.\n  ---\n  Not a fence.\n"), {},
                {}, {}},
        Pitfall{"unindented_fence_ends_the_block", skill("description: |\n  Fills in forms.\n---\n  more\n"), {}, {},
                {}},
        Pitfall{"duplicate_keys", skill(kDescription + kDescription), {"frontmatter-duplicate-key!"},
                {"frontmatter-duplicate-key!"}, {"frontmatter-duplicate-key!"}},
        Pitfall{"empty_name", "---\nname: \"\"\n" + kDescription + "---\n", {"name-empty?"}, {"name-empty!"},
                {"name-empty!"}},
        Pitfall{"no_name", "---\n" + kDescription + "---\n", {}, {"name-missing!"}, {"name-missing!"}},
        Pitfall{"description_of_1024", skill("description: " + std::string(1024, 'x') + "\n"), {}, {}, {}},
        Pitfall{"description_of_1025", skill("description: " + std::string(1025, 'x') + "\n"),
                {"description-too-long?"}, {"description-too-long!"}, {"description-too-long!"}},
        Pitfall{"description_and_when_to_use_over_1536",
                skill("description: " + std::string(1000, 'x') + "\nwhen_to_use: " + std::string(537, 'y') + "\n"),
                {"listing-too-long?"}, {"unknown-key!"}, {"unknown-key!"}},
        Pitfall{"description_and_when_to_use_at_1536",
                skill("description: " + std::string(1000, 'x') + "\nwhen_to_use: " + std::string(536, 'y') + "\n"), {},
                {"unknown-key!"}, {"unknown-key!"}},
        Pitfall{"flow_style_lists", skill(kDescription + "allowed-tools: [Read, Write]\n"), {}, {}, {}},
        Pitfall{"block_style_lists", skill(kDescription + "allowed-tools:\n  - Read\n  - Bash(git:*)\n"), {}, {}, {}},
        Pitfall{"markup_in_the_description", skill("description: Makes <b>bold</b> text.\n"), {}, {},
                {"description-angle-brackets!"}},
        Pitfall{"the_reserved_word_of_uploads", "---\nname: claude-api\n" + kDescription + "---\n",
                {"name-folder-mismatch?"}, {"name-folder-mismatch!"}, {"name-reserved!", "name-folder-mismatch?"}},
        Pitfall{"compatibility_of_501", skill(kDescription + "compatibility: " + std::string(501, 'c') + "\n"), {},
                {"compatibility-too-long!"}, {"compatibility-too-long!"}},
        Pitfall{"keys_of_claude_code", skill(kDescription + "user-invocable: false\ncontext: fork\n"), {},
                {"unknown-key!", "unknown-key!"}, {"unknown-key!", "unknown-key!"}},
        Pitfall{"a_key_of_nobody", skill(kDescription + "version: 2\n"), {"unknown-key?"}, {"unknown-key!"},
                {"unknown-key!"}},
        Pitfall{"unicode_lower_case_name", "---\nname: \u043c\u043e\u0439-\u043d\u0430\u0432\u044b\u043a\n" +
                                               kDescription + "---\n",
                {"name-format!", "name-folder-mismatch?"}, {"name-folder-mismatch!"},
                {"name-format!", "name-folder-mismatch?"}}),
    [](const ::testing::TestParamInfo<Pitfall>& info) { return std::string(info.param.label); });

// The name rules alone: which profile takes which name, with the folder of the same name.
struct NameCase {
  const char* label;
  std::string name;
  std::string folder;
  std::vector<std::string> claude_code;
  std::vector<std::string> agent_skills;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// name_rule_problems gives codes without severities, so only the codes are compared.
std::vector<std::string> name_codes(const std::string& name, const std::string& folder, CheckProfile profile) {
  std::vector<std::string> out;
  for (const NameProblem& problem : name_rule_problems(name, folder, profile)) out.push_back(problem.code);
  return out;
}

class skill_name_rules : public ::testing::TestWithParam<NameCase> {};

TEST_P(skill_name_rules, differ_between_claude_code_and_the_standard) {
  const NameCase& c = GetParam();
  EXPECT_EQ(name_codes(c.name, c.folder, CheckProfile::claude_code), c.claude_code);
  EXPECT_EQ(name_codes(c.name, c.folder, CheckProfile::agent_skills), c.agent_skills);
}

// In 64_characters_after_nfkc, 63 letters plus a precomposed accented letter take 65 bytes but 64
// characters, so the standard accepts the length while the other profile objects only to the
// non-ASCII letter; no_folder_to_compare passes an empty folder, which skips the mismatch rule.
INSTANTIATE_TEST_SUITE_P(
    cases, skill_name_rules,
    ::testing::Values(
        NameCase{"ascii", "pdf-tools-2", "pdf-tools-2", {}, {}},
        NameCase{"cyrillic_lower", "\u043d\u0430\u0432\u044b\u043a", "\u043d\u0430\u0432\u044b\u043a",
                 {"name-format"}, {}},
        NameCase{"cyrillic_upper", "\u041d\u0410\u0412\u042b\u041a", "\u041d\u0410\u0412\u042b\u041a",
                 {"name-format"}, {"name-format"}},
        NameCase{"han", "\u6280\u80fd", "\u6280\u80fd", {"name-format"}, {}},
        NameCase{"decomposed_against_composed_folder", "cafe\u0301", "caf\u00e9", {"name-format", "name-folder-mismatch"},
                 {}},
        NameCase{"fullwidth_letters_fold_under_nfkc", "\uFF41\uFF42", "ab", {"name-format", "name-folder-mismatch"},
                 {}},
        NameCase{"spaces_around_are_trimmed_by_the_standard", " pdf ", "pdf", {"name-format", "name-folder-mismatch"},
                 {}},
        NameCase{"a_mark_alone_is_no_letter", "a\u0301\u0301", "a\u0301\u0301", {"name-format"}, {"name-format"}},
        NameCase{"underscore", "pdf_tools", "pdf_tools", {"name-format"}, {"name-format"}},
        NameCase{"64_characters_after_nfkc", std::string(63, 'a') + "\u00e9", std::string(63, 'a') + "\u00e9",
                 {"name-format"}, {}},
        NameCase{"65_characters", std::string(65, 'a'), std::string(65, 'a'), {"name-too-long"}, {"name-too-long"}},
        NameCase{"letter_case_differs_from_the_folder", "pdf", "PDF", {"name-folder-mismatch"},
                 {"name-folder-mismatch"}},
        NameCase{"no_folder_to_compare", "pdf", "", {}, {}}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace penwick
