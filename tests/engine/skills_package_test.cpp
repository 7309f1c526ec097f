/*
 * Exercises the skill commands through CommandRig: create_skill and its name and parent queries,
 * package_skill, and install_package with its default folder. Each test runs under an
 * IsolatedHome, so the saved settings, and the catalogue they hold, start empty and can be read
 * back with load_settings to see what a command recorded. Package tests write a skill folder, pack
 * it, unpack it into another folder and compare the files byte for byte. Hostile archives are
 * built entry by entry with libzip, and each refused install must leave only the archive behind.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_checks.h"
#include "skills/skill_new.h"
#include "skills/skill_package.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::IsolatedHome;
using testing::read_bytes;
using testing::TempDir;

// Every path compared with a command's answer goes through platform::path_text, so expected and
// actual strings are spelt the same way.
std::string text(const fs::path& path) { return platform::path_text(path); }

// Every file below `folder`, by its path inside it with "/" between steps, and its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A missing folder yields an empty map rather than letting the iterator throw, so a test can
  // compare against a folder that was never made.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files are kept, so empty folders are invisible here and have to be checked on
    // their own.
    if (!entry.is_regular_file()) continue;
    files[entry.path().lexically_relative(folder).generic_string()] = read_bytes(entry.path());
  }
  return files;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  // Entries come in directory order, which is unspecified; the tests compare the result only with
  // an empty list or a single name.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// --- New Skill ---

TEST(new_skill, makes_the_folder_and_a_skill_md_whose_description_the_checks_flag) {
  IsolatedHome home;
  TempDir dir;
  CommandRig rig;
  Json args = Json::object();
  args["parent"] = text(dir / "skills");
  args["name"] = "pdf-tables";
  const Answer made = rig.call("create_skill", args);
  ASSERT_TRUE(made) << made.error();
  const fs::path skill_md = dir / "skills" / "pdf-tables" / "SKILL.md";
  EXPECT_EQ((*made)["path"], text(skill_md));
  EXPECT_EQ(read_bytes(skill_md), new_skill_text("pdf-tables"));
  EXPECT_TRUE(read_bytes(skill_md).starts_with("---\nname: pdf-tables\ndescription:"));
  // In every profile the empty description is named until it is written, and nothing else is.
  for (CheckProfile profile : kCheckProfiles) {
    // new_skill_text is checked in each profile: it must give exactly one problem, the empty
    // description, and the filled-in text below must give none.
    const std::vector<SkillProblem> problems = check_skill_text(new_skill_text("pdf-tables"), dir / "skills" / "pdf-tables", profile);
    ASSERT_EQ(problems.size(), 1u) << profile_id(profile);
    EXPECT_EQ(problems[0].code, "description-empty");
    const std::string written = "---\nname: pdf-tables\ndescription: Reads tables out of PDF files.\n---\n";
    EXPECT_TRUE(check_skill_text(written, dir / "skills" / "pdf-tables", profile).empty());
  }
  // The new skill is catalogued, so the skills window lists it.
  const std::vector<std::string> catalog = load_settings().catalog;
  // The catalogue holds the skill's folder, not the path of its SKILL.md.
  EXPECT_EQ(catalog, std::vector<std::string>{text(dir / "skills" / "pdf-tables")});
}

struct BadName {
  const char* label;
  std::string name;
  std::string problem;
};

// Gives each case its label as its printed name, so a failure reads "space" rather than a dump of
// the struct.
void PrintTo(const BadName& c, std::ostream* out) { *out << c.label; }

class new_skill_refuses : public ::testing::TestWithParam<BadName> {};

TEST_P(new_skill_refuses, a_bad_name_with_its_reason_and_writes_nothing) {
  IsolatedHome home;
  TempDir dir;
  // A skill already in the parent gives the existing_folder case a name that collides; its bytes
  // are checked unchanged afterwards.
  dir.write("taken/SKILL.md", "---\nname: taken\n---\n");
  CommandRig rig;
  Json args = Json::object();
  args["parent"] = text(dir.path());
  args["name"] = GetParam().name;
  const std::string parent = text(dir.path());
  std::string expected = GetParam().problem;
  // That case's message ends with the parent path, which differs in each TempDir, so it is
  // finished here; for "taken" it becomes the quoted name, then " is already in <parent>; choose
  // another name."
  if (expected.starts_with("A folder named")) expected += " is already in " + parent + "; choose another name.";

  // The name query must return the same text that create_skill then fails with, so the dialog and
  // the command agree.
  const Answer asked = rig.call("new_skill_name_problem", args);
  ASSERT_TRUE(asked);
  EXPECT_EQ(*asked, Json(expected));
  const Answer made = rig.call("create_skill", args);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), expected);
  // Only the pre-existing folder remains, so a refused name creates nothing in the parent.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_bytes(dir / "taken" / "SKILL.md"), "---\nname: taken\n---\n");
  EXPECT_TRUE(load_settings().catalog.empty());
}

INSTANTIATE_TEST_SUITE_P(
    names, new_skill_refuses,
    ::testing::Values(BadName{"empty", "", "Name cannot be empty."},
                      BadName{"space", "my skill", "Use only letters, numbers, hyphens and underscores."},
                      BadName{"dot_dot", "..", "Use only letters, numbers, hyphens and underscores."},
                      BadName{"leading_hyphen", "-skill", "Name must start with a letter or number."},
                      BadName{"upper_case", "PdfTables",
                              "The name may hold only lower-case letters, digits and single hyphens, with no hyphen "
                              "at either end."},
                      BadName{"existing_folder", "taken", "A folder named \u201Ctaken\u201D"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(new_skill, parent_is_the_first_source_folder_else_the_skills_folder) {
  IsolatedHome home;
  CommandRig rig;
  // With no saved sources the parent is the .claude/skills folder under home; once two sources are
  // saved, the first of them wins.
  EXPECT_EQ(*rig.call("new_skill_parent"), Json(text(home.home() / ".claude" / "skills")));
  Settings settings;
  settings.sources = {text(home.home() / "work"), text(home.home() / "other")};
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(*rig.call("new_skill_parent"), Json(text(home.home() / "work")));
}

// --- Package and install from package ---

Answer install_package(CommandRig& rig, const fs::path& archive, const fs::path& folder) {
  Json install = Json::object();
  install["archive"] = text(archive);
  install["folder"] = text(folder);
  return rig.call("install_package", install);
}

// A skill folder with files to keep and the clutter a package leaves out.
fs::path write_skill(const TempDir& dir, const std::string& name) {
  // The corpus SKILL.md is used whole so the package checks find no error in it; a failing check
  // would refuse packaging.
  const std::string skill_md = read_bytes(fs::path(PENWICK_CORPUS_DIR) / "skills" / "skill-creator" / "SKILL.md");
  const fs::path folder = dir / "src" / name;
  dir.write("src/" + name + "/SKILL.md", skill_md);
  dir.write("src/" + name + "/scripts/run.py", "print('hello')\n");
  std::string binary;
  // Every byte value from 0 to 255 is written, so any text-mode or encoding change on the way
  // through the archive shows up in the byte comparison.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  dir.write("src/" + name + "/assets/logo.bin", binary);
  // An evals folder below the top level must be kept; only the top-level evals/ counts as clutter.
  dir.write("src/" + name + "/references/nested/evals/kept.md", "only a top-level evals/ is left out\n");
  dir.write("src/" + name + "/scripts/__pycache__/run.cpython-311.pyc", "cache");
  dir.write("src/" + name + "/scripts/old.pyc", "cache");
  dir.write("src/" + name + "/node_modules/left/index.js", "module");
  dir.write("src/" + name + "/.DS_Store", "finder");
  dir.write("src/" + name + "/evals/evals.json", "[]");
  // An empty folder has no file for files_below to see; the round trip checks it separately.
  fs::create_directories(folder / "empty-folder");
#if !defined(_WIN32)
  // The owner's execute bit is set so that the round trip can check it survives packing and
  // unpacking.
  fs::permissions(folder / "scripts" / "run.py", fs::perms::owner_exec, fs::perm_options::add);
#endif
  return folder;
}

TEST(package_skill, round_trip_unpacks_the_same_files_without_the_clutter) {
  IsolatedHome home;
  TempDir dir;
  const fs::path folder = write_skill(dir, "skill-creator");
  CommandRig rig;
  Json pack = Json::object();
  pack["dir"] = text(folder);
  pack["target"] = text(dir / "out" / "skill-creator.skill");
  fs::create_directories(dir / "out");
  const Answer packed = rig.call("package_skill", pack);
  ASSERT_TRUE(packed) << packed.error();
  // The answer lists only regular files, sorted by path and prefixed with the skill folder's name;
  // the empty folder and the clutter are absent.
  const std::vector<std::string> listed = (*packed)["files"].get<std::vector<std::string>>();
  EXPECT_EQ(listed, (std::vector<std::string>{"skill-creator/SKILL.md", "skill-creator/assets/logo.bin",
                                              "skill-creator/references/nested/evals/kept.md",
                                              "skill-creator/scripts/run.py"}));
  // The reported size must equal the archive's size on disk.
  EXPECT_EQ((*packed)["bytes"], fs::file_size(dir / "out" / "skill-creator.skill"));

  // The folder is the archive's first entry, as Claude's apps expect.
  int error = 0;
  zip_t* archive = zip_open(text(dir / "out" / "skill-creator.skill").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  // zip_get_name at index 0 must give the folder entry, with its trailing slash, ahead of any
  // file.
  EXPECT_STREQ(zip_get_name(archive, 0, 0), "skill-creator/");
  // zip_discard closes the read-only archive without writing anything back.
  zip_discard(archive);

  const Answer unpacked = install_package(rig, dir / "out" / "skill-creator.skill", dir / "unpacked");
  ASSERT_TRUE(unpacked) << unpacked.error();
  const fs::path copy = dir / "unpacked" / "skill-creator";
  EXPECT_EQ((*unpacked)["dir"], text(copy));
  // The expected files are derived from the source by dropping the same clutter the package leaves
  // out, leaving the 4 files listed above.
  std::map<std::string, std::string> expected = files_below(folder);
  std::erase_if(expected, [](const auto& file) {
    return file.first.find("__pycache__") != std::string::npos || file.first.ends_with(".pyc") ||
           file.first.starts_with("node_modules/") || file.first == ".DS_Store" || file.first.starts_with("evals/");
  });
  EXPECT_EQ(expected.size(), 4u);
  EXPECT_EQ(files_below(copy), expected);
  EXPECT_TRUE(fs::is_directory(copy / "empty-folder"));
#if !defined(_WIN32)
  EXPECT_NE(fs::status(copy / "scripts" / "run.py").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
  // Only the skill's folder appears in the target, with nothing written beside it.
  EXPECT_EQ(names_in(dir / "unpacked"), std::vector<std::string>{"skill-creator"});
  // Installing catalogues the unpacked copy.
  EXPECT_EQ(load_settings().catalog, std::vector<std::string>{text(copy)});

  // A second install of the same package finds its folder taken and leaves it alone.
  const Answer again = install_package(rig, dir / "out" / "skill-creator.skill", dir / "unpacked");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "A folder named \u201Cskill-creator\u201D is already in " + text(dir / "unpacked") +
                               "; nothing was unpacked.");
  EXPECT_EQ(files_below(copy), expected);
}

TEST(package_skill, is_refused_while_the_checks_find_errors_and_writes_nothing) {
  IsolatedHome home;
  TempDir dir;
  dir.write("broken/SKILL.md", "---\nname: Broken Skill\ndescription: Does things.\n---\nBody\n");
  CommandRig rig;
  Json pack = Json::object();
  pack["dir"] = text(dir / "broken");
  pack["target"] = text(dir / "broken.skill");
  const Answer packed = rig.call("package_skill", pack);
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error(),
            "The checks find an error in \u201Cbroken\u201D; mend it before packaging:\n"
            "\u2022 The name may hold only lower-case letters, digits and single hyphens, with no hyphen at either "
            "end. (line 2)");
  EXPECT_FALSE(fs::exists(dir / "broken.skill"));
}

// --- Hostile archives ---

struct Entry {
  std::string name;
  std::string bytes;
  std::optional<std::uint32_t> unix_mode;  // the entry's type and permissions, as a Unix zip keeps them
};

fs::path write_archive(const TempDir& dir, const std::vector<Entry>& entries) {
  const fs::path path = dir / "hostile.skill";
  int error = 0;
  zip_t* archive = zip_open(text(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const Entry& entry : entries) {
    // zip_source_buffer is given freep 0, so it does not copy or free the bytes; they must stay
    // valid until zip_close, which the entries passed in by reference ensure.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    // A name ending in "/" becomes a directory entry; any other name becomes a file with the
    // buffered bytes.
    const zip_int64_t index = entry.name.ends_with('/') ? zip_dir_add(archive, entry.name.c_str(), 0)
                                                       : zip_file_add(archive, entry.name.c_str(), source, 0);
    EXPECT_GE(index, 0) << entry.name;
    if (entry.unix_mode) {
      // A Unix zip keeps the file type and permissions in the upper 16 bits of the external
      // attributes, hence the shift.
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *entry.unix_mode << 16);
    }
  }
  // The archive is written to disk only when zip_close succeeds, so a nonzero result means no
  // usable file.
  EXPECT_EQ(zip_close(archive), 0);
  return path;
}

struct Hostile {
  const char* label;
  std::vector<Entry> entries;
  std::string refusal;
};

void PrintTo(const Hostile& c, std::ostream* out) { *out << c.label; }

class install_package_refuses : public ::testing::TestWithParam<Hostile> {};

TEST_P(install_package_refuses, a_hostile_archive_with_its_reason_and_writes_nothing) {
  IsolatedHome home;
  TempDir dir;
  const fs::path archive = write_archive(dir, GetParam().entries);
  CommandRig rig;
  const Answer unpacked = install_package(rig, archive, dir / "unpacked");
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), GetParam().refusal);
  // The target folder must not be created at all, and the temp folder must hold only the archive.
  EXPECT_FALSE(fs::exists(dir / "unpacked"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"hostile.skill"});
  EXPECT_TRUE(load_settings().catalog.empty());
}

const std::string kSkillMd = "---\nname: fine\ndescription: Fine.\n---\n";

std::vector<Entry> many_entries() {
  // One SKILL.md plus kMaxPackageEntries empty files gives one entry more than the limit allows.
  std::vector<Entry> entries = {{"fine/SKILL.md", kSkillMd, {}}};
  for (std::size_t i = 0; i < kMaxPackageEntries; ++i) entries.push_back({"fine/" + std::to_string(i), "", {}});
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    archives, install_package_refuses,
    ::testing::Values(
        Hostile{"dot_dot",
                {{"fine/SKILL.md", kSkillMd, {}}, {"fine/../../escaped.txt", "x", {}}},
                "The package holds an entry that would land outside its folder: \u201Cfine/../../escaped.txt\u201D."},
        Hostile{"absolute_path",
                {{"fine/SKILL.md", kSkillMd, {}}, {"/tmp/escaped.txt", "x", {}}},
                "The package holds an entry with an absolute path: \u201C/tmp/escaped.txt\u201D."},
        Hostile{"drive_letter",
                {{"C:/escaped.txt", "x", {}}, {"fine/SKILL.md", kSkillMd, {}}},
                "The package holds an entry with a drive letter: \u201C" "C:/escaped.txt\u201D."},
        Hostile{"backslash",
                {{"fine/SKILL.md", kSkillMd, {}}, {"fine\\..\\..\\escaped.txt", "x", {}}},
                "The package holds an entry whose name has a backslash, which Windows reads as a folder: "
                "\u201C" "fine\\..\\..\\escaped.txt\u201D."},
        Hostile{"link",
                {{"fine/SKILL.md", kSkillMd, {}}, {"fine/secrets", "/home", 0120777}},
                "The package holds a link, which could point outside its folder: \u201C" "fine/secrets\u201D."},
        Hostile{"no_skill_md",
                {{"fine/README.md", "# Fine\n", {}}, {"fine/scripts/run.py", "pass\n", {}}},
                "The package holds no SKILL.md at its top or in its one top folder."},
        Hostile{"skill_md_too_deep",
                {{"fine/nested/SKILL.md", kSkillMd, {}}},
                "The package holds no SKILL.md at its top or in its one top folder."},
        Hostile{"bomb",
                {{"fine/SKILL.md", kSkillMd, {}}, {"fine/zeros.bin", std::string(std::size_t{16} << 20, '\0'), {}}},
                "The package entry \u201C" "fine/zeros.bin\u201D is packed more than 100 to 1, as zip bombs are."},
        Hostile{"entry_over_the_size_bound",
                {{"fine/SKILL.md", kSkillMd, {}}, {"fine/huge.bin", std::string(kMaxPackageEntryBytes + 1, 'a'), {}}},
                "The package entry \u201C" "fine/huge.bin\u201D would unpack to more than 64 MiB."},
        Hostile{"too_many_entries", many_entries(), "The package holds more than 10000 entries."}),
    [](const auto& info) { return std::string(info.param.label); });

// A failure after some files are out (here a file where a folder must go) takes them all back.
TEST(install_package, failing_midway_leaves_nothing_behind) {
  IsolatedHome home;
  TempDir dir;
  const fs::path archive =
      write_archive(dir, {{"fine/SKILL.md", kSkillMd, {}}, {"fine/a", "file", {}}, {"fine/a/b", "below a file", {}}});
  CommandRig rig;
  const Answer unpacked = install_package(rig, archive, dir / "unpacked");
  ASSERT_FALSE(unpacked);
  EXPECT_FALSE(unpacked.error().empty());
  // names_in gives an empty list both when the folder is gone and when it is empty, so either is
  // accepted.
  EXPECT_TRUE(names_in(dir / "unpacked").empty());
  EXPECT_TRUE(load_settings().catalog.empty());
}

TEST(install_package, refuses_a_file_that_is_no_zip_archive) {
  IsolatedHome home;
  TempDir dir;
  const fs::path archive = dir.write("not.skill", "---\nname: not\n---\n");
  CommandRig rig;
  const Answer unpacked = install_package(rig, archive, dir / "unpacked");
  ASSERT_FALSE(unpacked);
  // The text after the colon is libzip's own message for the open error.
  EXPECT_EQ(unpacked.error(), "This file is not a zip archive that can be read: Not a zip archive.");
  EXPECT_FALSE(fs::exists(dir / "unpacked"));
}

TEST(install_package, names_the_folder_after_the_archive_when_skill_md_is_at_its_top) {
  IsolatedHome home;
  TempDir dir;
  const fs::path archive = write_archive(dir, {{"SKILL.md", kSkillMd, {}}, {"scripts/run.py", "pass\n", {}}});
  const fs::path renamed = dir / "fine.zip";
  // Renaming to fine.zip shows that the folder takes the archive's stem when SKILL.md is at the
  // top, and that a .zip extension is accepted too.
  fs::rename(archive, renamed);
  CommandRig rig;
  const Answer unpacked = install_package(rig, renamed, dir / "unpacked");
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(files_below(dir / "unpacked" / "fine"),
            (std::map<std::string, std::string>{{"SKILL.md", kSkillMd}, {"scripts/run.py", "pass\n"}}));
}

TEST(install_package, default_folder_is_beside_the_settings_not_the_skills_folder) {
  IsolatedHome home;
  CommandRig rig;
  const Answer folder = rig.call("package_install_folder");
  ASSERT_TRUE(folder);
  // The default is a "skills" folder in the same folder as the settings file.
  EXPECT_EQ(*folder, Json(text(platform::native_path(*settings_path()).parent_path() / "skills")));
}

}  // namespace
}  // namespace penwick
