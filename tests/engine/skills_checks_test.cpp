/*
 * Tests the skill checker from several sides. Inline SKILL.md texts go through check_skill_text
 * with a folder named pdf-tools, and single lines go through link_targets and starts_with_scheme.
 * Very long inputs, problem messages and the JSON form are checked too, as are the commands driven
 * through CommandRig. Expected problems are compared as "code@line" strings built by codes(), so
 * both the set of problems and their order are asserted. Command tests use IsolatedHome so that
 * saved settings land in a private home and not the user's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/theme.h"
#include "skills/check_profile_setting.h"
#include "skills/skill_checks.h"
#include "skills/skill_links.h"
#include "test_support.h"

namespace penwick {
namespace {

using testing::CommandRig;
using testing::IsolatedHome;
using testing::TempDir;
namespace fs = std::filesystem;

// "code@line" for each problem, in the order found; line 0 is left out.
std::vector<std::string> codes(const std::vector<SkillProblem>& problems) {
  std::vector<std::string> out;
  for (const SkillProblem& problem : problems) {
    out.push_back(problem.line > 0 ? problem.code + "@" + std::to_string(problem.line) : problem.code);
  }
  return out;
}

// One parameterised case: title is printed when the case fails, text is the SKILL.md contents, and
// expected is the exact ordered list from codes().
struct RuleCase {
  const char* title;
  std::string text;
  std::vector<std::string> expected;
  std::map<std::string, std::string> files = {};  // created beside SKILL.md
};

// The name equals the folder name the tests use, pdf-tools, and a description is present, so this
// text gives no problems under the default profile.
const std::string kClean = "---\nname: pdf-tools\ndescription: Fills in PDF forms.\n---\n\n# PDF tools\n";

std::string with_name(const std::string& name) {
  return "---\nname: " + name + "\ndescription: Does things.\n---\nBody\n";
}

std::string with_description(const std::string& description) {
  return "---\nname: pdf-tools\ndescription: " + description + "\n---\nBody\n";
}

std::string with_keys(const std::string& keys) {
  return "---\nname: pdf-tools\ndescription: Fills in PDF forms.\n" + keys + "---\nBody\n";
}

std::string with_body(const std::string& body) {
  return "---\nname: pdf-tools\ndescription: Fills in PDF forms.\n---\n" + body;
}

std::string lines(int n) {
  std::string body;
  for (int i = 1; i <= n; ++i) body += "line " + std::to_string(i) + "\n";
  return body;
}

// The rules as Claude Code applies them (the default profile).
class SkillRules : public ::testing::TestWithParam<RuleCase> {};

// Each case gets a fresh temp folder, so files written by one case never satisfy links in another.
TEST_P(SkillRules, give_exactly_the_expected_problems) {
  const RuleCase& rule = GetParam();
  TempDir dir;
  // The skill sits in a folder named pdf-tools so that a name of pdf-tools matches its folder.
  const auto skill = dir.write("pdf-tools/SKILL.md", rule.text);
  // Side files are placed under the skill's folder because relative link targets resolve against
  // that folder.
  for (const auto& [relative, contents] : rule.files) dir.write(fs::path("pdf-tools") / relative, contents);
  // The text is passed in directly; the disk is read only for link targets under the skill's
  // parent folder. No profile is given, so the default one applies.
  EXPECT_EQ(codes(check_skill_text(rule.text, skill.parent_path())), rule.expected) << rule.title;
}

INSTANTIATE_TEST_SUITE_P(
    cases, SkillRules,
    ::testing::Values(
        RuleCase{"clean", kClean, {}},
        RuleCase{"clean with CRLF", "---\r\nname: pdf-tools\r\ndescription: Fills in PDF forms.\r\n---\r\nBody\r\n", {}},
        RuleCase{"a byte order mark", "\xEF\xBB\xBF---\nname: pdf-tools\ndescription: d\n---\n", {"file-bom@1"}},
        RuleCase{"every key Claude Code reads",
                 with_keys("license: MIT\nallowed-tools: Read Grep\nmetadata:\n  version: '1'\ncompatibility: any\n"
                           "when_to_use: When asked.\nargument-hint: '[file]'\narguments: [file, format]\n"
                           "disable-model-invocation: false\nuser-invocable: true\ndisallowed-tools: [Bash]\n"
                           "model: sonnet\neffort: high\ncontext: fork\nagent: Explore\nhooks:\n  Stop: []\n"
                           "paths: ['src/**']\nshell: bash\n"),
                 {}},
        RuleCase{"no block", "# Just a heading\n", {"frontmatter-missing@1"}},
        RuleCase{"space before the fence", " ---\nname: pdf-tools\n---\n", {"frontmatter-missing@1"}},
        RuleCase{"never closed", "---\nname: pdf-tools\ndescription: d\n", {"frontmatter-unclosed@1"}},
        RuleCase{"bad YAML, with its line", "---\nname: pdf-tools\ndescription: [unclosed\n---\n",
                 {"frontmatter-invalid@3"}},
        RuleCase{"a colon in a plain value, other problems still found",
                 "---\nname: PDF\ndescription: Use when: always\nversion: 2\n---\n",
                 {"frontmatter-invalid@3", "unknown-key@4", "name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"not a mapping", "---\n- a\n- b\n---\n", {"frontmatter-not-mapping@2"}},
        RuleCase{"empty block: Claude Code takes the folder's name", "---\n---\nBody\n", {"description-missing@1"}},
        RuleCase{"repeated key", "---\nname: pdf-tools\nname: pdf-tools\ndescription: d\n---\n",
                 {"frontmatter-duplicate-key@3"}},
        RuleCase{"unknown keys warn", with_keys("version: 2\ntags: [a]\n"), {"unknown-key@4", "unknown-key@5"}},
        RuleCase{"a boolean in quotes", with_keys("disable-model-invocation: \"true\"\n"), {"value-type@4"}},
        RuleCase{"yes is no boolean to YAML 1.2", with_keys("user-invocable: yes\n"), {"value-type@4"}},
        RuleCase{"tools as keys with values", with_keys("allowed-tools:\n  Read: true\n"), {"value-type@5"}},
        RuleCase{"a list inside the tool list", with_keys("disallowed-tools: [Read, [Bash]]\n"), {"value-type@4"}},
        RuleCase{"hooks as text", with_keys("hooks: on\n"), {"value-type@4"}},
        RuleCase{"a model as a list", with_keys("model: [sonnet]\n"), {"value-type@4"}},
        RuleCase{"an unknown context and effort", with_keys("context: forked\neffort: extreme\n"),
                 {"value-unknown@4", "value-unknown@5"}},
        RuleCase{"keys left empty are not set", with_keys("user-invocable:\nhooks:\nmodel:\n"), {}},
        RuleCase{"name empty", "---\nname: ''\ndescription: d\n---\n", {"name-empty@2"}},
        RuleCase{"name a list", "---\nname: [a]\ndescription: d\n---\n", {"name-not-text@2"}},
        RuleCase{"upper case", with_name("PDF-tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"underscore", with_name("pdf_tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"leading hyphen", with_name("-pdf-tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"double hyphen", with_name("pdf--tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"a reserved word is Claude Code's to use", with_name("claude-pdf"), {"name-folder-mismatch@2"}},
        RuleCase{"65 characters", with_name(std::string(65, 'a')), {"name-too-long@2", "name-folder-mismatch@2"}},
        RuleCase{"other folder", with_name("pdf-helper"), {"name-folder-mismatch@2"}},
        RuleCase{"quoted name is the same name", "---\nname: \"pdf-tools\"\ndescription: d\n---\n", {}},
        RuleCase{"a comment after the name", "---\nname: pdf-tools # the folder's name\ndescription: d\n---\n", {}},
        RuleCase{"description missing", "---\nname: pdf-tools\n---\n", {"description-missing@1"}},
        RuleCase{"description blank", "---\nname: pdf-tools\ndescription: \"  \"\n---\n", {"description-empty@3"}},
        RuleCase{"markup is Claude Code's to read", with_description("Makes <b>bold</b> text"), {}},
        RuleCase{"1,024 characters pass", with_description(std::string(1024, 'x')), {}},
        RuleCase{"1,025 characters", with_description(std::string(1025, 'x')), {"description-too-long@3"}},
        RuleCase{"characters, not bytes",
                 with_description(std::string(1018, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), {}},
        RuleCase{"folded description joined before counting",
                 "---\nname: pdf-tools\ndescription: >\n  Fills in\n  PDF forms.\n---\n", {}},
        RuleCase{"description and when_to_use over 1,536",
                 with_description(std::string(1000, 'd') + "\nwhen_to_use: " + std::string(600, 'w')),
                 {"listing-too-long@3"}},
        RuleCase{"500 body lines pass", with_body(lines(500)), {}},
        RuleCase{"501 body lines", with_body(lines(501)), {"body-too-long@505"}},
        RuleCase{"links that resolve",
                 with_body("See [forms](references/forms.md) and `scripts/fill.py`.\n"
                           "[guide]: ./references/guide%20two.md\n"),
                 {},
                 {{"references/forms.md", "x"}, {"scripts/fill.py", "x"}, {"references/guide two.md", "x"}}},
        RuleCase{"links to nothing",
                 with_body("Intro\nSee [forms](references/forms.md#top).\nRun `python scripts/fill.py`.\n"),
                 {"link-missing@6", "link-missing@7"}},
        RuleCase{"links outside", with_body("[up](../other/SKILL.md) and [root](/etc/passwd)\n"),
                 {"link-outside@5", "link-outside@5"}},
        RuleCase{"web links, anchors and placeholders are not files",
                 with_body("[site](https://example.com) [top](#usage) [mail](mailto:a@b.c) "
                           "`scripts/<name>.py` `references/*.md`\n"),
                 {}},
        RuleCase{"fenced code is not checked", with_body("```bash\npython scripts/missing.py\n```\n"), {}},
        RuleCase{"a folder link with a slash", with_body("All in [refs](references/).\n"), {},
                 {{"references/a.md", "x"}}},
        RuleCase{"a body without a block is still checked", "Read [x](references/x.md).\n",
                 {"frontmatter-missing@1", "link-missing@1"}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "case_" + std::to_string(info.index); });

// Where a link's target is taken from, one line at a time.
struct LinkCase {
  // One line of Markdown as given to link_targets.
  const char* line;
  // The targets expected, in the order they appear on the line.
  std::vector<std::string> targets;
};

class skill_links : public ::testing::TestWithParam<LinkCase> {};

// Each case runs link_targets on the line alone and compares the ordered target list; the line
// itself is printed if the lists differ.
TEST_P(skill_links, are_found_as_markdown_reads_them) {
  EXPECT_EQ(link_targets(GetParam().line), GetParam().targets) << GetParam().line;
}

// The cases show the rules. A target may have a leading space, but a space inside it or before the
// closing parenthesis rejects it. A title must be quoted and closed. The text and the parenthesis
// must be on one line. Definitions may be indented up to three spaces, since four reject them, and
// need a non-empty label. Bare paths under references/, scripts/ or ./assets/ are found with
// trailing punctuation dropped, but only where the prefix begins a word. A target found both as a
// link and as a bare path is listed once.
INSTANTIATE_TEST_SUITE_P(
    cases, skill_links,
    ::testing::Values(LinkCase{"[a](x.md) and ![b](<y.png> \"title\") and [c](w.md 'it')", {"x.md", "y.png", "w.md"}},
                      LinkCase{"[a]( spaced.md)", {"spaced.md"}}, LinkCase{"[a](x y.md)", {}},
                      LinkCase{"[a](x.md )", {}}, LinkCase{"[a](<>)", {"<"}},
                      LinkCase{"no text](x.md)", {}}, LinkCase{"[a]\n(x.md)", {}},
                      LinkCase{"[a](x.md title)", {}}, LinkCase{"[a](x.md \"never closed", {}},
                      LinkCase{"   [ref]: <refs/a.md> \"t\"", {"refs/a.md"}}, LinkCase{"    [ref]: a.md", {}},
                      LinkCase{"[]: a.md", {}},
                      LinkCase{"see references/a.md, (scripts/b.py) and ./assets/c.png.", {"references/a.md",
                                                                                               "scripts/b.py",
                                                                                               "./assets/c.png"}},
                      LinkCase{"myreferences/a.md and references/", {"references/"}},
                      LinkCase{"[a](references/x.md) then references/x.md", {"references/x.md"}}));

// A scheme is a letter, then letters, digits, "+", "." or "-", then a colon; "C:" passes on that
// rule. An empty string, a leading digit or colon, a space, or no colon at all fails.
TEST(skill_starts_with_scheme, needs_a_letter_then_scheme_characters_then_a_colon) {
  for (const char* yes : {"https://x", "mailto:a", "a+b.c-d:x", "C:"}) EXPECT_TRUE(starts_with_scheme(yes)) << yes;
  for (const char* no : {"", ":x", "1a:x", "a b:x", "references/x.md", "a"}) EXPECT_FALSE(starts_with_scheme(no)) << no;
}

// The inputs that once overflowed the stack inside a backtracking pattern engine: each is checked
// to the end, and its links are all found.
struct LongInput {
  // Printed by PrintTo in place of the text, which may run to a million characters.
  const char* label;
  std::string text;
  // Only link-missing and link-outside are counted, so name or length problems that these inputs
  // also raise do not affect the test.
  std::size_t link_problems;  // link-missing and link-outside
};

// GoogleTest looks up PrintTo for a parameter type, so failure output shows only the label rather
// than the huge text.
void PrintTo(const LongInput& c, std::ostream* out) { *out << c.label; }

// Reserves the full size once, then appends piece times times; zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Puts the counter between before and after, starting at 0: numbered("k", ": v\n", 2) gives "k0:
// v\nk1: v\n". Each key is distinct, so the key cases raise no duplicate-key problems.
std::string numbered(std::string_view before, std::string_view after, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += std::string(before) + std::to_string(i) + std::string(after);
  return out;
}

class skill_checks_long_input : public ::testing::TestWithParam<LongInput> {};

// Passing means the checker finished on the input and found the expected number of link problems.
TEST_P(skill_checks_long_input, is_checked_to_the_end) {
  const LongInput& c = GetParam();
  TempDir dir;
  // The pdf-tools folder is never created, so every link target inside it is missing and counts as
  // link-missing.
  const std::vector<SkillProblem> problems = check_skill_text(c.text, dir / "pdf-tools");
  // count_if returns a signed count, hence the cast before comparing with the size_t field.
  const auto links = std::count_if(problems.begin(), problems.end(), [](const SkillProblem& problem) {
    return problem.code == "link-missing" || problem.code == "link-outside";
  });
  EXPECT_EQ(static_cast<std::size_t>(links), c.link_problems);
}

// Worked counts: references/x0.md to references/x9999.md are all distinct and missing, giving
// 10,000. Likewise " references/0" to " references/4999" give 5,000. The repeated "scripts/"
// prefixes form one unbroken token, so they give 1. The mixed line repeats the same three targets
// 1,200 times, and a target repeated on one line is listed once, so the count is 3. The
// frontmatter-only inputs have no body links and check only that parsing ends. Test names come
// from the labels.
INSTANTIATE_TEST_SUITE_P(
    cases, skill_checks_long_input,
    ::testing::Values(
        LongInput{"name_of_30000_letters", with_name(std::string(30000, 'a')), 0},
        LongInput{"name_of_30000_accented_letters", with_name(repeated("\xC3\xA9", 30000)), 0},
        LongInput{"link_text_then_50000_characters", with_body("[" + std::string(50000, 'a') + "](x.md)\n"), 1},
        LongInput{"open_brackets_before_one_link", with_body(std::string(50000, '[') + "](x.md)\n"), 1},
        LongInput{"link_openings_without_ends", with_body(repeated("](", 25000) + "\n"), 0},
        LongInput{"link_starts_without_ends", with_body(repeated("[a](b", 10000) + "\n"), 0},
        LongInput{"titles_never_closed", with_body(repeated("[a](b \"", 10000) + "\n"), 0},
        LongInput{"white_space_after_many_targets", with_body(repeated("[a](x", 10000) + std::string(50000, ' ') + "\n"),
                  0},
        LongInput{"ten_thousand_links", with_body(numbered("[a](references/x", ".md) ", 10000) + "\n"), 10000},
        LongInput{"a_definition_of_50000_characters", with_body("[a]: " + std::string(50000, 'x') + "\n"), 1},
        LongInput{"definition_openings", with_body(repeated("]:", 25000) + "\n"), 0},
        LongInput{"bare_paths", with_body(numbered(" references/", "", 5000) + "\n"), 5000},
        LongInput{"bare_path_prefixes", with_body(repeated("scripts/", 6250) + "\n"), 1},
        LongInput{"assets_without_separators", with_body(" assets/" + std::string(50000, 'x') + "\n"), 1},
        LongInput{"every_kind_on_one_line",
                  with_body(repeated("[x](references/a.md) ]: scripts/ assets/b ](", 1200) + "\n"), 3},
        LongInput{"a_value_of_a_million_brackets", "---\nname: a\ndescription: " + std::string(1000000, '[') + "\n---\n",
                  0},
        LongInput{"10000_keys", "---\n" + numbered("k", ": v\n", 10000) + "---\n", 0},
        LongInput{"100000_keys", "---\n" + numbered("k", ": v\n", 100000) + "---\n", 0},
        LongInput{"3000_broken_keys", "---\n" + numbered("k", ": a: b\n", 3000) + "---\n", 0},
        LongInput{"100000_broken_keys", "---\n" + numbered("k", ": a: b\n", 100000) + "---\n", 0}),
    [](const ::testing::TestParamInfo<LongInput>& info) { return std::string(info.param.label); });

TEST(skill_checks, messages_name_the_problem_and_what_it_costs) {
  TempDir dir;
  // The name is both reserved-looking and unlike the folder, and the description holds ": " inside
  // a plain value.
  const auto problems =
      check_skill_text("---\nname: claude-pdf\ndescription: Use when: the user needs X\n---\n", dir / "pdf-tools");
  // Only two problems appear: under the default profile the "claude-" prefix is not itself
  // reported, only the folder mismatch is.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].code, "frontmatter-invalid");
  EXPECT_EQ(problems[0].severity, Severity::error);
  EXPECT_EQ(problems[0].message,
            "Put the value in quotes: a colon followed by a space starts a new key. Claude Code will not read this "
            "skill's name and description.");
  // The line is that of the description, where the colon is.
  EXPECT_EQ(problems[0].line, 3);
  EXPECT_GT(problems[0].column, 0);
  EXPECT_EQ(problems[1].severity, Severity::warning);
  EXPECT_EQ(problems[1].field, "name");
  // "name: " is six characters, so the value starts at column 7; columns count from 1.
  EXPECT_EQ(problems[1].column, 7);
  EXPECT_EQ(problems[1].message,
            "The name \u201Cclaude-pdf\u201D differs from the folder's name \u201Cpdf-tools\u201D; Claude identifies "
            "the skill by its folder.");
  // The message for an unknown key lists the keys the default profile reads and points to metadata
  // as the place for others.
  const auto unknown = check_skill_text(with_keys("version: 2\n"), dir / "pdf-tools");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].message,
            "\u201Cversion\u201D is not a key that Claude Code reads (name, description, license, compatibility, "
            "metadata, allowed-tools, when_to_use, argument-hint, arguments, disable-model-invocation, "
            "user-invocable, disallowed-tools, model, effort, context, agent, hooks, paths, shell). Keep it under "
            "metadata instead.");
}

TEST(skill_checks, yaml_errors_say_what_to_do_in_words) {
  TempDir dir;
  struct Case {
    std::string block;
    std::string starts;
  };
  // Each block is a separate way to break the YAML; all must give a frontmatter-invalid problem
  // first, with advice in words.
  for (const Case& c : {
           Case{"description: Use when: asked\n", "Put the value in quotes: a colon"},
           Case{"metadata:\n\tversion: 1\n", "Indent with spaces"},
           Case{"allowed-tools: [Read\n", "A list or mapping in brackets is not closed"},
           Case{"description: \"C:\\path\"\n", "A backslash in double quotes starts an escape"},
           Case{"description: @mention\n", "A value may not start with \u201C@\u201D"},
       }) {
    const auto problems = check_skill_text("---\nname: pdf-tools\n" + c.block + "---\n", dir / "pdf-tools");
    ASSERT_FALSE(problems.empty()) << c.block;
    EXPECT_EQ(problems[0].code, "frontmatter-invalid") << c.block;
    // Only the start of the message is compared, so its wording after that prefix can change
    // without breaking the test.
    EXPECT_EQ(problems[0].message.substr(0, c.starts.size()), c.starts) << problems[0].message;
  }
}

// Every code the checker gives has its row in the rule table, for every profile.
TEST(skill_checks, every_problem_code_has_a_rule_row) {
  TempDir dir;
  // Each text is built to raise several codes at once: a byte order mark with no block, an
  // unclosed block, a list block, bad keys, long values, bad names and descriptions, an over-long
  // body with outside and missing links, and empty values.
  const std::vector<std::string> texts = {
      "\xEF\xBB\xBF# none\n", "---\nx\n", "---\n- a\n---\n", "---\nname: A_b: c\nname: x\nv: 1\n---\n",
      with_keys("effort: x\nhooks: 1\n" + std::string("when_to_use: ") + std::string(2000, 'w') + "\n"),
      with_name(std::string(70, 'C') + "claude"), with_description("<x>" + std::string(1100, 'y')),
      "---\nname: [a]\ndescription: [b]\ncompatibility: " + std::string(600, 'c') + "\n---\n" + lines(600) +
          "[a](../x) [b](y.md)\n",
      "---\nname: ''\ndescription: ''\n---\n", "---\n---\n"};
  std::set<std::string> seen;
  // Every profile is run because some codes, such as name-reserved, arise only under certain
  // profiles.
  for (CheckProfile profile : kCheckProfiles) {
    for (const std::string& text : texts) {
      for (const SkillProblem& problem : check_skill_text(text, dir / "pdf-tools", profile)) {
        // The row looked up for a code must carry that same code; this holds for every code
        // produced here.
        EXPECT_EQ(problem_rule(problem.code).code, problem.code);
        seen.insert(problem.code);
      }
    }
  }
  // At least 24 distinct codes must be reached, so these texts keep exercising most of the table.
  EXPECT_GE(seen.size(), 24u);
}

// What each skill of the corpus really has. The corpus keeps only each SKILL.md, so the files that
// the bodies point to are missing in this copy.
TEST(skill_checks, corpus_skills_give_their_real_problems_in_each_profile) {
  // The corpus folder comes from the PENWICK_CORPUS_DIR macro; each subfolder is one skill.
  const fs::path corpus = fs::path(PENWICK_CORPUS_DIR) / "skills";
  const std::vector<std::string> reference_links = {
      "link-missing@58",  "link-missing@62",  "link-missing@66",  "link-missing@83",  "link-missing@84",
      "link-missing@155", "link-missing@204", "link-missing@216", "link-missing@223", "link-missing@231"};
  const std::map<std::string, std::vector<std::string>> common = {
      {"mcp-builder", reference_links},
      {"skill-creator",
       {"link-missing@161", "link-missing@231", "link-missing@304", "link-missing@364", "link-missing@467",
        "link-missing@468"}},
      {"web-artifacts-builder", {"link-missing@10", "link-missing@12"}},
      {"webapp-testing", {"link-missing@12", "link-missing@85"}},
  };
  // The claude-api skill is the only one whose problems depend on the profile: only claude_apps
  // adds name-reserved.
  std::map<CheckProfile, std::vector<std::string>> claude_api = {
      {CheckProfile::claude_code, {"description-too-long@3", "body-too-long@509"}},
      {CheckProfile::agent_skills, {"description-too-long@3", "body-too-long@509"}},
      {CheckProfile::claude_apps, {"name-reserved@2", "description-too-long@3", "body-too-long@509"}},
  };
  for (CheckProfile profile : kCheckProfiles) {
    // A fresh copy per profile, so adding the claude-api row never leaks into the next profile's
    // expectations.
    std::map<std::string, std::vector<std::string>> expected = common;
    expected["claude-api"] = claude_api[profile];
    std::map<std::string, std::vector<std::string>> found;
    for (const auto& entry : fs::directory_iterator(corpus)) {
      // Plain files in the corpus folder are skipped; only skill folders are checked.
      if (!entry.is_directory()) continue;
      // check_skill_file reads SKILL.md from disk; a failed read stops the test with its error.
      Result<std::vector<SkillProblem>> problems = check_skill_file(entry.path() / "SKILL.md", profile);
      ASSERT_TRUE(problems) << problems.error();
      // Only skills with problems enter the map, so a skill that gains its first problem, or loses
      // its last, makes the maps differ.
      if (!problems->empty()) found[entry.path().filename().string()] = codes(*problems);
    }
    EXPECT_EQ(found, expected) << profile_name(profile);
  }
}

TEST(skill_checks_json, gives_each_problem_its_place_and_fix) {
  TempDir dir;
  const Json json = to_json(check_skill_text("---\nname: pdf-tools\ndescription: a: b\n---\n", dir / "pdf-tools"));
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["code"], "frontmatter-invalid");
  EXPECT_EQ(json[0]["severity"], "error");
  EXPECT_EQ(json[0]["line"], 3);
  // A YAML error belongs to no single key, so its field is the empty string.
  EXPECT_EQ(json[0]["field"], "");
  // The fix id joins the fix kind and the line it applies to.
  EXPECT_EQ(json[0]["fix"]["id"], "quote:3");
  EXPECT_EQ(json[0]["fix"]["label"], "Put the value in quotes");
  // An edit replaces count lines starting at line with the given lines; here the single
  // description line is replaced by its quoted form.
  EXPECT_EQ(json[0]["fix"]["edits"],
            (Json::parse(R"([{"line":3,"count":1,"lines":["description: \"a: b\""]}])")));
  // Name "x" in folder pdf-tools gives a name problem whose fix is an object, unlike a missing
  // link, which has no fix and is null.
  const Json clean = to_json(check_skill_text(with_name("x"), dir / "pdf-tools"));
  EXPECT_TRUE(clean[0]["fix"].is_object());
  EXPECT_TRUE(to_json(check_skill_text(with_body("[a](b.md)\n"), dir / "pdf-tools"))[0]["fix"].is_null());
}

TEST(skill_checks_commands, check_unsaved_text_a_file_and_every_listed_skill_by_the_kept_profile) {
  IsolatedHome home;
  TempDir dir;
  const auto good = dir.write("pdf-tools/SKILL.md", kClean);
  const auto bad = dir.write("other/SKILL.md", with_name("Bad"));
  CommandRig rig;

  Answer unsaved = rig.call("check_skill", {{"path", good.string()}, {"contents", with_name("PDF")}});
  ASSERT_TRUE(unsaved) << unsaved.error();
  EXPECT_EQ(unsaved.value()["problems"][0]["code"], "name-format");
  EXPECT_EQ(unsaved.value()["problems"][0]["line"], 2);
  EXPECT_EQ(unsaved.value()["profile"], (Json{{"id", "claude-code"}, {"name", "Claude Code"}}));
  // The listing count is the description's length: "Does things." is 12 characters, measured
  // against the 1,536 limit.
  EXPECT_EQ(unsaved.value()["listing"], (Json{{"chars", 12}, {"limit", 1536}}));

  // Without contents the file on disk is read; kClean has no problems.
  Answer saved = rig.call("check_skill", {{"path", good.string()}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value()["problems"], Json::array());

  // A path to a file that does not exist fails the call.
  EXPECT_FALSE(rig.call("check_skill", {{"path", (dir / "nowhere/SKILL.md").string()}}));
  const Answer unknown = rig.call("check_skill", {{"path", good.string()}, {"profile", "strict"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Unknown check profile \u201Cstrict\u201D.");

  const std::string reserved = "---\nname: claude-tools\ndescription: d\n---\n";
  // The folder is named claude-tools to match the name, so the only problem left is name-reserved
  // under claude-apps; the file need not exist because contents is given.
  const Answer apps = rig.call("check_skill", {{"path", (dir / "claude-tools/SKILL.md").string()},
                                              {"contents", reserved},
                                              {"profile", "claude-apps"}});
  ASSERT_TRUE(apps) << apps.error();
  EXPECT_EQ(apps.value()["problems"][0]["code"], "name-reserved");

  // Scanning the folder lists both skills, and check_skills then checks every listed one.
  ASSERT_TRUE(rig.call("scan_skills_in", {{"scope", "folder"}, {"folder", dir.path().string()}}));
  // check_skills takes no profile argument and uses the one kept here.
  ASSERT_TRUE(rig.call("set_check_profile", {{"profile", "agent-skills"}}));
  Answer all = rig.call("check_skills");
  ASSERT_TRUE(all) << all.error();
  // One item per listed skill, whether or not it has problems.
  ASSERT_EQ(all.value().size(), 2u);
  std::map<std::string, std::vector<std::string>> found;
  for (const Json& item : all.value()) {
    // Skills without problems add nothing to found, so the good skill is absent from the expected
    // map.
    for (const Json& problem : item["problems"]) {
      found[item["path"].get<std::string>()].push_back(problem["code"].get<std::string>() + ":" +
                                                       problem["severity"].get<std::string>());
    }
  }
  // Under agent-skills the folder mismatch is an error, while under the default profile it is a
  // warning.
  EXPECT_EQ(found, (std::map<std::string, std::vector<std::string>>{
                       {testing::written(bad), {"name-format:error", "name-folder-mismatch:error"}}}));
}

TEST(skill_checks_commands, keep_the_profile_beside_the_theme_and_refuse_unknown_ones) {
  IsolatedHome home;
  CommandRig rig;
  Answer kept = rig.call("get_check_profile");
  ASSERT_TRUE(kept) << kept.error();
  // With no saved choice in the isolated home, the kept profile is claude-code.
  EXPECT_EQ(kept.value()["profile"], "claude-code");
  EXPECT_EQ(kept.value()["name"], "Claude Code");
  EXPECT_EQ(kept.value()["profiles"],
            Json::parse(R"([{"id":"claude-code","name":"Claude Code"},{"id":"agent-skills","name":"Agent Skills )"
                        R"(standard"},{"id":"claude-apps","name":"Claude apps and API"}])"));
  // The key table goes along whole, for the editor's panel: every row, its type, values and profiles.
  const Json& keys = kept.value()["keys"];
  // One JSON row per entry of key_rules, in the same order, with name first.
  ASSERT_EQ(keys.size(), key_rules().size());
  EXPECT_EQ(keys[0]["key"], "name");
  for (const Json& row : keys) EXPECT_FALSE(row["about"].get<std::string>().empty()) << row["key"];
  // Returns an empty Json when no row has the key.
  const auto row_of = [&](std::string_view key) {
    for (const Json& row : keys) {
      if (row["key"] == key) return row;
    }
    return Json();
  };
  EXPECT_EQ(row_of("allowed-tools")["type"], "text-or-list");
  EXPECT_EQ(row_of("allowed-tools")["profiles"], Json::parse(R"(["claude-code","agent-skills","claude-apps"])"));
  EXPECT_EQ(row_of("user-invocable")["type"], "boolean");
  EXPECT_EQ(row_of("user-invocable")["profiles"], Json::parse(R"(["claude-code"])"));
  EXPECT_EQ(row_of("metadata")["type"], "mapping");
  EXPECT_EQ(row_of("effort")["values"], Json::parse(R"(["low","medium","high","max"])"));
  // model has no fixed list of values, yet it still offers suggestions.
  EXPECT_EQ(row_of("model")["values"], Json::array());
  EXPECT_FALSE(row_of("model")["suggested"].empty());

  ASSERT_TRUE(rig.call("set_theme", {{"theme", "dark"}}));
  // Clearing here leaves only events raised by the profile calls to count.
  rig.host.events.clear();  // the theme's own announcement
  ASSERT_TRUE(rig.call("set_check_profile", {{"profile", "claude-apps"}}));
  // A path-like name is refused like any unknown profile, and the error lists the valid ids.
  const Answer refused = rig.call("set_check_profile", {{"profile", "../x"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Unknown check profile \u201C../x\u201D; the profiles are claude-code, agent-skills and claude-apps.");
  // The refused call left the earlier choice in place.
  EXPECT_EQ(load_check_profile(), CheckProfile::claude_apps);
  // Open pages hear the profile chosen, once; a refused one tells them nothing.
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0].name, "check-profile");
  EXPECT_EQ(rig.host.events[0].payload, Json::parse(R"({"id":"claude-apps","name":"Claude apps and API"})"));
  // Setting the profile did not change the theme.
  EXPECT_EQ(load_theme(), "dark");
  ASSERT_TRUE(rig.call("set_theme", {{"theme", "light"}}));
  // Setting the theme afterwards leaves the profile as it was, so each is stored without
  // overwriting the other.
  EXPECT_EQ(load_check_profile(), CheckProfile::claude_apps);
  // No settings.json is written under the config folder for the application.
  EXPECT_FALSE(fs::exists(home.config() / kApplicationIdentifier / "settings.json"));
}

TEST(skill_checks_commands, apply_a_fix_to_the_text_and_read_the_frontmatter) {
  IsolatedHome home;
  TempDir dir;
  const std::string path = (dir / "pdf-tools/SKILL.md").string();
  const std::string text = "---\r\nname: pdf-tools\r\ndescription: Use when: asked\r\n---\r\nBody\r\n";
  CommandRig rig;
  const Answer fixed = rig.call("apply_skill_fix", {{"path", path}, {"contents", text}, {"fix", "quote:3"}});
  ASSERT_TRUE(fixed) << fixed.error();
  EXPECT_EQ(fixed.value()["contents"], "---\r\nname: pdf-tools\r\ndescription: \"Use when: asked\"\r\n---\r\nBody\r\n");
  const Answer gone = rig.call("apply_skill_fix", {{"path", path}, {"contents", kClean}, {"fix", "quote:3"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "That fix no longer applies to the text.");

  const Answer read = rig.call("read_skill_frontmatter", {{"contents", text}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value()["description"], "Use when: asked");
  EXPECT_EQ(read.value()["errors"][0]["line"], 3);
  EXPECT_EQ(read.value()["entries"][0]["key"], "name");
}

}  // namespace
}  // namespace penwick
