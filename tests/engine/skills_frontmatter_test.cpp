/*
 * Tests read_skill_document, which finds the frontmatter block between "---" fences at the top of
 * a skill file and reads its keys. Table-driven suites fix where a block opens and closes, the
 * values as YAML gives them, each key's places, and what is kept when YAML refuses the block;
 * further tests cover nesting and size limits and the JSON form. Two sweeps compare the quick
 * reading of simple blocks with read_skill_document_by_yaml over thousands of generated texts and
 * the corpus files, requiring whole SkillDocument results to be equal. read_simple_block reports
 * whether the quick path took a text. The last suites test lower_case and the white-space
 * trimmers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "skills/skill_document.h"
#include "skills/simple_frontmatter.h"
#include "skills/unicode_case.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;

// Where the block lies: every reader of a skill file in the program takes it from here.
struct BlockCase {
  // Shown by PrintTo and used as the test name.
  const char* label;
  std::string text;
  // Whether the first line is an opening fence.
  bool opened;
  // Whether a closing fence follows it.
  bool closed;
  int closing_line;   // 0 when not closed
  std::size_t lines;  // lines between the fences
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.label; }

class skill_document_block : public ::testing::TestWithParam<BlockCase> {};

TEST_P(skill_document_block, opens_and_closes_at_fence_lines_only) {
  const BlockCase& c = GetParam();
  const SkillDocument document = read_skill_document(c.text);
  EXPECT_EQ(document.opened, c.opened);
  EXPECT_EQ(document.closed, c.closed);
  // closing_line is compared only when the block closed, so an unclosed block's value there is not
  // pinned down.
  EXPECT_EQ(document.closed ? document.block.closing_line : 0, c.closing_line);
  EXPECT_EQ(document.block_lines.size(), c.lines);
  EXPECT_EQ(document.body_line, c.closed ? c.closing_line + 1 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    cases, skill_document_block,
    ::testing::Values(
        BlockCase{"plain", "---\nname: a\n---\nbody\n", true, true, 3, 1},
        BlockCase{"crlf", "---\r\nname: a\r\n---\r\nbody\r\n", true, true, 3, 1},
        BlockCase{"byte_order_mark", "\xEF\xBB\xBF---\nname: a\n---\n", true, true, 3, 1},
        BlockCase{"trailing_space_on_both_fences", "--- \t\nname: a\n---  \nbody\n", true, true, 3, 1},
        BlockCase{"four_hyphens_do_not_open", "----\nname: a\n---\n", false, false, 0, 0},
        BlockCase{"space_before_the_fence", " ---\nname: a\n---\n", false, false, 0, 0},
        BlockCase{"empty_line_first", "\n---\nname: a\n---\n", false, false, 0, 0},
        BlockCase{"fence_without_line_break", "---", false, false, 0, 0},
        BlockCase{"four_hyphens_do_not_close", "---\nname: a\n----\n---\nbody\n", true, true, 4, 2},
        BlockCase{"text_after_hyphens_does_not_close", "---\nname: a\n--- x\n---x\n---\n", true, true, 5, 3},
        BlockCase{"indented_fence_inside_a_value", "---\ndescription: |\n  one\n  ---\n  two\n---\n", true, true, 6,
                  4},
        BlockCase{"closed_at_once", "---\n---\nname: body\n", true, true, 2, 0},
        BlockCase{"closed_at_the_end_without_a_break", "---\nname: a\n---", true, true, 3, 1},
        BlockCase{"never_closed", "---\nname: a\ndescription: d\n\n# Body\n", true, false, 0, 0},
        BlockCase{"only_the_opening", "---\n", true, false, 0, 0}, BlockCase{"empty_text", "", false, false, 0, 0}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.label); });

// The values as YAML reads them: what the catalogue shows and the checks judge.
struct ValueCase {
  const char* label;
  // Each case is wrapped in fences with a body line that looks like a key, so reading past the
  // closing fence would show in name.
  std::string block;  // between the fences
  // The expected text of name; empty when there is none or the value is not text.
  std::string name;
  std::string description;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

class skill_document_values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(skill_document_values, are_read_as_yaml_reads_them) {
  const ValueCase& c = GetParam();
  const SkillDocument document = read_skill_document("---\n" + c.block + "---\nname: body\n");
  // Every case here is valid YAML; refused blocks are covered by the tolerant suite.
  EXPECT_TRUE(document.valid_yaml());
  EXPECT_EQ(document.text_of("name"), c.name);
  EXPECT_EQ(document.text_of("description"), c.description);
}

// A folded ">" keeps one final newline and ">-" strips it, while a blank line inside folds to a
// newline. " #" starts a comment but "#" alone does not, so "d #1 # note" reads as "d". 123 keeps
// its text, ~ and a missing value give empty text, and so does a list. A repeated key gives its
// last value, and keys compare case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    cases, skill_document_values,
    ::testing::Values(
        ValueCase{"plain", "name: a\ndescription: d\n", "a", "d"},
        ValueCase{"folded", "name: a\ndescription: >\n  first\n  second\n", "a", "first second\n"},
        ValueCase{"folded_stripped", "description: >-\n  first\n\n  second\n", "", "first\nsecond"},
        ValueCase{"literal", "description: |\n  first\n  second\n", "", "first\nsecond\n"},
        ValueCase{"single_quotes_doubled", "description: 'It''s here'\n", "", "It's here"},
        ValueCase{"double_quote_escapes", "description: \"say \\\"hi\\\"\\t\\u00e9\"\n", "", "say \"hi\"\t\u00e9"},
        ValueCase{"comment_after_a_value", "name: x # the old name\ndescription: d #1 # note\n", "x", "d"},
        ValueCase{"hash_without_a_space_is_text", "description: issue#2\n", "", "issue#2"},
        ValueCase{"continuation_line", "description: first\n  second\n", "", "first second"},
        ValueCase{"quoted_name", "name: \"a b\"\n", "a b", ""},
        ValueCase{"colon_inside_quotes", "description: \"Use when: asked\"\n", "", "Use when: asked"},
        ValueCase{"number_name_is_its_text", "name: 123\n", "123", ""},
        ValueCase{"nothing_after_the_colon", "name:\ndescription: ~\n", "", ""},
        ValueCase{"a_list_is_no_text", "name: [a, b]\n", "", ""},
        ValueCase{"last_of_two_wins", "name: a\nname: b\n", "b", ""},
        ValueCase{"nested_name_is_another_keys", "name: a\nmetadata:\n  name: inner\n", "a", ""},
        ValueCase{"name_inside_a_block_value", "description: |\n  name: inside\nname: real\n", "real",
                  "name: inside\n"},
        ValueCase{"capital_key_is_another_key", "Name: a\n", "", ""},
        ValueCase{"comments_and_blank_lines_only", "# nothing\n\n", "", ""}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.label); });

// The hand-made corpus files against what a YAML 1.2 loader reads in them (EXPECTED.json).
TEST(skill_document_corpus, reads_each_tricky_file_as_a_yaml_loader_does) {
  // PENWICK_CORPUS_DIR reaches this file as a macro; EXPECTED.json maps each file name there to
  // its name and description, or to null.
  const fs::path folder = fs::path(PENWICK_CORPUS_DIR) / "tricky";
  const Json expected = Json::parse(testing::read_bytes(folder / "EXPECTED.json"));
  // A floor of 10 entries keeps an empty or misread EXPECTED.json from letting the loop pass
  // without checking anything.
  ASSERT_GE(expected.size(), 10u);
  for (const auto& [file, values] : expected.items()) {
    const SkillDocument document = read_skill_document(testing::read_bytes(folder / file));
    // null means the file has no closed block, so no values are compared.
    if (values.is_null()) {
      EXPECT_FALSE(document.closed) << file;
      continue;
    }
    EXPECT_TRUE(document.valid_yaml()) << file;
    EXPECT_EQ(document.text_of("name"), values["name"].get<std::string>()) << file;
    EXPECT_EQ(document.text_of("description"), values["description"].get<std::string>()) << file;
  }
}

// Gathers the place fields of a FrontmatterEntry so a whole list of entries can be compared and
// printed at once.
struct Place {
  std::string key;
  TextPlace key_place;
  TextPlace value_place;
  int last_line;
  // Defaults to true so that four-member initializers stand for readable entries.
  bool readable = true;
};

std::vector<Place> places_of(const SkillDocument& document) {
  std::vector<Place> places;
  for (const FrontmatterEntry& entry : document.entries) {
    places.push_back({entry.key, entry.place, entry.value_place, entry.last_line, entry.readable});
  }
  return places;
}

// EXPECT_EQ on std::vector<Place> needs this operator; every field takes part.
bool operator==(const Place& a, const Place& b) {
  return a.key == b.key && a.key_place == b.key_place && a.value_place == b.value_place &&
         a.last_line == b.last_line && a.readable == b.readable;
}

// Prints as key@line:column, its value's place and last line, so a failing list shows where each
// entry differs.
void PrintTo(const Place& p, std::ostream* out) {
  *out << p.key << "@" << p.key_place.line << ":" << p.key_place.column << " value " << p.value_place.line << ":"
       << p.value_place.column << " to " << p.last_line << (p.readable ? "" : " unreadable");
}

TEST(skill_document_places, give_each_key_its_line_its_value_and_the_lines_it_spans) {
  const std::string text =
      "\xEF\xBB\xBF---\r\n"
      "name: \u65E5\u672C-skill   # comment\r\n"
      "description: >-\r\n"
      "  Folded over\r\n"
      "  two lines.\r\n"
      "\r\n"
      "# a comment between keys\r\n"
      "allowed-tools:\r\n"
      "- Read\r\n"
      "- Write\r\n"
      "user-invocable:\r\n"
      "metadata: {a: \u00E9}\r\n"
      "---\r\n"
      "Body\r\n";
  const SkillDocument document = read_skill_document(text);
  ASSERT_TRUE(document.valid_yaml());
  EXPECT_TRUE(document.bom);
  EXPECT_EQ(document.body_line, 14);
  EXPECT_EQ(places_of(document), (std::vector<Place>{
                                     {"name", {2, 1}, {2, 7}, 2},
                                     {"description", {3, 1}, {3, 14}, 5},
                                     {"allowed-tools", {8, 1}, {9, 1}, 10},
                                     {"user-invocable", {11, 1}, {11, 16}, 11},
                                     {"metadata", {12, 1}, {12, 11}, 12},
                                 }));
  EXPECT_EQ(document.find("allowed-tools")->value.items, (std::vector<std::string>{"Read", "Write"}));
  EXPECT_EQ(document.find("user-invocable")->value.kind, FrontmatterValue::Kind::null);
  EXPECT_EQ(document.find("metadata")->value.kind, FrontmatterValue::Kind::mapping);
  EXPECT_EQ(document.text_of("name"), "\u65E5\u672C-skill");
}

// All four values hold the text true, but only the bare one is plain; quoting, a !!str tag or a
// literal block all clear the flag.
TEST(skill_document_places, tell_a_bare_value_from_a_quoted_one) {
  const SkillDocument document =
      read_skill_document("---\na: true\nb: \"true\"\nc: !!str true\nd: |\n  true\n---\n");
  ASSERT_EQ(document.entries.size(), 4u);
  EXPECT_TRUE(document.entries[0].value.plain);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(document.entries[i].value.plain) << i;
}

// A block that YAML refuses: each key that is valid alone keeps its value; a broken one gets the
// rest of its line, and an error with its place.
struct TolerantCase {
  const char* label;
  std::string block;
  // Every entry is listed, readable or not.
  std::vector<std::pair<std::string, std::string>> values;  // key and text, in order
  // Lines of the keys marked unreadable.
  std::vector<int> unreadable_lines;
  // Lines of the errors, in the order they are reported.
  std::vector<int> error_lines;
};

void PrintTo(const TolerantCase& c, std::ostream* out) { *out << c.label; }

class skill_document_tolerant : public ::testing::TestWithParam<TolerantCase> {};

TEST_P(skill_document_tolerant, keeps_what_each_key_alone_gives) {
  const TolerantCase& c = GetParam();
  const SkillDocument document = read_skill_document("---\n" + c.block + "---\n");
  EXPECT_FALSE(document.valid_yaml());
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<int> unreadable;
  for (const FrontmatterEntry& entry : document.entries) {
    values.emplace_back(entry.key, entry.value.text);
    if (!entry.readable) unreadable.push_back(entry.place.line);
  }
  std::vector<int> errors;
  for (const FrontmatterError& error : document.errors) errors.push_back(error.place.line);
  EXPECT_EQ(values, c.values);
  EXPECT_EQ(unreadable, c.unreadable_lines);
  EXPECT_EQ(errors, c.error_lines);
}

INSTANTIATE_TEST_SUITE_P(
    cases, skill_document_tolerant,
    ::testing::Values(
        TolerantCase{"unquoted_colon",
                     "name: my-skill\ndescription: Use when: the user needs X\nlicense: MIT\n",
                     {{"name", "my-skill"}, {"description", "Use when: the user needs X"}, {"license", "MIT"}},
                     {3},
                     {3}},
        TolerantCase{"a_comment_after_the_broken_value",
                     "description: Use when: asked # why\n",
                     {{"description", "Use when: asked"}},
                     {2},
                     {2}},
        TolerantCase{"quotes_of_a_broken_value_dropped",
                     "description: \"a\" b: c\nname: x\n",
                     {{"description", "\"a\" b: c"}, {"name", "x"}},
                     {2},
                     {2}},
        TolerantCase{"tab_indentation",
                     "name: x\nmetadata:\n\tversion: 1\ndescription: d\n",
                     {{"name", "x"}, {"metadata", "version: 1"}, {"description", "d"}},
                     {3},
                     {4}},
        TolerantCase{"two_broken_keys",
                     "name: a: b\ndescription: c: d\nlicense: MIT\n",
                     {{"name", "a: b"}, {"description", "c: d"}, {"license", "MIT"}},
                     {2, 3},
                     {2, 3}},
        TolerantCase{"unclosed_flow_list",
                     "allowed-tools: [Read, Write\nname: x\n",
                     {{"allowed-tools", "[Read, Write"}, {"name", "x"}},
                     {2},
                     {2}},
        TolerantCase{"a_line_that_is_no_key", "name: a: b\njust words\n", {{"name", "a: b"}}, {2}, {2, 3}}),
    [](const ::testing::TestParamInfo<TolerantCase>& info) { return std::string(info.param.label); });

TEST(skill_document_tolerant, says_when_the_block_nests_too_deeply_without_deepening_the_stack) {
  // 100000 "[" or 50000 "{" must be reported as too deep rather than followed, and the name on the
  // line before still reads as x.
  for (const std::string& value : {std::string(100000, '['), std::string(50000, '{') + "a: 1"}) {
    const SkillDocument document = read_skill_document("---\nname: x\ndescription: " + value + "\n---\n");
    ASSERT_FALSE(document.valid_yaml());
    EXPECT_TRUE(document.errors.front().too_deep) << document.errors.front().message;
    EXPECT_EQ(document.text_of("name"), "x");
  }
  // Deeper than the reader follows, yet small enough to be read as YAML at all.
  std::string nested = "---\nroot:\n";
  // Line depth is "k:" indented by depth spaces (depth 3 gives "   k:"), so 649 mappings nest
  // under root.
  for (int depth = 1; depth < 650; ++depth) nested += std::string(static_cast<std::size_t>(depth), ' ') + "k:\n";
  const SkillDocument document = read_skill_document(nested + "---\n");
  ASSERT_FALSE(document.valid_yaml());
  EXPECT_TRUE(document.errors.front().too_deep);
}

TEST(skill_document_tolerant, takes_a_block_too_large_for_yaml_line_by_line) {
  // The description alone is 300 KiB, too large for the YAML reading.
  std::string block = "name: big\ndescription: \"" + std::string(300 * 1024, 'x') + "\"\nversion: 2\n";
  const SkillDocument document = read_skill_document("---\n" + block + "---\nBody\n");
  ASSERT_EQ(document.errors.size(), 1u);
  EXPECT_EQ(document.errors[0].message, kTooLargeMessage);
  EXPECT_EQ(document.errors[0].place, (TextPlace{2, 1}));
  ASSERT_EQ(document.entries.size(), 3u);
  EXPECT_EQ(document.text_of("name"), "big");
  EXPECT_EQ(document.text_of("description").size(), 300u * 1024);
  EXPECT_EQ(document.body_line, 6);
}

TEST(skill_document_json, answers_the_block_keys_values_and_errors) {
  const Json json =
      to_json(read_skill_document("---\nname: a\ndescription: Use when: b\ntags: [x, y]\nmeta:\n  k: v\n---\nBody"));
  EXPECT_EQ(json["opened"], true);
  EXPECT_EQ(json["closing_line"], 7);
  EXPECT_EQ(json["body_line"], 8);
  EXPECT_EQ(json["valid_yaml"], false);
  EXPECT_EQ(json["errors"].size(), 1u);
  // Only the description line with its unquoted colon is in error; its value is still given as its
  // text.
  EXPECT_EQ(json["errors"][0]["line"], 3);
  EXPECT_EQ(json["name"], "a");
  EXPECT_EQ(json["description"], "Use when: b");
  ASSERT_EQ(json["entries"].size(), 4u);
  EXPECT_EQ(json["entries"][1]["readable"], false);
  // A sequence gives its items and whether they are all text, while a mapping gives only its kind.
  EXPECT_EQ(json["entries"][2]["value"], (Json{{"kind", "sequence"}, {"items", {"x", "y"}}, {"items_are_text", true}}));
  EXPECT_EQ(json["entries"][3]["value"], (Json{{"kind", "mapping"}}));
  // The mapping's entry spans its nested line, so it ends at 6.
  EXPECT_EQ(json["entries"][3]["last_line"], 6);
}

// The quick reading of simple blocks gives exactly what the YAML reader gives, key by key.
TEST(skill_document_simple_blocks, read_as_the_yaml_reader_reads_them) {
  // 10 keys, 52 values and 3 separators give 1560 texts before the corpus files are added, which
  // alone meets the final floor of 1500.
  const std::vector<std::string> keys = {"name", "a.b", "x_y", "A1", "true", "-x", "...", "null", "~", "k"};
  const std::vector<std::string> values = {
      "", "   ", "pdf-tools", "Anthropic's look-and-feel.", "e.g. (React, Tailwind), more", "a: b", "a #b", "a#b",
      "123", "true", "yes", "~", "null", "Null", "NULL", "nul", "-x", "x-", "a:b", "a:", "@x", "`x`", "%x", "!x",
      "&x", "*x", "|", ">", "? x", ", x", "été — dash", "--- x", "... x", "x ---", "[a]", "a [b]",
      "'a''b'", "'it''s'  ", "'a' # c", "'unclosed", "\"q\"", "\"q \"", "\"a'b\"", "\"\"", "''", "\"x\" y",
      "\"a\\tb\"", "tab\there", "bell\x07", "c1\xC2\x85", "bom\xEF\xBB\xBF", "x:y: z"};
  std::size_t compared = 0;
  for (const std::string& key : keys) {
    for (const std::string& value : values) {
      for (const std::string& separator : {std::string(": "), std::string(":"), std::string(":  ")}) {
        const std::string text = "---\n# about\n\nname: first\n" + key + separator + value +
                                 "\n  \ndescription: d\n# c\n---\nBody\n";
        // Equality covers the whole SkillDocument, places and errors included, not only the texts.
        EXPECT_EQ(read_skill_document(text), read_skill_document_by_yaml(text)) << key << separator << value;
        ++compared;
      }
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(PENWICK_CORPUS_DIR)) {
    if (entry.path().extension() != ".md") continue;
    const std::string text = testing::read_bytes(entry.path());
    const SkillDocument by_yaml = read_skill_document_by_yaml(text);
    EXPECT_EQ(read_skill_document(text), by_yaml) << entry.path();
    // The real skills, block values and all, are read without the YAML reader.
    if (entry.path().filename() == "SKILL.md") EXPECT_TRUE(read_simple_block(text, by_yaml.block_lines)) << entry.path();
    ++compared;
  }
  EXPECT_GT(compared, 1500u);
}

// Literal and folded values read quickly give exactly what the YAML reader gives, in every form
// around the ones read quickly, with LF and CR LF line breaks.
TEST(skill_document_simple_blocks, read_block_values_as_the_yaml_reader_reads_them) {
  const std::vector<std::string> headers = {"|",  "|-",  "|+",  ">",   ">-", ">+", "|2",  ">1-", "|-2",
                                            "|+-", "| # c", "|#c", ">  ", "|x", "| x", "--|", "|\t"};
  const std::vector<std::string> bodies = {
      "  one\n",
      "  one\n  two\n",
      "  one: two # three\n  'four' \"five\" [six] {seven} \\eight `nine` & *ten !eleven\n",
      "  one\n\n  two\n",
      "  one\n\n\n  two\n\n",
      "  one\n  two\n\n\n",
      "  one  \n  two \n",
      "    one\n    two\n",
      "  one\n    more\n  two\n",
      "  one\n    more\n    more\n\n  two\n",
      "    one\n  two\n",
      "  one\n   two\n",
      "   one\n  two\n",
      "\n  one\n",
      "  \n  one\n",
      "  one\n  \n  two\n",
      "  one\n    \n  two\n",
      "  one\n \n  two\n",
      "  one\n  two\n# comment\n",
      "  one\n\n# comment\n\n",
      "  one\n  # not a comment\n",
      "  one\n\t two\n",
      "  one\ttab\n",
      "  \ttab first\n",
      "  été — dash\n  ---\n  ...\n",
      "  - item\n  key: value\n",
      "  one\n two\n",
      "",
      "\n",
      "\n\n",
      "  bell\x07\n",
      "  c1\xC2\x85\n",
      "  bom\xEF\xBB\xBF\n"};
  const std::vector<std::string> afters = {"name: last\n", "", "  \n", "# c\nname: last\n", "\nname: last\n",
                                           "  stray: indented\n"};
  std::size_t compared = 0;
  std::size_t quick = 0;
  for (const std::string& header : headers) {
    for (const std::string& body : bodies) {
      for (const std::string& after : afters) {
        for (const bool crlf : {false, true}) {
          std::string text = "---\nname: first\ndescription: " + header + "\n" + body + after + "---\nBody\n";
          if (crlf) {
            std::string converted;
            // Each LF becomes CR LF, fences included, so both readers see a text that uses CR LF
            // throughout.
            for (const char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = std::move(converted);
          }
          const SkillDocument by_yaml = read_skill_document_by_yaml(text);
          const SkillDocument read = read_skill_document(text);
          // On failure the text is printed with escapes, along with both JSON forms for
          // comparison.
          EXPECT_EQ(read, by_yaml) << ::testing::PrintToString(text) << "\n"
                                   << to_json(read).dump() << "\n"
                                   << to_json(by_yaml).dump();
          // quick counts the texts the quick path accepted; its floor of 700 makes sure equality
          // is not met only by texts the quick path declines.
          if (read_simple_block(text, by_yaml.block_lines)) ++quick;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 3000u);
  EXPECT_GT(quick, 700u);
}

struct LowerCase {
  const char* label;
  std::string upper;
  std::string lower;
};

void PrintTo(const LowerCase& c, std::ostream* out) { *out << c.label; }

class skills_lower_case : public ::testing::TestWithParam<LowerCase> {};

// lower_case works on UTF-8 strings; the output can be longer than the input, as the
// dotted_capital_i case gives two code points for one.
TEST_P(skills_lower_case, maps_to_the_default_lower_case) { EXPECT_EQ(lower_case(GetParam().upper), GetParam().lower); }

// The case tables are checked as given. A capital sigma lowers differently at the end of a word
// than alone, as final_sigma and lone_sigma pin down. Characters without case pass through
// unchanged, and bytes that are not valid UTF-8 are kept while the ASCII around them is still
// lowered.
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

// White space inside the text is kept, and the trimmed set includes non-ASCII characters such as
// U+0085 and U+3000 along with tabs and line breaks; trim_start_white_space leaves the end alone.
TEST(skills_trim, removes_unicode_white_space_at_both_ends_only) {
  EXPECT_EQ(trim_white_space("\u3000\t a \u00A0b\r\n\u2028"), "a \u00A0b");
  EXPECT_EQ(trim_white_space("\u200B a"), "\u200B a");  // zero width space is not White_Space
  EXPECT_EQ(trim_white_space(" \u0085"), "");
  EXPECT_EQ(trim_start_white_space(" \u2000x "), "x ");
}

}  // namespace
}  // namespace penwick
