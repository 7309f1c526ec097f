/*
 * Tests apply_line_edits, which applies a list of LineEdit values to a text, and the one-click
 * fixes that check_skill_text attaches to the problems it reports. Each table case pairs an input
 * with the exact text expected back, or with refusal. The fix cases pick the first reported
 * problem with the case's code, apply its edits through the same apply_line_edits, and then check
 * the result again to confirm that code is gone. Separate tests cover a folder name unfit to
 * rename to, a profile that requires a name, and how yaml_text_value chooses between bare and
 * quoted output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skills/skill_checks.h"
#include "skills/skill_fixes.h"
#include "test_support.h"

namespace penwick {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Judging by the cases, each LineEdit is a 1-based starting line, a count of lines taken out (0
// for an insert) and the lines put in their place.
struct EditCase {
  const char* label;
  std::string text;
  std::vector<LineEdit> edits;
  std::string after;  // empty: the edits are refused
};

// gtest calls this to show a parameter in failure output and test listings; printing only the
// label keeps those short.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.label; }

class line_edits : public ::testing::TestWithParam<EditCase> {};

TEST_P(line_edits, change_only_their_lines_and_keep_each_line_break) {
  const EditCase& c = GetParam();
  const Result<std::string> after = apply_line_edits(c.text, c.edits);
  // For a refused case only ok() is checked; the error text itself is not compared.
  if (c.after.empty()) {
    EXPECT_FALSE(after.ok());
  } else {
    // ASSERT stops the test before *after is read from a failed Result, and streams its error.
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(*after, c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, line_edits,
    ::testing::Values(
        EditCase{"replace", "a\nb\nc\n", {{2, 1, {"B"}}}, "a\nB\nc\n"},
        EditCase{"replace_keeps_crlf", "a\r\nb\r\nc\r\n", {{2, 1, {"B"}}}, "a\r\nB\r\nc\r\n"},
        EditCase{"replace_one_line_with_two", "a\r\nb\nc", {{1, 1, {"x", "y"}}}, "x\r\ny\r\nb\nc"},
        EditCase{"replace_two_lines_with_one", "a\nb\r\nc", {{1, 2, {"x"}}}, "x\r\nc"},
        EditCase{"insert_takes_the_texts_break", "a\r\nb\r\n", {{2, 0, {"new"}}}, "a\r\nnew\r\nb\r\n"},
        EditCase{"delete", "a\nb\nc\n", {{2, 1, {}}}, "a\nc\n"},
        EditCase{"last_line_without_a_break", "a\nb", {{2, 1, {"B"}}}, "a\nB"},
        EditCase{"insert_after_a_last_line_without_a_break", "a\nb", {{3, 0, {"c"}}}, "a\nb\nc"},
        EditCase{"two_edits_in_either_order", "a\nb\nc\nd\n", {{4, 1, {"D"}}, {1, 1, {"A"}}}, "A\nb\nc\nD\n"},
        EditCase{"delete_then_insert_further_down", "a\nb\nc\n", {{1, 1, {}}, {3, 0, {"x"}}}, "b\nx\nc\n"},
        EditCase{"overlapping_refused", "a\nb\nc\n", {{1, 2, {"x"}}, {2, 1, {"y"}}}, ""},
        EditCase{"two_inserts_at_one_line_refused", "a\n", {{1, 0, {"x"}}, {1, 0, {"y"}}}, ""},
        EditCase{"beyond_the_text_refused", "a\nb\n", {{3, 1, {"x"}}}, ""},
        EditCase{"line_zero_refused", "a\n", {{0, 1, {"x"}}}, "",}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.label); });

// One-click fixes: what each changes, and that the text it gives no longer has the problem.
struct FixCase {
  const char* label;
  std::string text;
  std::string code;    // the problem that carries the fix
  std::string fix_id;  // empty: no fix is offered for it
  // The text expected after the fix's edits; unused when fix_id is empty.
  std::string after;
};

void PrintTo(const FixCase& c, std::ostream* out) { *out << c.label; }

class skill_fixes : public ::testing::TestWithParam<FixCase> {};

TEST_P(skill_fixes, change_only_the_lines_concerned_and_mend_the_problem) {
  const FixCase& c = GetParam();
  // folder is only a path under the temporary directory and nothing here creates it; the rename
  // cases expect its last part, pdf-tools, as the new name.
  TempDir dir;
  const fs::path folder = dir / "pdf-tools";
  const std::vector<SkillProblem> problems = check_skill_text(c.text, folder);
  // Only the first problem with the case's code is taken, even if several share it.
  const auto problem = std::find_if(problems.begin(), problems.end(),
                                    [&](const SkillProblem& p) { return p.code == c.code; });
  ASSERT_NE(problem, problems.end()) << c.code;
  if (c.fix_id.empty()) {
    // gtest evaluates the streamed id only when the expectation fails, which is when a fix is
    // present, so the optional is never read empty.
    EXPECT_FALSE(problem->fix.has_value()) << problem->fix->id;
    return;
  }
  ASSERT_TRUE(problem->fix.has_value());
  EXPECT_EQ(problem->fix->id, c.fix_id);
  const Result<std::string> after = apply_line_edits(c.text, problem->fix->edits);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(*after, c.after);
  // Checked against the same folder; any remaining problem with this code fails the case, not only
  // one at the same place.
  for (const SkillProblem& left : check_skill_text(*after, folder)) {
    EXPECT_NE(left.code, c.code) << left.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, skill_fixes,
    ::testing::Values(
        FixCase{"quote_a_value_with_a_colon", "---\nname: pdf-tools\ndescription: Use when: the user needs X\n---\nB\n",
                "frontmatter-invalid", "quote:3",
                "---\nname: pdf-tools\ndescription: \"Use when: the user needs X\"\n---\nB\n"},
        FixCase{"quote_keeps_a_comment_a_comment",
                "---\r\nname: pdf-tools\r\ndescription: Use when: asked  # why\r\n---\r\n", "frontmatter-invalid",
                "quote:3", "---\r\nname: pdf-tools\r\ndescription: \"Use when: asked\"  # why\r\n---\r\n"},
        FixCase{"quote_escapes_quotes_and_backslashes",
                "---\nname: pdf-tools\ndescription: Say \"hi\": C:\\dir\n---\n", "frontmatter-invalid", "quote:3",
                "---\nname: pdf-tools\ndescription: \"Say \\\"hi\\\": C:\\\\dir\"\n---\n"},
        FixCase{"no_quote_for_a_broken_list", "---\nname: pdf-tools\ndescription: d\nallowed-tools: [Read\n---\n",
                "frontmatter-invalid", "", ""},
        FixCase{"no_quote_for_a_value_over_lines",
                "---\nname: pdf-tools\ndescription: Use when: asked\n  and more\n---\n", "frontmatter-invalid", "", ""},
        FixCase{"rename_to_the_folder", "---\nname: pdf_tools  # old\ndescription: d\n---\n", "name-format", "rename",
                "---\nname: pdf-tools  # old\ndescription: d\n---\n"},
        FixCase{"rename_a_name_over_lines", "---\nname: >\n  pdf\n  helper\ndescription: d\n---\n",
                "name-folder-mismatch", "rename", "---\nname: pdf-tools\ndescription: d\n---\n"},
        FixCase{"rename_an_empty_name", "---\nname:\ndescription: d\n---\n", "name-empty", "rename",
                "---\nname: pdf-tools\ndescription: d\n---\n"},
        FixCase{"move_under_new_metadata", "---\nname: pdf-tools\nversion: 2\ndescription: d\n---\n", "unknown-key",
                "move:3", "---\nname: pdf-tools\ndescription: d\nmetadata:\n  version: 2\n---\n"},
        FixCase{"move_under_metadata_with_its_indentation",
                "---\nname: pdf-tools\nmetadata:\n    owner: me\ndescription: d\ntags:\n  - a\n  - b\n---\n",
                "unknown-key", "move:6",
                "---\nname: pdf-tools\nmetadata:\n    owner: me\n    tags:\n      - a\n      - b\ndescription: d\n---\n"},
        FixCase{"move_right_below_metadata", "---\nname: pdf-tools\ndescription: d\nmetadata:\nversion: 2\n---\n",
                "unknown-key", "move:5", "---\nname: pdf-tools\ndescription: d\nmetadata:\n  version: 2\n---\n"},
        FixCase{"no_move_into_flow_metadata", "---\nname: pdf-tools\ndescription: d\nmetadata: {a: b}\nversion: 2\n---\n",
                "unknown-key", "", ""},
        FixCase{"no_move_onto_a_key_metadata_has", "---\nname: pdf-tools\ndescription: d\nmetadata:\n  version: 1\n"
                                                   "version: 2\n---\n",
                "unknown-key", "", ""},
        FixCase{"no_move_while_the_yaml_is_broken", "---\nname: pdf-tools\ndescription: a: b\nversion: 2\n---\n",
                "unknown-key", "", ""},
        // Found by fuzzing: the moved text reads back without a metadata key, which threw.
        FixCase{"no_move_when_the_moved_text_reads_without_metadata",
                "---\nn2me: ae-quoted'\ndescription: 'It\n- x\n---\n", "unknown-key", "", ""},
        FixCase{"remove_the_byte_order_mark", "\xEF\xBB\xBF---\nname: pdf-tools\ndescription: d\n---\n", "file-bom",
                "bom", "---\nname: pdf-tools\ndescription: d\n---\n"}),
    [](const ::testing::TestParamInfo<FixCase>& info) { return std::string(info.param.label); });

// "PDF Tools" holds a capital and a space, so the mismatch is reported but renaming to the folder
// name is not offered.
TEST(skill_fixes, rename_only_to_a_folder_name_that_is_itself_good) {
  TempDir dir;
  const auto problems = check_skill_text("---\nname: pdf\ndescription: d\n---\n", dir / "PDF Tools");
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems[0].code, "name-folder-mismatch");
  EXPECT_FALSE(problems[0].fix.has_value());
}

// Under the agent_skills profile a block without a name gives exactly one problem. Its fix adds
// the name line ahead of description, using the text's own CR LF break.
TEST(skill_fixes, add_the_folder_name_where_a_profile_needs_one) {
  TempDir dir;
  const std::string text = "---\r\ndescription: d\r\n---\r\n";
  const auto problems = check_skill_text(text, dir / "pdf-tools", CheckProfile::agent_skills);
  ASSERT_EQ(problems.size(), 1u);
  ASSERT_TRUE(problems[0].fix.has_value());
  EXPECT_EQ(problems[0].fix->label, "Add name: pdf-tools");
  EXPECT_EQ(*apply_line_edits(text, problems[0].fix->edits), "---\r\nname: pdf-tools\r\ndescription: d\r\n---\r\n");
}

// A value a person types goes back bare only where every YAML reader reads it as that same text.
TEST(yaml_text_value, quotes_what_a_reader_would_take_otherwise) {
  // Each of these reads back as the same text, so it is returned unchanged: a colon with no space
  // after it, a quote inside the value, and non-ASCII letters do not force quotes.
  for (const char* bare : {"pdf-tools", "2fa-helper", "Fills in forms.", "a:b", "deadbeef", "caf\u00e9", "say \"x\""}) {
    EXPECT_EQ(yaml_text_value(bare), bare);
  }
  // Values that YAML readers could take as booleans or numbers are quoted, as are values that are
  // empty, begin with a space, "-", "@" or a quote, or hold ": ", " #" or a trailing colon. A bell
  // character is written as the escape \x07, while a tab stays raw inside the quotes.
  const std::vector<std::pair<std::string, std::string>> quoted = {
      {"true", "\"true\""},       {"No", "\"No\""},           {"123", "\"123\""},     {"1e3", "\"1e3\""},
      {"0x1F", "\"0x1F\""},       {"", "\"\""},               {"a: b", "\"a: b\""},   {"a #b", "\"a #b\""},
      {"-x", "\"-x\""},           {"@x", "\"@x\""},           {" x", "\" x\""},       {"\"x\" said", "\"\\\"x\\\" said\""},
      {"tab\there", "\"tab\there\""}, {"bell\x07", "\"bell\\x07\""}, {"x:", "\"x:\""}};
  // The value is streamed so a failure shows which input it was.
  for (const auto& [value, expected] : quoted) EXPECT_EQ(yaml_text_value(value), expected) << value;
}

}  // namespace
}  // namespace penwick
