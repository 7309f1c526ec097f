#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "skills/skill_checks.h"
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

struct RuleCase {
  const char* title;
  std::string text;
  std::vector<std::string> expected;
  std::map<std::string, std::string> files = {};  // created beside SKILL.md
};

const std::string kClean = "---\nname: pdf-tools\ndescription: Fills in PDF forms.\n---\n\n# PDF tools\n";

std::string with_name(const std::string& name) {
  return "---\nname: " + name + "\ndescription: Does things.\n---\nBody\n";
}

std::string with_description(const std::string& description) {
  return "---\nname: pdf-tools\ndescription: " + description + "\n---\nBody\n";
}

std::string with_body(const std::string& body) {
  return "---\nname: pdf-tools\ndescription: Fills in PDF forms.\n---\n" + body;
}

std::string lines(int n) {
  std::string body;
  for (int i = 1; i <= n; ++i) body += "line " + std::to_string(i) + "\n";
  return body;
}

class SkillRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SkillRules, give_exactly_the_expected_problems) {
  const RuleCase& rule = GetParam();
  TempDir dir;
  const auto skill = dir.write("pdf-tools/SKILL.md", rule.text);
  for (const auto& [relative, contents] : rule.files) dir.write(fs::path("pdf-tools") / relative, contents);
  EXPECT_EQ(codes(check_skill_text(rule.text, skill.parent_path())), rule.expected) << rule.title;
}

INSTANTIATE_TEST_SUITE_P(
    cases, SkillRules,
    ::testing::Values(
        RuleCase{"clean", kClean, {}},
        RuleCase{"clean with CRLF and a byte order mark",
                 "\xEF\xBB\xBF---\r\nname: pdf-tools\r\ndescription: Fills in PDF forms.\r\n---\r\nBody\r\n",
                 {}},
        RuleCase{"every known key",
                 "---\nname: pdf-tools\ndescription: d\nlicense: MIT\nallowed-tools: Read\n"
                 "metadata:\n  version: 1\ncompatibility: claude-code\n---\n",
                 {}},
        RuleCase{"no block", "# Just a heading\n", {"frontmatter-missing@1"}},
        RuleCase{"space before the fence", " ---\nname: pdf-tools\n---\n", {"frontmatter-missing@1"}},
        RuleCase{"never closed", "---\nname: pdf-tools\ndescription: d\n", {"frontmatter-unclosed@1"}},
        RuleCase{"bad YAML, with its line",
                 "---\nname: pdf-tools\ndescription: [unclosed\n---\n",
                 {"frontmatter-invalid@4"}},
        RuleCase{"a colon in a plain value",
                 "---\nname: pdf-tools\ndescription: Use when: always\n---\n",
                 {"frontmatter-invalid@3"}},
        RuleCase{"not a mapping", "---\n- a\n- b\n---\n", {"frontmatter-not-mapping@2"}},
        RuleCase{"empty block", "---\n---\nBody\n", {"name-missing", "description-missing"}},
        RuleCase{"repeated key",
                 "---\nname: pdf-tools\nname: pdf-tools\ndescription: d\n---\n",
                 {"frontmatter-duplicate-key@3"}},
        RuleCase{"unknown keys warn",
                 "---\nname: pdf-tools\ndescription: d\nversion: 2\ntags: [a]\n---\n",
                 {"unknown-key@4", "unknown-key@5"}},
        RuleCase{"name missing", "---\ndescription: d\n---\n", {"name-missing"}},
        RuleCase{"name empty", "---\nname: ''\ndescription: d\n---\n", {"name-empty@2"}},
        RuleCase{"name a list", "---\nname: [a]\ndescription: d\n---\n", {"name-not-text@2"}},
        RuleCase{"upper case", with_name("PDF-tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"underscore", with_name("pdf_tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"leading hyphen", with_name("-pdf-tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"double hyphen", with_name("pdf--tools"), {"name-format@2", "name-folder-mismatch@2"}},
        RuleCase{"reserved word", with_name("claude-pdf"), {"name-reserved@2", "name-folder-mismatch@2"}},
        RuleCase{"both reserved words",
                 with_name("anthropic-claude"),
                 {"name-reserved@2", "name-reserved@2", "name-folder-mismatch@2"}},
        RuleCase{"65 characters", with_name(std::string(65, 'a')), {"name-too-long@2", "name-folder-mismatch@2"}},
        RuleCase{"other folder", with_name("pdf-helper"), {"name-folder-mismatch@2"}},
        RuleCase{"quoted name is the same name", "---\nname: \"pdf-tools\"\ndescription: d\n---\n", {}},
        RuleCase{"description missing", "---\nname: pdf-tools\n---\n", {"description-missing"}},
        RuleCase{"description blank", "---\nname: pdf-tools\ndescription: \"  \"\n---\n", {"description-empty@3"}},
        RuleCase{
            "description with markup", with_description("Makes <b>bold</b> text"), {"description-angle-brackets@3"}},
        RuleCase{"1,024 characters pass", with_description(std::string(1024, 'x')), {}},
        RuleCase{"1,025 characters", with_description(std::string(1025, 'x')), {"description-too-long@3"}},
        RuleCase{"characters, not bytes",
                 with_description(std::string(1018, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
                 {}},
        RuleCase{"folded description joined before counting",
                 "---\nname: pdf-tools\ndescription: >\n  Fills in\n  PDF forms.\n---\n",
                 {}},
        RuleCase{"500 body lines pass", with_body(lines(500)), {}},
        RuleCase{"501 body lines", with_body(lines(501)), {"body-too-long@505"}},
        RuleCase{"links that resolve",
                 with_body("See [forms](references/forms.md) and `scripts/fill.py`.\n"
                           "[guide]: ./references/guide%20two.md\n"),
                 {},
                 {{"references/forms.md", "x"}, {"scripts/fill.py", "x"}, {"references/guide two.md", "x"}}},
        RuleCase{"links to nothing",
                 with_body("Intro\nSee [forms](references/forms.md#top).\n"
                           "Run `python scripts/fill.py`.\n"),
                 {"link-missing@6", "link-missing@7"}},
        RuleCase{"links outside",
                 with_body("[up](../other/SKILL.md) and [root](/etc/passwd)\n"),
                 {"link-outside@5", "link-outside@5"}},
        RuleCase{"web links, anchors and placeholders are not files",
                 with_body("[site](https://example.com) [top](#usage) [mail](mailto:a@b.c) "
                           "`scripts/<name>.py` `references/*.md`\n"),
                 {}},
        RuleCase{"fenced code is not checked", with_body("```bash\npython scripts/missing.py\n```\n"), {}},
        RuleCase{
            "a folder link with a slash", with_body("All in [refs](references/).\n"), {}, {{"references/a.md", "x"}}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "case_" + std::to_string(info.index); });

TEST(skill_checks, listing_warning_counts_name_and_description_together) {
  TempDir dir;
  const std::string name(60, 'a');
  const auto folder = dir.path() / name;
  const std::string within = "---\nname: " + name + "\ndescription: " + std::string(1024, 'x') + "\n---\n";
  EXPECT_EQ(codes(check_skill_text(within, folder)), std::vector<std::string>{});
  // With the name's limit, 1,536 is only passed by a description over its own limit; both are reported.
  const std::string over = "---\nname: " + name + "\ndescription: " + std::string(1480, 'x') + "\n---\n";
  EXPECT_EQ(codes(check_skill_text(over, folder)),
            (std::vector<std::string>{"description-too-long@3", "listing-too-long@3"}));
}

TEST(skill_checks, messages_name_the_problem_in_words) {
  TempDir dir;
  const auto problems = check_skill_text(with_name("claude-pdf"), dir.path() / "pdf-tools");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].severity, Severity::error);
  EXPECT_EQ(problems[0].field, "name");
  EXPECT_EQ(problems[0].message, "The name may not contain the reserved word \u201Cclaude\u201D.");
  EXPECT_EQ(problems[1].message,
            "The name \u201Cclaude-pdf\u201D differs from the folder's name \u201Cpdf-tools\u201D; Claude identifies "
            "the skill by its folder.");
}

// What each skill of the corpus really has. The corpus keeps only each SKILL.md, so the files that
// the bodies point to are missing in this copy; claude-api really breaks three of the rules.
TEST(skill_checks, corpus_skills_give_their_real_problems) {
  const fs::path corpus = fs::path(PENWICK_CORPUS_DIR) / "skills";
  const std::vector<std::string> reference_links = {
      "link-missing@58",  "link-missing@62",  "link-missing@66",  "link-missing@83",  "link-missing@84",
      "link-missing@155", "link-missing@204", "link-missing@216", "link-missing@223", "link-missing@231"};
  const std::map<std::string, std::vector<std::string>> expected = {
      {"claude-api", {"name-reserved@2", "description-too-long@3", "body-too-long@509"}},
      {"mcp-builder", reference_links},
      {"skill-creator",
       {"link-missing@161", "link-missing@231", "link-missing@304", "link-missing@364", "link-missing@467",
        "link-missing@468"}},
      {"web-artifacts-builder", {"link-missing@10", "link-missing@12"}},
      {"webapp-testing", {"link-missing@12", "link-missing@85"}},
  };
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (!entry.is_directory()) continue;
    Result<std::vector<SkillProblem>> problems = check_skill_file(entry.path() / "SKILL.md");
    ASSERT_TRUE(problems) << problems.error();
    if (!problems->empty()) found[entry.path().filename().string()] = codes(*problems);
  }
  EXPECT_EQ(found, expected);
}

TEST(skill_checks, commands_check_unsaved_text_a_file_and_every_listed_skill) {
  IsolatedHome home;
  TempDir dir;
  const auto good = dir.write("pdf-tools/SKILL.md", kClean);
  const auto bad = dir.write("other/SKILL.md", with_name("Bad"));
  CommandRig rig;

  Answer unsaved = rig.call("check_skill", {{"path", good.string()}, {"contents", with_name("PDF")}});
  ASSERT_TRUE(unsaved) << unsaved.error();
  EXPECT_EQ(unsaved.value()["problems"][0]["code"], "name-format");
  EXPECT_EQ(unsaved.value()["problems"][0]["severity"], "error");
  EXPECT_EQ(unsaved.value()["problems"][0]["line"], 2);

  Answer saved = rig.call("check_skill", {{"path", good.string()}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value(), (Json{{"problems", Json::array()}}));

  Answer missing = rig.call("check_skill", {{"path", (dir / "nowhere/SKILL.md").string()}});
  EXPECT_FALSE(missing);

  Answer catalogued = rig.call("scan_skills_in", {{"scope", "folder"}, {"folder", dir.path().string()}});
  ASSERT_TRUE(catalogued) << catalogued.error();
  Answer all = rig.call("check_skills");
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all.value().size(), 2u);
  std::map<std::string, std::size_t> counts;
  for (const Json& item : all.value()) counts[item["path"].get<std::string>()] = item["problems"].size();
  ASSERT_TRUE(counts.contains(testing::written(good)) && counts.contains(testing::written(bad))) << all.value();
  EXPECT_EQ(counts[testing::written(good)], 0u);
  EXPECT_EQ(counts[testing::written(bad)], 2u);  // the format, and the folder named "other"
}

}  // namespace
}  // namespace penwick
