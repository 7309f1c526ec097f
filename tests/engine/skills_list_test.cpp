/*
 * Tests how a SKILL.md becomes a SkillRecord, how the skill list is gathered, and the forget, list
 * and reveal commands. read_skill parses the frontmatter and names the skill by its folder. It
 * records install state by looking through the home skills folder. build_skill_list merges folders
 * from the settings catalogue with entries of the skills folder. It drops unreadable candidates,
 * shows one record per resolved folder, and sorts by lower-cased name. Tests run under
 * IsolatedHome, write the catalogue through set_catalog, and compare records, the saved catalogue
 * and the actions the fake host recorded.
 */
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os_error.h"
#include "core/text.h"
#include "files/file_commands.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_commands.h"
#include "skills/skill_list.h"
#include "skills/skill_reader.h"
#include "skills/skills_folder.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::EnvGuard;
using testing::IsolatedHome;
using testing::TempDir;

// The skills corpus copied into test folders, so no test writes into the source tree.
const fs::path kCorpus = fs::path(PENWICK_CORPUS_DIR) / "skills";

// Already in sorted order, so the sorted list can be compared against it directly.
const std::vector<std::string> kCorpusSkills = {
    "algorithmic-art",   "brand-guidelines", "canvas-design",         "claude-api",
    "frontend-design",   "internal-comms",   "mcp-builder",           "skill-creator",
    "slack-gif-creator", "theme-factory",    "web-artifacts-builder", "webapp-testing",
};

// A minimal valid SKILL.md: frontmatter with name and description, then a heading. The description
// defaults to "A skill.".
std::string skill_text(const std::string& name, const std::string& description = "A skill.") {
  return "---\nname: " + name + "\ndescription: " + description + "\n---\n\n# " + name + "\n";
}

// Writes folder/SKILL.md under the root and gives the folder.
fs::path make_skill(const fs::path& root, const fs::path& folder, std::string_view text) {
  // Opening in binary mode writes the text byte for byte, so Windows adds no CR before each LF and
  // the byte-exact cases stay exact.
  fs::create_directories(root / folder);
  const fs::path file = root / folder / "SKILL.md";
  std::ofstream(file, std::ios::binary) << text;
  return root / folder;
}

// The folder's one written form, as the list resolves it.
std::string canonical_text(const fs::path& folder) { return platform::path_text(platform::canonical(folder).value()); }

// Copies only SKILL.md into root/name, so the folder name equals the corpus skill's declared name.
fs::path copy_corpus_skill(const fs::path& root, const std::string& name) {
  fs::create_directories(root / name);
  fs::copy_file(kCorpus / name / "SKILL.md", root / name / "SKILL.md");
  return root / name;
}

// Replaces only the catalogue and keeps the other settings. The ASSERT in a void helper returns
// only from the helper, and the calling test goes on.
void set_catalog(const std::vector<std::string>& catalog) {
  Settings settings = load_settings();
  settings.catalog = catalog;
  ASSERT_TRUE(save_settings(settings).ok());
}

std::vector<std::string> names_of(const std::vector<SkillRecord>& records) {
  std::vector<std::string> names;
  for (const SkillRecord& record : records) names.push_back(record.name);
  return names;
}

std::vector<std::string> dirs_of(const std::vector<SkillRecord>& records) {
  std::vector<std::string> dirs;
  for (const SkillRecord& record : records) dirs.push_back(record.dir);
  return dirs;
}

// Restores the working folder when the test scope ends, even when an assertion returns early.
struct CwdGuard {
  fs::path old = fs::current_path();
  ~CwdGuard() { fs::current_path(old); }
};

// Each corpus skill is read from a folder under its own name with no skills-folder link, so every
// record must match its folder and show no installation.
TEST(skills_reader, reads_every_corpus_skill_as_declared) {
  IsolatedHome home;
  for (const std::string& name : kCorpusSkills) {
    const fs::path folder = copy_corpus_skill(home.home() / "projects", name);
    const std::optional<SkillRecord> record = read_skill(folder / "SKILL.md");
    ASSERT_TRUE(record) << name;
    EXPECT_EQ(record->name, name);
    EXPECT_EQ(record->folder_name, name);
    EXPECT_EQ(record->fm_name, name);
    EXPECT_FALSE(record->name_mismatch);
    EXPECT_FALSE(record->description.empty()) << name;
    EXPECT_EQ(record->dir, folder.string());
    EXPECT_EQ(record->path, (folder / "SKILL.md").string());
    EXPECT_FALSE(record->installed);
    EXPECT_EQ(record->install_kind, "none");
    EXPECT_EQ(record->installed_as, "");
    EXPECT_EQ(record->install_path, "");
    EXPECT_GT(record->modified, 0);
  }
  // A literal block: its lines joined by line breaks, the last one stripped.
  const std::string literal = read_skill(home.home() / "projects/claude-api/SKILL.md")->description;
  EXPECT_EQ(literal.substr(0, 45), "Reference for the Claude API / Anthropic SDK ");
  EXPECT_NE(literal.find(".\nTRIGGER \u2014 read BEFORE"), std::string::npos);
  EXPECT_NE(literal.back(), '\n');
  // A description written over several plain lines is read as one line, with the breaks folded
  // into spaces.
  EXPECT_EQ(read_skill(home.home() / "projects/webapp-testing/SKILL.md")->description,
            "Toolkit for interacting with and testing local web applications using Playwright. Supports verifying "
            "frontend functionality, debugging UI behavior, capturing browser screenshots, and viewing browser logs.");
}

// The record's declared name and description are the values YAML reads.
struct RecordCase {
  const char* label;
  std::string text;
  std::string fm_name;
  std::string description;
  // Defaults to false, so only rows that expect a mismatch need to set it.
  bool mismatch = false;
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.label; }

class skills_reader_values : public ::testing::TestWithParam<RecordCase> {};

TEST_P(skills_reader_values, are_what_yaml_reads) {
  const RecordCase& c = GetParam();
  TempDir temp;
  const std::optional<SkillRecord> record = read_skill(make_skill(temp.path(), "pdf", c.text) / "SKILL.md");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->fm_name, c.fm_name);
  EXPECT_EQ(record->description, c.description);
  EXPECT_EQ(record->name_mismatch, c.mismatch);
}

// ">" folds lines and keeps one final line break, and "|-" keeps breaks but drops the last.
// Quotes, escapes and trailing comments are read as YAML reads them, and a plain value continued
// on an indented line is joined with a space. Fences may carry trailing whitespace. "Use when:
// asked", which strict YAML refuses, is still read line by line as plain text. A block that is
// never closed yields empty values, and an empty declared name is no mismatch.
INSTANTIATE_TEST_SUITE_P(
    cases, skills_reader_values,
    ::testing::Values(
        RecordCase{"folded", "---\nname: pdf\ndescription: >\n  Fills in\n  PDF forms.\n---\n", "pdf",
                   "Fills in PDF forms.\n"},
        RecordCase{"literal_stripped", "---\nname: pdf\ndescription: |-\n  One.\n  Two.\n---\n", "pdf", "One.\nTwo."},
        RecordCase{"single_quoted", "---\nname: 'pdf'\ndescription: 'It''s for forms.'\n---\n", "pdf",
                   "It's for forms."},
        RecordCase{"double_quoted_escapes", "---\nname: pdf\ndescription: \"Tab\\there \\u00e9\"\n---\n", "pdf",
                   "Tab\there \u00e9"},
        RecordCase{"commented", "---\nname: pdf # the folder's\ndescription: Forms. # short\n---\n", "pdf", "Forms."},
        RecordCase{"continued", "---\nname: pdf\ndescription: Fills in\n  PDF forms.\n---\n", "pdf",
                   "Fills in PDF forms."},
        RecordCase{"trailing_space_fences", "--- \nname: pdf\ndescription: d\n---\t\n", "pdf", "d"},
        RecordCase{"invalid_yaml_read_tolerantly", "---\nname: pdf\ndescription: Use when: asked\n---\n", "pdf",
                   "Use when: asked"},
        RecordCase{"another_name", "---\nname: Pdf\n---\n", "Pdf", "", true},
        RecordCase{"never_closed", "---\nname: other\n", "", ""}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

// frontmatter_error is set for a value YAML refuses, an unclosed block and a block that is not a
// mapping. A valid block, or a file with no block at all, leaves it clear.
TEST(skills_reader, marks_a_frontmatter_that_yaml_refuses) {
  TempDir temp;
  struct Case {
    std::string text;
    bool error;
  };
  for (const Case& c : {Case{"---\nname: a\ndescription: b: c\n---\n", true}, Case{"---\nname: a\n", true},
                        Case{"---\n- a\n---\n", true}, Case{"---\nname: a\n---\n", false},
                        Case{"# no block\n", false}}) {
    const std::optional<ReadSkill> read = read_skill_with_facts(make_skill(temp.path(), "a", c.text) / "SKILL.md");
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(read->facts.frontmatter_error, c.error) << c.text;
  }
}

// A leading byte order mark is skipped before the fence is looked for, so the values read as if it
// were absent.
TEST(skills_reader, reads_a_file_with_a_byte_order_mark_as_without) {
  TempDir temp;
  const fs::path folder = make_skill(temp.path(), "bom", "\xEF\xBB\xBF" + skill_text("bom", "Marked."));
  const std::optional<SkillRecord> record = read_skill(folder / "SKILL.md");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->fm_name, "bom");
  EXPECT_EQ(record->description, "Marked.");
}

// Names are compared as bytes after YAML reads the declared value. "My-Skill" against "my-skill"
// is a mismatch, while quoted or space-padded declarations match once read. With no frontmatter
// there is no declared name and so no mismatch. name always comes from the folder.
TEST(skills_reader, compares_declared_and_folder_names_byte_for_byte) {
  TempDir temp;
  struct Case {
    const char* folder;
    const char* declared;
    bool mismatch;
  };
  for (const Case& c : {Case{"My-Skill", "my-skill", true}, Case{"same", "same", false}, Case{"other", "", false},
                        Case{"quoted", "\"quoted\"", false}, Case{"spaced", " spaced ", false}}) {
    const std::string text = *c.declared ? "---\nname: " + std::string(c.declared) + "\n---\n" : "# no frontmatter\n";
    const std::optional<SkillRecord> record = read_skill(make_skill(temp.path(), c.folder, text) / "SKILL.md");
    ASSERT_TRUE(record) << c.folder;
    EXPECT_EQ(record->name_mismatch, c.mismatch) << c.folder;
    EXPECT_EQ(record->name, c.folder);
  }
}

// Each of these yields no record: text that is not UTF-8, a missing file, a folder named SKILL.md,
// and a bare "SKILL.md" with no folder part. So do paths whose folder part ends in "..".
TEST(skills_reader, gives_no_record_for_files_it_cannot_read_as_text) {
  TempDir temp;
  make_skill(temp.path(), "latin1", "---\nname: caf\xE9\n---\n");
  fs::create_directories(temp / "folder-as-file/SKILL.md");
  make_skill(temp.path(), "parent", skill_text("parent"));
  fs::create_directories(temp / "parent/child");

  EXPECT_FALSE(read_skill(temp / "latin1/SKILL.md"));
  EXPECT_FALSE(read_skill(temp / "missing/SKILL.md"));
  EXPECT_FALSE(read_skill(temp / "folder-as-file/SKILL.md"));
  EXPECT_FALSE(read_skill(fs::path("SKILL.md")));
  // The file exists, but a folder path ending in ".." has no last component to name the skill.
  EXPECT_FALSE(read_skill(temp / "parent/child/../SKILL.md"));
  EXPECT_FALSE(read_skill(temp / "parent/child/.././SKILL.md"));
  // A "." component is passed over, so the folder is still named "parent".
  EXPECT_EQ(read_skill(temp / "parent/./SKILL.md")->folder_name, "parent");
}

// Opening a named pipe for reading blocks until some writer opens it. read_skill must refuse it
// without opening it that way.
TEST(skills_reader, refuses_a_fifo_without_waiting_for_a_writer) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows keeps no named pipes in its folders";
#else
  TempDir temp;
  fs::create_directories(temp / "fifo");
  const fs::path fifo = temp / "fifo/SKILL.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that blocks would never return, so it runs on a thread that may be abandoned.
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> read = done->get_future();
  std::thread([done, fifo] { done->set_value(read_skill(fifo).has_value()); }).detach();
  // Ten seconds is only a ceiling on waiting. A read that blocks fails here instead of hanging the
  // suite.
  ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the read waits for a writer";
  EXPECT_FALSE(read.get());
#endif
}

// Reading through a folder link keeps the link's path. dir, path and folder name all come from
// "alias", so the declared name "real" counts as a mismatch.
TEST(skills_reader, keeps_the_paths_as_passed_in) {
  TempDir temp;
  const fs::path folder = make_skill(temp.path(), "real", skill_text("real"));
  PENWICK_LINK_FOLDER_OR_SKIP(folder, temp / "alias");
  const std::optional<SkillRecord> record = read_skill(temp / "alias" / "SKILL.md");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->dir, (temp / "alias").string());
  EXPECT_EQ(record->path, testing::written(temp / "alias/SKILL.md"));
  EXPECT_EQ(record->folder_name, "alias");
  EXPECT_TRUE(record->name_mismatch);
}

TEST(skills_reader, gives_the_modification_time_in_whole_milliseconds) {
  TempDir temp;
  const fs::path file = make_skill(temp.path(), "timed", skill_text("timed")) / "SKILL.md";
  using namespace std::chrono;
  // 2021-01-02 03:04:05.678999 UTC is 1609556645 whole seconds. The 678999 microseconds are cut
  // down to 678 milliseconds, not rounded to 679, which gives 1609556645678.
  const auto when = sys_days(year(2021) / 1 / 2) + hours(3) + minutes(4) + seconds(5) + microseconds(678999);
  testing::set_modified(file, when);
  EXPECT_EQ(read_skill(file)->modified, 1609556645678);

  testing::set_modified(file, sys_days(year(1960) / 6 / 1));
  // A time before 1970 would be negative and is reported as 0.
  EXPECT_EQ(read_skill(file)->modified, 0);
}

// A folder reached through a link in the skills folder is a symlink install named after the link.
// A folder inside the skills folder is a copy named after itself, and any other folder is not
// installed. The dangling link matches no folder and changes none of these.
TEST(skills_reader, reports_how_the_skill_is_installed) {
  IsolatedHome home;
  const fs::path skills = home.home() / ".claude/skills";
  const fs::path linked = make_skill(home.home(), "projects/linked", skill_text("linked"));
  const fs::path twice = make_skill(home.home(), "projects/twice", skill_text("twice"));
  const fs::path loose = make_skill(home.home(), "projects/loose", skill_text("loose"));
  const fs::path inside = make_skill(skills, "inside", skill_text("inside"));
  PENWICK_LINK_FOLDER_OR_SKIP(linked, skills / "linked-as");
  PENWICK_LINK_FOLDER_OR_SKIP(home.home() / "projects/gone", skills / "dangling");
  PENWICK_LINK_FOLDER_OR_SKIP(twice, skills / "first");
  PENWICK_LINK_FOLDER_OR_SKIP(twice, skills / "second");

  const SkillRecord through_link = *read_skill(linked / "SKILL.md");
  EXPECT_TRUE(through_link.installed);
  EXPECT_EQ(through_link.installed_as, "linked-as");
  EXPECT_EQ(through_link.install_kind, "symlink");
  EXPECT_EQ(through_link.install_path, (skills / "linked-as").string());

  const SkillRecord copy = *read_skill(inside / "SKILL.md");
  EXPECT_TRUE(copy.installed);
  EXPECT_EQ(copy.install_kind, "copy");
  EXPECT_EQ(copy.installed_as, "inside");
  EXPECT_EQ(copy.install_path + "/SKILL.md", copy.path);

  const SkillRecord not_installed = *read_skill(loose / "SKILL.md");
  EXPECT_FALSE(not_installed.installed);
  EXPECT_EQ(not_installed.install_kind, "none");

  // Two links to one folder: the first in the folder's listing order names the installation.
  std::string first_listed;
  for (const auto& entry : fs::directory_iterator(skills)) {
    const std::string name = entry.path().filename().string();
    if (name == "first" || name == "second") {
      first_listed = name;
      break;
    }
  }
  const SkillRecord doubly = *read_skill(twice / "SKILL.md");
  EXPECT_EQ(doubly.installed_as, first_listed);
  EXPECT_EQ(doubly.install_path, (skills / first_listed).string());
}

// The catalogue is written in reverse, so a list in kCorpusSkills order shows the result was
// sorted and not kept in catalogue order.
TEST(skills_list, lists_the_catalogued_corpus_sorted_by_name) {
  IsolatedHome home;
  std::vector<std::string> catalog;
  for (auto it = kCorpusSkills.rbegin(); it != kCorpusSkills.rend(); ++it) {
    catalog.push_back(copy_corpus_skill(home.home() / "corpus", *it).string());
  }
  set_catalog(catalog);
  EXPECT_EQ(names_of(build_skill_list()), kCorpusSkills);
}

// The folder is found both in the catalogue and through the "pen" link. It appears once, with its
// catalogued dir and the link's install details.
TEST(skills_list, shows_a_catalogued_and_linked_folder_once_as_catalogued) {
  IsolatedHome home;
  const fs::path folder = make_skill(home.home(), "projects/writer", skill_text("writer"));
  fs::create_directories(home.home() / ".claude/skills");
  PENWICK_LINK_FOLDER_OR_SKIP(folder, home.home() / ".claude/skills/pen");
  set_catalog({folder.string()});

  const std::vector<SkillRecord> list = build_skill_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dir, folder.string());
  EXPECT_TRUE(list[0].installed);
  EXPECT_EQ(list[0].install_kind, "symlink");
  EXPECT_EQ(list[0].installed_as, "pen");
}

// Entries the catalogue does not know are listed with their canonical folder. Left out are a
// dangling link, a folder with no SKILL.md, a folder whose file is named skill.md, and a file that
// is not UTF-8.
TEST(skills_list, lists_installed_skills_the_catalogue_does_not_know) {
  IsolatedHome home;
  const fs::path skills = home.home() / ".claude/skills";
  const fs::path inside = make_skill(skills, "inside", skill_text("inside"));
  const fs::path elsewhere = make_skill(home.home(), "elsewhere/linked", skill_text("linked"));
  PENWICK_LINK_FOLDER_OR_SKIP(elsewhere, skills / "linked");
  PENWICK_LINK_FOLDER_OR_SKIP(home.home() / "nowhere", skills / "dangling");
  fs::create_directories(skills / "empty-folder");
  make_skill(skills, "lower", "");
  fs::rename(skills / "lower/SKILL.md", skills / "lower/skill.md");
  make_skill(skills, "latin1", "---\nname: caf\xE9\n---\n");

  const std::vector<SkillRecord> list = build_skill_list();
  ASSERT_EQ(names_of(list), (std::vector<std::string>{"inside", "linked"}));
  EXPECT_EQ(list[0].dir, canonical_text(inside));
  EXPECT_EQ(list[0].install_kind, "copy");
  EXPECT_EQ(list[1].dir, canonical_text(elsewhere));
  EXPECT_EQ(list[1].install_kind, "symlink");
  EXPECT_EQ(list[1].path, testing::written(*platform::canonical(elsewhere) / "SKILL.md"));
}

// A deleted folder, a file that is not UTF-8, an entry with a NUL and an empty entry are all left
// out of the list. The catalogue is not rewritten to drop them.
TEST(skills_list, passes_over_unreadable_candidates_and_keeps_their_catalogue_entries) {
  IsolatedHome home;
  const fs::path kept = make_skill(home.home(), "kept", skill_text("kept"));
  const fs::path deleted = make_skill(home.home(), "deleted", skill_text("deleted"));
  const fs::path latin1 = make_skill(home.home(), "latin1", "---\nname: caf\xE9\n---\n");
  fs::remove_all(deleted);
  // An entry holding a NUL must not be read as the shorter path before it.
  const std::string nul = (kept / "SKILL.md").string() + std::string(1, '\0') + "x";
  const std::vector<std::string> catalog = {deleted.string(), latin1.string(), nul, kept.string(), ""};
  set_catalog(catalog);

  EXPECT_EQ(names_of(build_skill_list()), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(load_settings().catalog, catalog);
}

// A catalogued skill whose file grew huge (here a sparse terabyte) is left out; the list still comes.
TEST(skills_list, a_skill_file_too_large_to_read_costs_no_other_skill) {
  IsolatedHome home;
  const fs::path first = make_skill(home.home(), "first", skill_text("first"));
  const fs::path huge = make_skill(home.home(), "huge", skill_text("huge"));
  const fs::path last = make_skill(home.home(), "last", skill_text("last"));
  // 1 << 40 bytes is one tebibyte. The helper grows the file to that size without writing the
  // data.
  testing::resize_file(huge / "SKILL.md", std::uint64_t{1} << 40);
  set_catalog({first.string(), huge.string(), last.string()});
  EXPECT_EQ(names_of(build_skill_list()), (std::vector<std::string>{"first", "last"}));
  EXPECT_FALSE(read_skill(huge / "SKILL.md"));
}

// Entries of the skills folder whose names or targets are not UTF-8 are passed over as the scan
// passes them over: a name that is not text could not be uninstalled as shown.
TEST(skills_list, passes_over_skills_folder_entries_that_are_not_utf8) {
  IsolatedHome home;
  const fs::path skills = home.home() / ".claude/skills";
  fs::create_directories(skills);
  const fs::path plain = make_skill(home.home(), "projects/plain", skill_text("plain"));
  const fs::path latin = make_skill(home.home(), "projects/caf\xE9", skill_text("cafe"));
  // One link has a name that is not UTF-8. The second link points into a folder whose name is not
  // UTF-8, and a copied skill sits in a folder whose name is not UTF-8.
  PENWICK_LINK_FOLDER_OR_SKIP(plain, skills / "odd\xFFname");
  PENWICK_LINK_FOLDER_OR_SKIP(latin, skills / "cafe");
  make_skill(skills, "inside\xFE", skill_text("inside"));

  const std::vector<SkillRecord> list = build_skill_list();
  // All three entries are passed over, so nothing is installed that the list could show.
  EXPECT_TRUE(list.empty()) << names_of(list).size();
  set_catalog({plain.string()});
  const std::vector<SkillRecord> catalogued = build_skill_list();
  ASSERT_EQ(catalogued.size(), 1u);
  // Once catalogued, the plain skill is listed, but as not installed, because its only link has a
  // name that is not text.
  EXPECT_FALSE(catalogued[0].installed);
}

TEST(skills_list, shows_one_folder_written_several_ways_once_in_its_first_form) {
  IsolatedHome home;
  const fs::path folder = make_skill(home.home(), "projects/one", skill_text("one"));
  PENWICK_LINK_FOLDER_OR_SKIP(home.home() / "projects", home.home() / "via");
  // The same folder written four ways: through a linked parent, plainly, with a trailing slash and
  // with a "./" inside. They resolve to one folder, which is shown once under the first form
  // catalogued.
  set_catalog({testing::written(home.home() / "via/one"), folder.string(), folder.string() + "/",
               testing::written(home.home() / "projects/./one")});

  const std::vector<SkillRecord> list = build_skill_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].dir, testing::written(home.home() / "via/one"));
}

struct SortCase {
  const char* label;
  // The folder names, in catalogue order. Each is made in its own numbered parent folder, so names
  // differing only in case can coexist even where the file system ignores case.
  std::vector<std::string> catalogued;  // folder names, in catalogue order
  std::vector<std::string> expected;
};

void PrintTo(const SortCase& c, std::ostream* out) { *out << c.label; }

class skills_list_order : public ::testing::TestWithParam<SortCase> {};

TEST_P(skills_list_order, sorts_stably_by_lower_cased_name) {
  IsolatedHome home;
  std::vector<std::string> catalog;
  int n = 0;
  for (const std::string& name : GetParam().catalogued) {
    catalog.push_back(
        testing::written(make_skill(home.home() / std::to_string(n++), platform::native_path(name), skill_text(name))));
  }
  set_catalog(catalog);
  EXPECT_EQ(names_of(build_skill_list()), GetParam().expected);
}

// Names equal once lower-cased keep catalogue order. Otherwise bytes are compared: '-' (0x2D)
// before '9' (0x39) before '_' (0x5F) before 'z'. Capital Omega and É are lowered before
// comparing, so "ωa" sorts before "Ωmega" and "école" before "Étude". "été" sorts after "zoo"
// because its first byte is above every ASCII byte, whatever the locale says.
INSTANTIATE_TEST_SUITE_P(
    cases, skills_list_order,
    ::testing::Values(
        SortCase{"alpha_catalogued_first", {"beta", "alpha", "Alpha"}, {"alpha", "Alpha", "beta"}},
        SortCase{"Alpha_catalogued_first", {"Alpha", "beta", "alpha"}, {"Alpha", "alpha", "beta"}},
        SortCase{"digits_and_marks", {"zeta", "_under", "9lives", "-dash"}, {"-dash", "9lives", "_under", "zeta"}},
        SortCase{"greek_capital_lowered", {"\u03A9mega", "\u03C9a"}, {"\u03C9a", "\u03A9mega"}},
        SortCase{"latin1_capital_lowered", {"\u00C9tude", "\u00E9cole"}, {"\u00E9cole", "\u00C9tude"}},
        SortCase{"bytes_not_locale", {"\u00E9t\u00E9", "zoo"}, {"zoo", "\u00E9t\u00E9"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.label); });

TEST(skills_list, keeps_catalogue_order_among_many_names_equal_but_for_case) {
  IsolatedHome home;
  const std::vector<std::string> spellings = {"skill", "Skill", "SKILL", "sKill", "skIll", "skiLl", "skilL", "SKill"};
  std::vector<std::string> catalog;
  for (int i = 0; i < 40; ++i) {
    // Stepping by 3 through 8 spellings visits each of them, since 3 and 8 share no factor. The 40
    // entries all lower-case to "skill" and must come out in catalogue order.
    const std::string name = spellings[(i * 3) % spellings.size()];
    catalog.push_back(make_skill(home.home() / std::to_string(i), name, skill_text(name)).string());
  }
  catalog.push_back(make_skill(home.home() / "last", "a-first", skill_text("a-first")).string());
  set_catalog(catalog);
  // Expected order: the "a-first" skill ahead of everything, then the 40 look-alikes exactly as
  // catalogued.
  std::vector<std::string> expected(catalog.begin(), catalog.end() - 1);
  expected.insert(expected.begin(), catalog.back());
  EXPECT_EQ(dirs_of(build_skill_list()), expected);
}

// "Alpha" from the catalogue and "alpha" from the skills folder tie once lower-cased. The
// catalogue entry is listed first.
TEST(skills_list, puts_catalogue_entries_before_skills_folder_entries_of_equal_name) {
  IsolatedHome home;
  const fs::path catalogued = make_skill(home.home(), "a/Alpha", skill_text("Alpha"));
  const fs::path installed = make_skill(home.home(), "b/alpha", skill_text("alpha"));
  fs::create_directories(home.home() / ".claude/skills");
  PENWICK_LINK_FOLDER_OR_SKIP(installed, home.home() / ".claude/skills/alpha");
  set_catalog({catalogued.string()});
  EXPECT_EQ(names_of(build_skill_list()), (std::vector<std::string>{"Alpha", "alpha"}));
}

TEST(skills_list, writes_no_settings) {
  IsolatedHome home;
  make_skill(home.home() / ".claude/skills", "inside", skill_text("inside"));
  EXPECT_EQ(build_skill_list().size(), 1u);
  // Building the list must not write a config file, even when none exists yet.
  EXPECT_FALSE(fs::exists(home.config()));
}

// With the home variable unset, or set to text that is not UTF-8, the skills folder is the
// relative ".claude/skills". It is then read against the working folder.
TEST(skills_folder, is_relative_to_the_working_folder_without_a_usable_home) {
  TempDir temp;
  CwdGuard cwd;
  fs::current_path(temp.path());
  make_skill(temp.path() / ".claude/skills", "here", skill_text("here"));
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("/h\xFF")}) {
    EnvGuard unset(platform::home_variable(), value);
    // The config location is pointed into the temp folder, so settings are looked for there and
    // not under a missing home.
    EnvGuard config(testing::kConfigVariable, platform::path_text(temp / "config"));
    EXPECT_EQ(skills_dir(), fs::path(".claude/skills"));
    const std::vector<SkillRecord> list = build_skill_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].install_path, testing::written(".claude/skills/here"));
  }
}

TEST(skills_folder, is_home_joined_with_claude_skills) {
  EnvGuard home(platform::home_variable(), "/somewhere/home");
  EXPECT_EQ(skills_dir(), fs::path("/somewhere/home/.claude/skills"));
}

// Only entries whose text equals the given text are removed, duplicates included. "a/" is spelled
// differently and stays. The returned list is built from what remains, so folder a is still listed
// through "a/".
TEST(skills_forget, removes_every_entry_written_exactly_so) {
  IsolatedHome home;
  const fs::path a = make_skill(home.home(), "a", skill_text("a"));
  const fs::path b = make_skill(home.home(), "b", skill_text("b"));
  set_catalog({a.string(), b.string(), a.string(), a.string() + "/"});

  Result<std::vector<SkillRecord>> list = forget_skill(a.string());
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_EQ(load_settings().catalog, (std::vector<std::string>{b.string(), a.string() + "/"}));
  EXPECT_EQ(dirs_of(*list), (std::vector<std::string>{a.string(), b.string()}));
}

// Forgetting an installed skill empties the catalogue, but the link keeps it listed, now as a
// skills-folder entry with its canonical folder.
TEST(skills_forget, leaves_installed_skills_in_the_list) {
  IsolatedHome home;
  const fs::path folder = make_skill(home.home(), "projects/kept", skill_text("kept"));
  fs::create_directories(home.home() / ".claude/skills");
  PENWICK_LINK_FOLDER_OR_SKIP(folder, home.home() / ".claude/skills/kept");
  set_catalog({folder.string()});

  Result<std::vector<SkillRecord>> list = forget_skill(folder.string());
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(load_settings().catalog.empty());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].dir, canonical_text(folder));
}

TEST(skills_forget, succeeds_for_a_folder_not_in_the_catalogue) {
  IsolatedHome home;
  const fs::path folder = make_skill(home.home(), "a", skill_text("a"));
  set_catalog({folder.string()});
  // A folder the catalogue never held is no error. The catalogue stays as it was, and the list is
  // still returned.
  Result<std::vector<SkillRecord>> list = forget_skill("/not/there");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(names_of(*list), (std::vector<std::string>{"a"}));
  EXPECT_EQ(load_settings().catalog, (std::vector<std::string>{folder.string()}));
}

TEST(skills_forget, fails_with_the_settings_store_message_when_saving_fails) {
  IsolatedHome home;
  testing::TempDir elsewhere;
  // A plain file at the config location makes saving settings fail. The test first records the
  // message save_settings gives for that.
  const fs::path blocker = elsewhere.write("config-is-a-file", "x");
  EnvGuard config(testing::kConfigVariable, platform::path_text(blocker));
  const Status expected = save_settings(Settings{});
  ASSERT_FALSE(expected.ok());

  Result<std::vector<SkillRecord>> list = forget_skill("/any");
  ASSERT_FALSE(list.ok());
  // forget_skill answers the settings store's message unchanged.
  EXPECT_EQ(list.error(), expected.error());
}

// The list command's JSON is compared as dumped text, so the twelve members must come in this
// order. The folder "My-Skill" declares "my-skill", so name_mismatch is true. 2024-02-29 00:00 UTC
// is 59 days after 2024-01-01, which is 1709164800 seconds, answered in milliseconds.
TEST(skills_list_command, answers_records_with_twelve_members_in_order) {
  IsolatedHome home;
  const fs::path folder = make_skill(home.home(), "p/My-Skill", skill_text("my-skill", "\"Quoted.\""));
  fs::create_directories(home.home() / ".claude/skills");
  PENWICK_LINK_FOLDER_OR_SKIP(folder, home.home() / ".claude/skills/mine");
  using namespace std::chrono;
  testing::set_modified(folder / "SKILL.md", sys_days(year(2024) / 2 / 29));
  set_catalog({folder.string()});

  CommandRig rig;
  const Answer answer = rig.call("list_skills");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const Json expected = Json::parse(R"([{"name":"My-Skill","folder_name":"My-Skill","fm_name":"my-skill",
      "name_mismatch":true,"installed_as":"mine","description":"Quoted.","dir":")" +
                                    folder.string() + R"(","path":")" + (folder / "SKILL.md").string() +
                                    R"(","modified":1709164800000,"installed":true,"install_kind":"symlink",
      "install_path":")" + testing::written(home.home() / ".claude/skills/mine") +
                                    R"("}])");
  EXPECT_EQ(answer->dump(), expected.dump());
}

TEST(skills_forget_command, answers_the_list_or_the_bridge_error) {
  IsolatedHome home;
  const fs::path folder = make_skill(home.home(), "a", skill_text("a"));
  set_catalog({folder.string()});
  CommandRig rig;
  // A missing dir is reported in the bridge's argument-error form.
  const Answer missing = rig.call("forget_skill", Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `dir` for command `forget_skill`: command forget_skill missing required key dir");
  const Answer forgotten = rig.call("forget_skill", {{"dir", folder.string()}});
  ASSERT_TRUE(forgotten.ok());
  // The only catalogued folder is forgotten and nothing is installed, so the answer is an empty
  // array.
  EXPECT_EQ(*forgotten, Json::array());
}

// Revealing creates the skills folder if needed, then starts system_opener once, with the folder's
// written path as its only argument.
TEST(skills_reveal_command, creates_the_folder_and_starts_the_file_manager_on_it) {
  IsolatedHome home;
  CommandRig rig;
  const Answer answer = rig.call("reveal_skills_folder");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_TRUE(fs::is_directory(home.home() / ".claude/skills"));
  ASSERT_EQ(rig.host.started.size(), 1u);
  EXPECT_EQ(rig.host.started[0].program, system_opener());
  EXPECT_EQ(rig.host.started[0].args, (std::vector<std::string>{testing::written(home.home() / ".claude/skills")}));
}

TEST(skills_reveal_command, reports_a_failed_start_or_folder_creation) {
  IsolatedHome home;
  CommandRig rig;
  // A failed start is answered with the host's own failure text.
  rig.host.start_failure = "No such file or directory (os error 2)";
  Answer answer = rig.call("reveal_skills_folder");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");

  rig.host.start_failure.reset();
  fs::remove_all(home.home() / ".claude");
  // A plain file where the skills folder's parent should be makes creating the folder fail. The OS
  // error text is answered, and nothing is started.
  std::ofstream{home.home() / ".claude"};
  answer = rig.call("reveal_skills_folder");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), os_error_text(testing::kFileInTheWay));
  EXPECT_EQ(rig.host.started.size(), 0u);
}

}  // namespace
}  // namespace penwick
