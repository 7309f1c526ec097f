#include <gtest/gtest.h>

#include <string>

#include "skills/frontmatter.h"
#include "skills/unicode_case.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;

struct FrontmatterCase {
  const char* label;
  std::string text;
  std::string name;
  std::string description;
};

void PrintTo(const FrontmatterCase& c, std::ostream* out) { *out << c.label; }

class skills_frontmatter : public ::testing::TestWithParam<FrontmatterCase> {};

TEST_P(skills_frontmatter, reads_name_and_description) {
  const FrontmatterCase& c = GetParam();
  const Frontmatter frontmatter = read_frontmatter(c.text);
  EXPECT_EQ(frontmatter.name, c.name);
  EXPECT_EQ(frontmatter.description, c.description);
}

INSTANTIATE_TEST_SUITE_P(
    cases, skills_frontmatter,
    ::testing::Values(
        FrontmatterCase{"plain", "---\nname: a\ndescription: d\n---\nbody\n", "a", "d"},
        FrontmatterCase{"crlf", "---\r\nname: a\r\ndescription: d\r\n---\r\nbody\r\n", "a", "d"},
        FrontmatterCase{"no_block", "# Title\nname: a\n", "", ""},
        FrontmatterCase{"space_after_opening", "--- \nname: a\n---\n", "", ""},
        FrontmatterCase{"four_hyphens_open", "----\nname: a\n---\n", "", ""},
        FrontmatterCase{"opening_not_first", "\n---\nname: a\n---\n", "", ""},
        FrontmatterCase{"never_closed", "---\nname: a\ndescription: d\n\n# Body\n", "", ""},
        FrontmatterCase{"closing_with_more_hyphens", "---\nname: a\n-----x\nname: b\n---\n", "a", ""},
        FrontmatterCase{"closed_at_once", "---\n---\nname: a\n---\n", "", ""},
        FrontmatterCase{"closed_at_once_crlf", "---\r\n---\r\nname: a\r\n---\r\n", "", ""},
        FrontmatterCase{"two_names_last_wins", "---\nname: a\nname: b\n---\n", "b", ""},
        FrontmatterCase{"nested_name_is_another_keys", "---\nname: a\nmetadata:\n  name: inner\n---\n", "a", ""},
        FrontmatterCase{"name_inside_a_block_value", "---\ndescription: |\n  name: inside\nname: real\n---\n", "real",
                        "|"},
        FrontmatterCase{"only_indented_keys", "---\n\u3000name: x\n\tdescription: y\n  name: z\n---\n", "", ""},
        FrontmatterCase{"two_descriptions", "---\ndescription: one\ndescription: two\n---\n", "", "two"},
        FrontmatterCase{"double_quotes", "---\nname: \"a b\"\n---\n", "a b", ""},
        FrontmatterCase{"apostrophes", "---\nname: 'a b'\n---\n", "a b", ""},
        FrontmatterCase{"apostrophes_in_double_quotes", "---\nname: \"'a'\"\n---\n", "a", ""},
        FrontmatterCase{"double_quotes_in_apostrophes", "---\nname: '\"a\"'\n---\n", "\"a\"", ""},
        FrontmatterCase{"opening_quote_only", "---\nname: \"a\n---\n", "\"a", ""},
        FrontmatterCase{"lone_quote", "---\nname: \"\n---\n", "\"", ""},
        FrontmatterCase{"empty_quotes", "---\nname: \"\"\n---\n", "", ""},
        FrontmatterCase{"escapes_kept", "---\ndescription: \"say \\\"hi\\\"\"\n---\n", "", "say \\\"hi\\\""},
        FrontmatterCase{"nothing_after_colon", "---\nname:\n---\n", "", ""},
        FrontmatterCase{"no_space_after_colon", "---\nname:a\n---\n", "a", ""},
        FrontmatterCase{"space_before_colon", "---\nname : a\n---\n", "", ""},
        FrontmatterCase{"capital_key", "---\nName: a\nDescription: d\n---\n", "", ""},
        FrontmatterCase{"folded_scalar", "---\ndescription: >\n  first\n  second\n---\n", "", ">"},
        FrontmatterCase{"literal_scalar", "---\ndescription: |\n  first\n---\n", "", "|"},
        FrontmatterCase{"colon_in_value", "---\ndescription: use it when: asked\n---\n", "", "use it when: asked"},
        FrontmatterCase{"unicode_white_space_around_the_value", "---\nname:\u00A0a b\u2003\n---\n", "a b", ""},
        FrontmatterCase{"tabs_around_the_value", "---\nname: \t a \t\n---\n", "a", ""},
        FrontmatterCase{"body_not_read", "---\ndescription: d\n---\nname: body\n", "", "d"},
        FrontmatterCase{"description_prefix_key", "---\ndescriptions: x\n---\n", "", ""},
        FrontmatterCase{"name_key_prefix", "---\nnames: x\n---\n", "", ""},
        FrontmatterCase{"only_opening_line", "---\n", "", ""}, FrontmatterCase{"empty_text", "", "", ""}),
    [](const ::testing::TestParamInfo<FrontmatterCase>& info) { return std::string(info.param.label); });

// The hand-made corpus files, read by the host's line rules (not by a YAML loader).
struct CorpusCase {
  const char* file;
  std::string name;
  std::string description;
};

void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.file; }

class skills_frontmatter_corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(skills_frontmatter_corpus, reads_each_tricky_file_by_line_rules) {
  const CorpusCase& c = GetParam();
  std::string text = testing::read_bytes(fs::path(PENWICK_CORPUS_DIR) / "tricky" / c.file);
  ASSERT_FALSE(text.empty()) << c.file;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const Frontmatter frontmatter = read_frontmatter(text);
  EXPECT_EQ(frontmatter.name, c.name);
  EXPECT_EQ(frontmatter.description, c.description);
}

INSTANTIATE_TEST_SUITE_P(
    tricky, skills_frontmatter_corpus,
    ::testing::Values(CorpusCase{"bom.md", "bom-skill", "Starts with a byte order mark."},
                      CorpusCase{"crlf.md", "crlf-skill", "Written on Windows."},
                      CorpusCase{"folded-block.md", "folded-block", ">"},
                      CorpusCase{"hash-value.md", "hash-value",
                                 "Tracks issues #1 and #2 # not a comment inside? it is after a space"},
                      CorpusCase{"leading-space.md", "", ""},
                      CorpusCase{"list-tools.md", "list-tools", "Has a list of tools."},
                      CorpusCase{"literal-block.md", "literal-block", "|-"},
                      CorpusCase{"nested-name.md", "Nested-Name", "Has a nested name key below."},
                      CorpusCase{"quoted-colon.md", "quoted-colon",
                                 "Use this when: the user asks for a \\\"report\\\", a memo, or a letter."},
                      CorpusCase{"single-quoted.md", "single-quoted", "It''s for tables: rows, columns and totals."},
                      CorpusCase{"unclosed.md", "", ""}));

TEST(skills_unquote, trims_then_drops_one_pair_of_each_kind_in_order) {
  EXPECT_EQ(unquote("  \"'x'\"  "), "x");
  EXPECT_EQ(unquote("\"\"x\"\""), "\"x\"");
  EXPECT_EQ(unquote("'a' and 'b'"), "a' and 'b");
  EXPECT_EQ(unquote(" \" padded \" "), " padded ");
}

struct LowerCase {
  const char* label;
  std::string upper;
  std::string lower;
};

void PrintTo(const LowerCase& c, std::ostream* out) { *out << c.label; }

class skills_lower_case : public ::testing::TestWithParam<LowerCase> {};

TEST_P(skills_lower_case, maps_to_the_default_lower_case) { EXPECT_EQ(lower_case(GetParam().upper), GetParam().lower); }

INSTANTIATE_TEST_SUITE_P(
    cases, skills_lower_case,
    ::testing::Values(
        LowerCase{"ascii", "Skill-Creator_2", "skill-creator_2"},
        LowerCase{"latin1", "\u00C0\u00C9\u00D6\u00D8\u00DE\u00D7\u00DF", "\u00E0\u00E9\u00F6\u00F8\u00FE\u00D7\u00DF"},
        LowerCase{"latin_extended_a", "\u0100\u0139\u0178\u017D", "\u0101\u013A\u00FF\u017E"},
        LowerCase{"dotted_capital_i", "\u0130", "i\u0307"},
        LowerCase{"latin_extended_b", "\u0181\u01C4\u01C5\u0220\u023A", "\u0253\u01C6\u01C6\u019E\u2C65"},
        LowerCase{"latin_extended_additional", "\u1E00\u1E9E\u1EF8", "\u1E01\u00DF\u1EF9"},
        LowerCase{"greek", "\u0391\u0386\u038F\u03A9\u03F4", "\u03B1\u03AC\u03CE\u03C9\u03B8"},
        LowerCase{"final_sigma", "\u039F\u0394\u039F\u03A3 \u03A3\u0391\u03A3",
                  "\u03BF\u03B4\u03BF\u03C2 \u03C3\u03B1\u03C2"},
        LowerCase{"lone_sigma", "\u03A3", "\u03C3"},
        LowerCase{"greek_extended", "\u1F08\u1FBC\u1FFA", "\u1F00\u1FB3\u1F7C"},
        LowerCase{"cyrillic", "\u0400\u0414\u042F\u0460\u04C0\u04D0", "\u0450\u0434\u044F\u0461\u04CF\u04D1"},
        LowerCase{"armenian_georgian", "\u0531\u10A0\u1C90", "\u0561\u2D00\u10D0"},
        LowerCase{"symbols", "\u2126\u212A\u212B\u2160\u24B6\uFF21", "\u03C9k\u00E5\u2170\u24D0\uFF41"},
        LowerCase{"astral", "\U00010400\U0001E900", "\U00010428\U0001E922"},
        LowerCase{"no_case", "\u4E2D\u6587-\u0661", "\u4E2D\u6587-\u0661"},
        LowerCase{"invalid_bytes_kept",
                  "A\xFF"
                  "B",
                  "a\xFF"
                  "b"}),
    [](const ::testing::TestParamInfo<LowerCase>& info) { return std::string(info.param.label); });

TEST(skills_trim, removes_unicode_white_space_at_both_ends_only) {
  EXPECT_EQ(trim_white_space("\u3000\t a \u00A0b\r\n\u2028"), "a \u00A0b");
  EXPECT_EQ(trim_white_space("\u200B a"), "\u200B a");  // zero width space is not White_Space
  EXPECT_EQ(trim_white_space(" \u0085"), "");
  EXPECT_EQ(trim_start_white_space(" \u2000x "), "x ");
}

}  // namespace
}  // namespace penwick
