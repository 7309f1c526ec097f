/*
 * Tests the skill engine's name rules, installing and uninstalling skills as links in the home
 * skills folder, rewriting a SKILL.md frontmatter name, and the commands a page calls for these.
 * Each test gets a private home through IsolatedHome and builds skill folders in TempDir folders.
 * It then checks both the exact Status or Result text and what is left on disk. Install tests
 * allow for platforms where installing makes no links: they either skip, or build their expected
 * refusal with refused_install. Command tests go through CommandRig or run_command with a fake
 * host that records emitted events, window requests and started programs, so event order and
 * payloads can be compared.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/side_panel.h"
#include "settings/view_file.h"
#include "skills/skill_document.h"
#include "skills/skill_commands.h"
#include "skills/skill_install.h"
#include "skills/skill_list.h"
#include "skills/skill_reader.h"
#include "skills/skill_repair.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::IsolatedHome;
using testing::read_bytes;
using testing::TempDir;
using testing::written;

// The exact refusal uninstall_skill gives for a folder or plain file under the name. It is
// compared whole, so the dash character in it must match too.
const char* const kNotSymlinkToRemove = "Not a symlink \u2014 refusing to remove.";

// One row of the name table. label becomes the generated test's name, and problem is the expected
// message, or nullopt when the name is accepted.
struct NameCase {
  const char* label;
  std::string name;
  std::optional<std::string> problem;
};

// gtest prints a failing parameter through this overload, so the report shows the label rather
// than the raw bytes of a 65-character name.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class skills_name_rule : public ::testing::TestWithParam<NameCase> {};

// Each row gives only the first rule the name breaks, so rows that break several rules pin the
// order in which validate_skill_name checks them.
TEST_P(skills_name_rule, gives_the_first_failing_rule) {
  EXPECT_EQ(validate_skill_name(GetParam().name), GetParam().problem);
}

// The four answers validate_skill_name can give. The install, uninstall and fix tests below expect
// the same words, because those paths answer with the name rules' own message.
const std::string kEmpty = "Name cannot be empty.";
const std::string kTooLong = "Name is too long (max 64 characters).";
const std::string kCharacters = "Use only letters, numbers, hyphens and underscores.";
const std::string kStart = "Name must start with a letter or number.";

// Checks run in this order: empty, then length, then allowed characters, then the first character.
// Length is counted in bytes. "bytes_65_chars_64" is 63 'a' plus a two-byte é, so 65 bytes and 64
// characters, and it is still too long. "bytes_64_accented" is 62 + 2 = 64 bytes, so it passes the
// length check and fails on characters. "-my skill" breaks both the character and start rules and
// gets kCharacters, so characters are checked first.
INSTANTIATE_TEST_SUITE_P(
    cases, skills_name_rule,
    ::testing::Values(NameCase{"empty", "", kEmpty}, NameCase{"ascii_65", std::string(65, 'a'), kTooLong},
                      NameCase{"ascii_64", std::string(64, 'a'), std::nullopt},
                      NameCase{"bytes_65_chars_64", std::string(63, 'a') + "\u00E9", kTooLong},
                      NameCase{"bytes_64_accented", std::string(62, 'a') + "\u00E9", kCharacters},
                      NameCase{"space", "my skill", kCharacters}, NameCase{"dot", "my.skill", kCharacters},
                      NameCase{"slash", "my/skill", kCharacters}, NameCase{"backslash", "my\\skill", kCharacters},
                      NameCase{"accented", "caf\u00E9", kCharacters},
                      NameCase{"characters_before_start", "-my skill", kCharacters},
                      NameCase{"leading_hyphen", "-skill", kStart}, NameCase{"leading_underscore", "_skill", kStart},
                      NameCase{"only_hyphen", "-", kStart}, NameCase{"mixed_good", "My_Skill-2", std::nullopt},
                      NameCase{"digit_first", "9lives", std::nullopt}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Writes folder/SKILL.md whose frontmatter declares the folder's own name, so the reader sees no
// name mismatch, and gives back the folder path under root.
fs::path make_skill(const TempDir& root, const std::string& folder) {
  root.write(fs::path(folder) / "SKILL.md", "---\nname: " + folder + "\n---\n");
  return root / folder;
}

// own_type reports a link as a link rather than as what it points to, so these helpers judge the
// entry in the skills folder itself.
bool is_link(const fs::path& path) { return platform::own_type(path) == platform::OwnType::link; }

bool is_missing(const fs::path& path) { return platform::own_type(path) == platform::OwnType::missing; }

// Installing on a system where it makes no links always ends in the one message.
#define PENWICK_SKIP_WHERE_INSTALL_MAKES_NO_LINKS()                                      \
  do {                                                                                   \
    if (!platform::kInstallMakesLinks) GTEST_SKIP() << "installing makes no links here"; \
  } while (0)

// What an install that gets past the name and folder checks answers when it is refused.
std::string refused_install(const std::string& refusal) {
  // Where installing makes no links, every request that passes the name and source checks ends in
  // kInstallNeedsLinks. The test's own refusal, such as the "not a symlink" text, is therefore
  // expected only where links are made.
  return platform::kInstallMakesLinks ? refusal : std::string(kInstallNeedsLinks);
}

// Constructing and at once destroying an ofstream creates an empty file, or empties an existing
// one.
void touch(const fs::path& path) { std::ofstream{path}; }

// The link must be named by the requested name "pen", not the folder's "writer", and must point at
// the folder by its full path. build_skill_list then reports the skill as installed through that
// link.
TEST(skills_install, links_the_folder_into_the_skills_folder_by_absolute_path) {
  PENWICK_SKIP_WHERE_INSTALL_MAKES_NO_LINKS();
  PENWICK_SKIP_WITHOUT_FOLDER_LINKS();
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  ASSERT_TRUE(install_skill(written(folder), "pen").ok());

  const fs::path link = home.home() / ".claude/skills/pen";
  ASSERT_TRUE(is_link(link));
  EXPECT_EQ(platform::read_link(link), folder);
  const std::vector<SkillRecord> list = build_skill_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].installed_as, "pen");
  EXPECT_EQ(list[0].install_kind, "symlink");
}

// The install is given the bare text "rel", resolved against the working folder, which is switched
// to the projects folder for the call.
TEST(skills_install, makes_a_relative_folder_absolute) {
  PENWICK_SKIP_WHERE_INSTALL_MAKES_NO_LINKS();
  PENWICK_SKIP_WITHOUT_FOLDER_LINKS();
  IsolatedHome home;
  TempDir projects;
  make_skill(projects, "rel");
  const fs::path old = fs::current_path();
  fs::current_path(projects.path());
  const Status status = install_skill("rel", "rel");
  // The working folder is restored before the ASSERT, so a failure cannot leave later tests
  // running inside a folder that TempDir deletes.
  fs::current_path(old);
  ASSERT_TRUE(status.ok()) << status.error();
  // The link's target must be the absolute projects/rel. A relative target "rel" would be resolved
  // against the skills folder, where no such folder exists.
  EXPECT_EQ(platform::read_link(home.home() / ".claude/skills/rel"), projects / "rel");
  // Reading SKILL.md through the link proves the link resolves to a real skill folder.
  EXPECT_TRUE(fs::exists(home.home() / ".claude/skills/rel/SKILL.md"));
}

// A second skill under an installed name would silently take the first one's place: refused with
// the reason. The same skill again, or a link whose folder is gone, is linked anew.
TEST(skills_install, relinks_the_same_skill_or_a_dangling_link_and_never_replaces_another_skill) {
  PENWICK_SKIP_WHERE_INSTALL_MAKES_NO_LINKS();
  IsolatedHome home;
  TempDir projects;
  const fs::path old_target = make_skill(projects, "old");
  const fs::path new_target = make_skill(projects, "new");
  const fs::path skills = home.home() / ".claude/skills";
  fs::create_directories(skills);
  // Three existing links: "taken" points at another skill, "again" already points at the skill
  // being installed, and "dangling" points at a folder that was never created.
  PENWICK_LINK_FOLDER_OR_SKIP(old_target, skills / "taken");
  PENWICK_LINK_FOLDER_OR_SKIP(new_target, skills / "again");
  PENWICK_LINK_FOLDER_OR_SKIP(projects / "gone", skills / "dangling");

  const Status refused = install_skill(written(new_target), "taken");
  ASSERT_FALSE(refused.ok());
  // The refusal names the current target in its written form, so the user sees which skill holds
  // the name.
  EXPECT_EQ(refused.error(), "'taken' already exists in ~/.claude/skills and links to " + written(old_target) +
                                 " \u2014 not overwriting.");
  // After the refusal, the link still points at the old skill.
  EXPECT_EQ(platform::read_link(skills / "taken"), old_target);

  // Installing over a link to the same folder, or over a link whose target is gone, succeeds and
  // points the link at the new source.
  ASSERT_TRUE(install_skill(written(new_target), "again").ok());
  ASSERT_TRUE(install_skill(written(new_target), "dangling").ok());
  EXPECT_EQ(platform::read_link(skills / "again"), new_target);
  EXPECT_EQ(platform::read_link(skills / "dangling"), new_target);
  // Replacing links never touches the folders they pointed at.
  EXPECT_TRUE(fs::exists(old_target / "SKILL.md"));
}

// A real folder and a plain file under the wanted name are both refused. Neither is replaced by a
// link, and the folder with its contents stays.
TEST(skills_install, refuses_to_overwrite_an_entry_that_is_not_a_link) {
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  const fs::path skills = home.home() / ".claude/skills";
  fs::create_directories(skills / "taken");
  touch(skills / "file");

  // Taking the name by value builds a std::string from each literal, so it can be concatenated
  // into the expected message.
  for (const std::string name : {"taken", "file"}) {
    const Status status = install_skill(written(folder), name);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), refused_install("'" + name +
                                              "' already exists in ~/.claude/skills and is not a symlink \u2014 "
                                              "not overwriting."));
    EXPECT_FALSE(is_link(skills / name));
  }
  EXPECT_TRUE(fs::is_directory(skills / "taken"));
}

// Every row fails a check on the name or the source, and the skills folder's parent must still be
// missing afterwards. This shows both checks come before anything is created. A plain file and an
// empty path both count as a missing source folder. The last row breaks both checks and gets
// kEmpty, so the name is checked before the source.
TEST(skills_install, checks_name_and_source_before_creating_the_skills_folder) {
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  const fs::path file = projects.write("plain.txt", "x");
  struct Case {
    std::string dir;
    std::string name;
    std::string error;
  };
  for (const Case& c : {Case{written(folder), "bad name", kCharacters},
                        Case{written(projects / "gone"), "ok", "Source folder not found."},
                        Case{written(file), "ok", "Source folder not found."},
                        Case{"", "ok", "Source folder not found."}, Case{written(projects / "gone"), "", kEmpty}}) {
    const Status status = install_skill(c.dir, c.name);
    ASSERT_FALSE(status.ok()) << c.dir;
    EXPECT_EQ(status.error(), c.error);
    EXPECT_FALSE(fs::exists(home.home() / ".claude")) << c.dir;
  }
}

// A plain file where the skills folder's parent should be makes folder creation fail. The
// operating system's own error text is passed through unchanged as the refusal.
TEST(skills_install, reports_a_skills_folder_that_cannot_be_created) {
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  touch(home.home() / ".claude");
  const Status status = install_skill(written(folder), "writer");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), refused_install(platform::os_error_text(testing::kFileInTheWay)));
}

// Where installing makes no links, the refusal comes before the skills folder would be created,
// and an existing link under the name is left alone.
TEST(skills_install, where_it_makes_no_links_declines_before_touching_the_skills_folder) {
  if (platform::kInstallMakesLinks) GTEST_SKIP() << "installing makes links here";
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  Status status = install_skill(written(folder), "writer");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kInstallNeedsLinks);
  EXPECT_FALSE(fs::exists(home.home() / ".claude")) << "a missing skills folder is not created";

  const fs::path skills = home.home() / ".claude/skills";
  fs::create_directories(skills);
  // A link made by the test itself stands in the way, so the second install would have to replace
  // it.
  PENWICK_LINK_FOLDER_OR_SKIP(folder, skills / "writer");
  status = install_skill(written(make_skill(projects, "other")), "writer");
  EXPECT_EQ(status.error(), kInstallNeedsLinks);
  EXPECT_EQ(platform::read_link(skills / "writer"), folder) << "an existing link of that name stays";
}

// Live and dangling links are both removed, and the folder a link pointed at keeps its files. A
// real folder or a plain file under the name is refused and left in place.
TEST(skills_uninstall, removes_only_links) {
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  const fs::path skills = home.home() / ".claude/skills";
  make_skill(projects, "unused");
  fs::create_directories(skills / "inside");
  touch(skills / "file");
  PENWICK_LINK_FOLDER_OR_SKIP(folder, skills / "linked");
  PENWICK_LINK_FOLDER_OR_SKIP(projects / "gone", skills / "dangling");

  EXPECT_TRUE(uninstall_skill("linked").ok());
  EXPECT_TRUE(uninstall_skill("dangling").ok());
  EXPECT_TRUE(is_missing(skills / "linked"));
  EXPECT_TRUE(is_missing(skills / "dangling"));
  EXPECT_TRUE(fs::exists(folder / "SKILL.md"));

  for (const char* name : {"inside", "file"}) {
    const Status status = uninstall_skill(name);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), kNotSymlinkToRemove);
    EXPECT_TRUE(fs::exists(skills / name));
  }
}

// Uninstalling a name that was never installed succeeds without creating any folder. "../escape"
// is refused by the name rules before any path is built from it: '.' and '/' fail the character
// rule, which is checked before the start rule that '.' also breaks.
TEST(skills_uninstall, succeeds_without_an_entry_and_checks_the_name_first) {
  IsolatedHome home;
  EXPECT_TRUE(uninstall_skill("never-installed").ok());
  EXPECT_FALSE(fs::exists(home.home() / ".claude"));
  const Status status = uninstall_skill("../escape");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kCharacters);
}

// One row of the repair table. An empty error means the rewrite must succeed and give exactly
// after; otherwise it must fail with that message.
struct RepairCase {
  const char* label;
  std::string before;
  std::string after;  // empty when the repair fails
  std::string error;
};

void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.label; }

class skills_repair_text : public ::testing::TestWithParam<RepairCase> {};

// with_skill_name works only on text and gives either the rewritten text or a message, so these
// rows need no files.
TEST_P(skills_repair_text, rewrites_only_the_name_line_the_reader_reads) {
  const RepairCase& c = GetParam();
  const Result<std::string> repaired = with_skill_name(c.before, "fixed");
  if (c.error.empty()) {
    ASSERT_TRUE(repaired.ok()) << repaired.error();
    EXPECT_EQ(*repaired, c.after);
  } else {
    ASSERT_FALSE(repaired.ok());
    EXPECT_EQ(repaired.error(), c.error);
  }
}

// Given when the text, after any leading byte order mark, does not begin with a fence line. This
// includes an empty file and a bare "---" with no line break after it.
const std::string kNoBlock = "This file has no frontmatter block to fix.";
// Given when no later line is exactly the closing fence. A line of four hyphens, or the end of the
// text, does not close the block.
const std::string kNotClosed = "Frontmatter block is not closed.";
// Given when the rewrite cannot say which line the reader takes as the name. Examples are
// "name:old" with no space, and a new name line placed above a line the reader cannot place.
const std::string kUnsafe = "The name cannot be rewritten safely in this frontmatter; edit it in the editor.";

// Only a top-level "name:" line counts. Indented ones under a mapping or inside a block value do
// not, and "names:" or "Name:" is a different key. Of two top-level name lines, the last one is
// rewritten. With none, "name: fixed" is inserted right after the opening fence. The new value is
// written bare: quotes go, a trailing comment stays, and a multi-line value becomes one line. Each
// line keeps its own LF or CRLF, a lone CR inside a line stays, and the first closing fence ends
// the block.
INSTANTIATE_TEST_SUITE_P(
    cases, skills_repair_text,
    ::testing::Values(
        RepairCase{"replaces_value", "---\nname: old\ndescription: d\n---\nbody\n",
                   "---\nname: fixed\ndescription: d\n---\nbody\n", ""},
        RepairCase{"nested_name_untouched", "---\nmeta:\n  name: inner\nname: top\n---\n",
                   "---\nmeta:\n  name: inner\nname: fixed\n---\n", ""},
        RepairCase{"a_broken_line_below_a_new_name_is_refused", "---\n\t\u3000name: x\nmeta:\n  name: y\n---\n", "",
                   kUnsafe},
        RepairCase{"name_in_a_block_value_untouched", "---\ndescription: |\n  name: in text\n---\n",
                   "---\nname: fixed\ndescription: |\n  name: in text\n---\n", ""},
        RepairCase{"last_of_two_is_the_one_read", "---\nname: a\nname: b\n---\n", "---\nname: a\nname: fixed\n---\n",
                   ""},
        RepairCase{"bare_value_for_quoted", "---\nname: \"old\"\n---\n", "---\nname: fixed\n---\n", ""},
        RepairCase{"comment_kept", "---\nname: 'old' # was renamed\n---\n", "---\nname: fixed # was renamed\n---\n",
                   ""},
        RepairCase{"a_value_over_lines_becomes_one", "---\nname: >\n  old\n  name\nlicense: MIT\n---\n",
                   "---\nname: fixed\nlicense: MIT\n---\n", ""},
        RepairCase{"no_space_after_colon_is_no_key", "---\nname:old\n---\n", "", kUnsafe},
        RepairCase{"inserts_when_missing", "---\ndescription: d\nnames: x\nName: y\n---\n",
                   "---\nname: fixed\ndescription: d\nnames: x\nName: y\n---\n", ""},
        RepairCase{"body_name_untouched", "---\ndescription: d\n---\nname: body\n",
                   "---\nname: fixed\ndescription: d\n---\nname: body\n", ""},
        RepairCase{"empty_block", "---\n\n---\nbody", "---\nname: fixed\n\n---\nbody", ""},
        RepairCase{"blank_lines_kept", "---\n\nname: a\n\n\n---\n", "---\n\nname: fixed\n\n\n---\n", ""},
        RepairCase{"crlf", "---\r\nname: old\r\ndescription: d\r\n---\r\nbody\r\n",
                   "---\r\nname: fixed\r\ndescription: d\r\n---\r\nbody\r\n", ""},
        RepairCase{"crlf_replaced_last", "---\r\ndescription: d\r\nname: old\r\n---\r\n",
                   "---\r\ndescription: d\r\nname: fixed\r\n---\r\n", ""},
        RepairCase{"crlf_inserted", "---\r\ndescription: d\r\n---\r\n",
                   "---\r\nname: fixed\r\ndescription: d\r\n---\r\n", ""},
        RepairCase{"crlf_blank_block_inserted", "---\r\n\r\n---\r\nbody\r\n",
                   "---\r\nname: fixed\r\n\r\n---\r\nbody\r\n", ""},
        RepairCase{"mixed_breaks_each_kept", "---\nname: old\r\ndescription: d\n---\r\n",
                   "---\nname: fixed\r\ndescription: d\n---\r\n", ""},
        RepairCase{"lone_cr_inside_a_line_kept", "---\nname: old\ndescription: a\rb\n---\n",
                   "---\nname: fixed\ndescription: a\rb\n---\n", ""},
        RepairCase{"bom_kept", "\xEF\xBB\xBF---\nname: old\n---\n", "\xEF\xBB\xBF---\nname: fixed\n---\n", ""},
        RepairCase{"first_fence_closes", "---\n---\nbody\n---\nrest", "---\nname: fixed\n---\nbody\n---\nrest",
                   ""},
        RepairCase{"four_hyphens_do_not_close", "---\nname: a\n---- more\nx", "", kNotClosed},
        RepairCase{"closed_at_once_gets_a_name", "---\n---\nbody\n", "---\nname: fixed\n---\nbody\n", ""},
        RepairCase{"closed_at_once_crlf", "---\r\n---\r\nname: body\r\n",
                   "---\r\nname: fixed\r\n---\r\nname: body\r\n", ""},
        RepairCase{"never_closed", "---\nname: a\n", "", kNotClosed},
        RepairCase{"no_opening", "# Title\n---\n", "", kNoBlock},
        RepairCase{"trailing_space_after_opening", "--- \nname: a\n---\n", "--- \nname: fixed\n---\n", ""},
        RepairCase{"shorter_than_opening", "---", "", kNoBlock}, RepairCase{"empty_file", "", "", kNoBlock},
        RepairCase{"bom_only", "\xEF\xBB\xBF", "", kNoBlock},
        RepairCase{"bom_without_block", "\xEF\xBB\xBF# Title\n", "", kNoBlock}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.label); });

// The corpus skill is copied into a folder called "creator", so its declared name no longer
// matches. The fix_skill_name command must change only the name line and answer null.
TEST(skills_fix_name, repairs_a_corpus_skill_so_that_it_matches_its_folder) {
  TempDir root;
  const fs::path file = root / "creator/SKILL.md";
  fs::create_directories(file.parent_path());
  fs::copy_file(fs::path(PENWICK_CORPUS_DIR) / "skills/skill-creator/SKILL.md", file);
  const std::string before = read_bytes(file);
  ASSERT_TRUE(read_skill(file)->name_mismatch);

  CommandRig rig;
  const Answer answer = rig.call("fix_skill_name", {{"path", file.string()}, {"name", "creator"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  const std::optional<SkillRecord> record = read_skill(file);
  EXPECT_FALSE(record->name_mismatch);
  EXPECT_EQ(record->fm_name, "creator");
  std::string expected = before;
  // The expected bytes are the original with just the first "name: skill-creator" replaced. Every
  // other byte, including the body, must stay as it was.
  expected.replace(expected.find("name: skill-creator"), std::string("name: skill-creator").size(), "name: creator");
  EXPECT_EQ(read_bytes(file), expected);
  // Pages hear of it, with the text written, so that an editor holding the file takes the name.
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0].name, "skill-name-fixed");
  // The event carries the text actually written, so a page holding the file can take it without
  // reading the file again.
  EXPECT_EQ(rig.host.events[0].payload,
            (Json{{"path", file.string()}, {"name", "creator"}, {"contents", expected}}));

  // A repair that fails tells nobody.
  const Answer refused = rig.call("fix_skill_name", {{"path", file.string()}, {"name", "no good"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(rig.host.events.size(), 1u);
}

TEST(skills_fix_name, keeps_the_byte_order_mark_and_the_crlf_line_breaks_of_tricky_files) {
  TempDir root;
  for (const char* name : {"bom.md", "crlf.md"}) {
    const fs::path file = root / name;
    fs::copy_file(fs::path(PENWICK_CORPUS_DIR) / "tricky" / name, file);
    const std::string before = read_bytes(file);
    // fix_skill_name answers the text it wrote, which must be byte for byte the file as read back.
    const Result<std::string> written = fix_skill_name(file.string(), "renamed");
    ASSERT_TRUE(written.ok()) << name;
    const std::string after = read_bytes(file);
    EXPECT_EQ(*written, after) << name;
    // Only the name's value changes; every line break stays as it was.
    const std::size_t at = before.find("name: ") + 6;
    const std::size_t end = before.find_first_of("\r\n", at);
    EXPECT_EQ(after, before.substr(0, at) + "renamed" + before.substr(end)) << name;
  }
  // The whole CRLF file is spelled out, so every "\r\n", in the frontmatter and in the body, is
  // checked to have survived.
  EXPECT_EQ(read_bytes(root / "crlf.md"),
            "---\r\nname: renamed\r\ndescription: Written on Windows.\r\nmetadata:\r\n  version: \"1.2\"\r\n"
            "  owner: docs-team\r\n---\r\n\r\n# CRLF\r\n\r\nLine two.\r\n");
}

// A bad name, text that is not UTF-8, a file with no block, a missing file and a folder given as
// the file all fail. Each fails with its own message, and any file that existed keeps its bytes.
TEST(skills_fix_name, leaves_the_file_alone_when_it_fails) {
  TempDir root;
  const fs::path good = root.write("good/SKILL.md", "---\nname: x\n---\n");
  const fs::path latin1 = root.write("latin1/SKILL.md", "---\nname: caf\xE9\n---\n");
  const fs::path plain = root.write("plain/SKILL.md", "# no block\n");
  struct Case {
    fs::path path;
    std::string name;
    std::string error;
  };
  for (const Case& c : {Case{good, "my skill", kCharacters}, Case{good, "v1.2", kCharacters},
                        Case{latin1, "latin1", "stream did not contain valid UTF-8"}, Case{plain, "plain", kNoBlock},
                        Case{root / "missing/SKILL.md", "missing", platform::os_error_text(testing::kNoSuchFolder)},
                        Case{root / "good", "good", platform::os_error_text(testing::kIsAFolder)}}) {
    // Both the missing path and the folder path give false here, so only real files have their
    // bytes compared before and after.
    const bool existed = fs::is_regular_file(c.path);
    const std::string before = existed ? read_bytes(c.path) : "";
    const Result<std::string> status = fix_skill_name(c.path.string(), c.name);
    ASSERT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(status.error(), c.error) << c.path;
    if (existed) EXPECT_EQ(read_bytes(c.path), before);
  }
  // A failed fix must not create the missing file's parent folder.
  EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(skills_fix_name, repairs_the_top_level_name_of_the_nested_name_file_and_nothing_else) {
  TempDir root;
  const fs::path file = root / "nested-name/SKILL.md";
  fs::create_directories(file.parent_path());
  fs::copy_file(fs::path(PENWICK_CORPUS_DIR) / "tricky/nested-name.md", file);
  const std::string before = read_bytes(file);
  ASSERT_TRUE(read_skill(file)->name_mismatch);

  // Only the top-level name is rewritten. The indented name under the metadata mapping is left
  // alone.
  ASSERT_TRUE(fix_skill_name(file.string(), "nested-name").ok());
  std::string expected = before;
  expected.replace(expected.find("name: Nested-Name"), std::string("name: Nested-Name").size(), "name: nested-name");
  EXPECT_EQ(read_bytes(file), expected);  // "  name: inner-value" under metadata: is left as it was
  EXPECT_FALSE(read_skill(file)->name_mismatch);
}

// Whatever a corpus file holds, a repair that succeeds makes the reader read the name asked for.
TEST(skills_fix_name, every_repaired_corpus_file_reads_back_the_name_asked_for) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(PENWICK_CORPUS_DIR))
    if (entry.is_regular_file() && entry.path().extension() == ".md") files.push_back(entry.path());
  ASSERT_GT(files.size(), 20u);
  for (const fs::path& file : files) {
    const Result<std::string> repaired = with_skill_name(read_bytes(file), "asked-for");
    // A file the repair refuses, for example one with no block, has nothing to read back, so it is
    // passed over.
    if (!repaired) continue;
    // read_skill_document must read back the asked-for name, which holds the rewrite to the
    // reader's idea of which line is the name.
    EXPECT_EQ(read_skill_document(*repaired).text_of("name"), "asked-for") << file;
  }
}

// The text before the NUL names a real skill folder. The whole text must be refused rather than
// read as that shorter path, and no link may appear.
TEST(skills_install, a_nul_inside_the_folder_is_refused) {
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  const Status status = install_skill(written(folder) + std::string(1, '\0') + "junk", "writer");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "The path holds a NUL character, which no file name can hold.");
  EXPECT_TRUE(is_missing(home.home() / ".claude/skills/writer"));
}

// Records the order in which the window and the event are asked for.
class OrderedHost : public testing::FakeHost {
 public:
  // The step is recorded before handing on to FakeHost, so steps holds the call order while
  // FakeHost still records its usual details.
  void show_main_window() override {
    steps.push_back("show");
    FakeHost::show_main_window();
  }
  Status emit(std::string_view event, const Json& payload) override {
    steps.push_back("emit");
    return FakeHost::emit(event, payload);
  }
  // One entry per call, "show" or "emit", in the order the calls were made.
  std::vector<std::string> steps;
};

// The file need not exist: the command only asks the host to show the window and emit events. It
// runs once with the side panel saved as hidden and once as shown.
TEST(skills_open_in_editor, shows_the_main_window_then_asks_the_editor_to_open_the_file_and_show_its_folder) {
  IsolatedHome home;
  for (const bool shown_before : {false, true}) {
    // The saved view starts as "outline", so switching to the folder view is an observable change.
    ASSERT_TRUE(save_view_value("side_panel", Json(shown_before)));
    ASSERT_TRUE(save_view_member("side_panel_view", "outline"));
    OrderedHost host;
    CallContext context{host, "skills"};
    const Answer answer = run_command(skills_commands(), "open_in_editor", {{"path", "/does/not/exist.md"}}, context);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer->is_null());
    ASSERT_GE(host.steps.size(), 2u);
    // A "show" first means the window is raised before any event is emitted.
    EXPECT_EQ(host.steps[0], "show");
    std::vector<std::string> names;
    for (const auto& event : host.events) names.push_back(event.name);
    // The panel is shown on its Folder view, and both are kept for the next start.
    const std::vector<std::string> expected =
        shown_before ? std::vector<std::string>{"open-file", "side-panel-view"}
                     : std::vector<std::string>{"open-file", "side-panel-view", "set_side_panel"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(host.events[0].payload, Json("/does/not/exist.md"));
    EXPECT_EQ(host.events[1].payload, Json("folder"));
    EXPECT_TRUE(side_panel_shown());
    EXPECT_EQ(side_panel_view(), "folder");
  }
}

// open_document emits only open-file. The side panel setting stays unsaved, so it reads as not
// shown.
TEST(skills_open_document, opens_the_file_and_leaves_the_side_panel_as_it_was) {
  IsolatedHome home;
  CommandRig rig;
  const Answer answer = rig.call("open_document", {{"path", "/a.md"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0].name, "open-file");
  EXPECT_EQ(rig.host.events[0].payload, "/a.md");
  EXPECT_FALSE(side_panel_shown());
}

// The text of a failed emit becomes the command's error. The window was still shown, exactly once,
// before the emit was attempted.
TEST(skills_open_in_editor, answers_the_text_of_a_failed_emit) {
  IsolatedHome home;
  CommandRig rig;
  rig.host.emit_failure = "event name is not valid";
  const Answer answer = rig.call("open_in_editor", {{"path", "/a.md"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "event name is not valid");
  EXPECT_EQ(rig.host.main_window_shown, 1);
}

// Arguments are read in the command's signature order, so the first missing key is the one named.
// install_skill with no arguments reports "dir", not "name". A failed argument read emits no event
// and creates no folder.
TEST(skills_commands, read_their_arguments_in_signature_order) {
  IsolatedHome home;
  CommandRig rig;
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Builds the fixed text a command answers when a required key is absent.
  const auto missing = [](const std::string& key, const std::string& command) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
           key;
  };
  for (const Case& c :
       {Case{"install_skill", Json::object(), missing("dir", "install_skill")},
        Case{"install_skill", {{"name", "x"}}, missing("dir", "install_skill")},
        Case{"install_skill", {{"dir", "/x"}}, missing("name", "install_skill")},
        Case{"uninstall_skill", {{"dir", "x"}}, missing("name", "uninstall_skill")},
        Case{"fix_skill_name", {{"name", "x"}}, missing("path", "fix_skill_name")},
        Case{"fix_skill_name", {{"path", "/x"}}, missing("name", "fix_skill_name")},
        Case{"open_in_editor",
             {{"path", 3}},
             "invalid args `path` for command `open_in_editor`: invalid type: integer `3`, expected a string"}}) {
    const Answer answer = rig.call(c.command, c.args);
    ASSERT_FALSE(answer.ok()) << c.command;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(rig.host.events.empty());
  EXPECT_FALSE(fs::exists(home.home() / ".claude"));
}

// The install and uninstall commands answer JSON null on success. On failure they answer the
// engine's message word for word.
TEST(skills_commands, install_and_uninstall_answer_null_or_their_message) {
  PENWICK_SKIP_WHERE_INSTALL_MAKES_NO_LINKS();
  PENWICK_SKIP_WITHOUT_FOLDER_LINKS();
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  CommandRig rig;
  // The command path makes the same link as calling install_skill directly, and uninstall removes
  // it.
  Answer answer = rig.call("install_skill", {{"dir", written(folder)}, {"name", "writer"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  answer = rig.call("uninstall_skill", {{"name", "writer"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(is_missing(home.home() / ".claude/skills/writer"));
  answer = rig.call("install_skill", {{"dir", written(projects / "gone")}, {"name", "writer"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Source folder not found.");
}

// The page asks validate_skill_name while a name is typed: it must hear what install_skill would
// answer, word for word, and nothing for a name that install_skill takes.
TEST(skills_commands, validate_skill_name_answers_what_install_skill_would) {
  IsolatedHome home;
  TempDir projects;
  const fs::path folder = make_skill(projects, "writer");
  CommandRig rig;
  // The rows cover each name rule, the 64/65-byte length edge, and names that must pass. Good
  // names such as 64 'a' and "Writer_2-b" install the same folder under different names, so they
  // never collide.
  for (const std::string& name : std::vector<std::string>{"", "two words", "-lead", "_lead", "caf\xC3\xA9",
                                                          std::string(65, 'a'), std::string(64, 'a'), "Writer_2-b"}) {
    const Answer judged = rig.call("validate_skill_name", {{"name", name}});
    ASSERT_TRUE(judged.ok()) << judged.error();
    const Answer installed = rig.call("install_skill", {{"dir", written(folder)}, {"name", name}});
    if (judged->is_null()) {
      // Only where links are made does a good name install.
      if (platform::kInstallMakesLinks) EXPECT_TRUE(installed.ok()) << name << ": " << installed.error();
    } else {
      ASSERT_FALSE(installed.ok()) << name;
      EXPECT_EQ(installed.error(), judged->get<std::string>()) << name;
    }
  }
  // A refusal is answered as the message string itself, not wrapped in another object.
  EXPECT_EQ(rig.call("validate_skill_name", {{"name", "-lead"}}).value(), "Name must start with a letter or number.");
}

// The editor page names its document by the label the host answers, as the Open Recent menu does.
TEST(skills_commands, document_label_answers_the_menus_label) {
  IsolatedHome home;
  CommandRig rig;
  for (const auto& [path, label] : std::vector<std::pair<std::string, std::string>>{
           {"/notes/plan.md", "plan.md"}, {"/me/skills/pdf-tools/SKILL.md", "pdf-tools/SKILL.md"},
           {"/SKILL.md", "SKILL.md"}, {"/skills/pdf/skill.md", "skill.md"}}) {
    const Answer answered = rig.call("document_label", {{"path", path}});
    ASSERT_TRUE(answered.ok()) << answered.error();
    EXPECT_EQ(answered->get<std::string>(), label) << path;
  }
}

}  // namespace
}  // namespace penwick
