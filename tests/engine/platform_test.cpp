// What differs between systems, seen through the platform layer on the real file system.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "files/file_commands.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "platform/session_lock.h"
#include "skills/skill_reader.h"
#include "skills/skill_scan.h"
#include "skills/skills_folder.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::IsolatedHome;
using testing::TempDir;

const std::string kUtf8Name = "\xE6\x96\x87\xE6\x9B\xB8-caf\xC3\xA9";  // 文書-café

TEST(platform, a_name_that_is_not_ascii_goes_to_the_system_and_back_as_the_same_utf8_text) {
  TempDir dir;
  // The folder is built as UTF-8 text with the platform separator and only then turned into a
  // native path, so a conversion that mangled the multi-byte characters would create a folder
  // under some other name.
  const std::string folder = platform::path_text(dir.path()) + platform::separator() + kUtf8Name;
  ASSERT_TRUE(platform::create_folders(platform::native_path(folder)));
  ASSERT_TRUE(write_file(folder + platform::separator() + "SKILL.md", "---\nname: x\n---\n"));

  // The standard library lists the folder on its own, apart from Folder, so this check sees the
  // name as stored on disk rather than a name that has only gone through the same conversion
  // twice.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(platform::path_text(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{kUtf8Name});

  // The temporary folder holds exactly one entry, the new folder. So the first next() must fill in
  // its name and kind, and the second must return false to end the listing.
  const std::unique_ptr<platform::Folder> listed = platform::Folder::open(platform::path_text(dir.path()));
  ASSERT_TRUE(listed);
  platform::Folder::Entry entry;
  ASSERT_TRUE(listed->next(entry));
  EXPECT_EQ(entry.name, kUtf8Name);
  EXPECT_EQ(entry.kind, platform::Folder::Kind::folder);
  EXPECT_FALSE(listed->next(entry));

  // read_skill gets a native path, yet folder_name and dir must come back as the same UTF-8 text
  // that kUtf8Name and folder hold.
  const std::optional<SkillRecord> record = read_skill(platform::native_path(folder) / "SKILL.md");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->folder_name, kUtf8Name);
  EXPECT_EQ(record->dir, folder);
}

// Long names make the listing span many reads from the system; every entry comes once, with its
// own kind, and a link to a folder is never taken for one.
TEST(platform, a_folder_listing_gives_every_entry_once_with_its_kind_however_long) {
  TempDir dir;
  std::map<std::string, platform::Folder::Kind> expected;
  // Each name is its index followed by 150 'x', so names run from 151 to 154 characters and differ
  // only in their leading digits.
  const std::string padding(150, 'x');
  for (int i = 0; i < 1500; ++i) {
    const std::string name = std::to_string(i) + padding;
    // Every third index (0, 3, 6, …) becomes a folder and the rest become files, so 500 folders
    // and 1000 files are expected.
    if (i % 3 == 0) {
      fs::create_directory(dir / name);
      expected[name] = platform::Folder::Kind::folder;
    } else {
      dir.write(name, "x");
      expected[name] = platform::Folder::Kind::file;
    }
  }
#if !defined(_WIN32)
  // The link's target is the folder for index 0. Expecting Kind::other means the listing must
  // report the link itself rather than follow it.
  fs::create_directory_symlink(dir / ("0" + padding), dir / "link");
  expected["link"] = platform::Folder::Kind::other;
#endif

  const std::unique_ptr<platform::Folder> listed = platform::Folder::open(platform::path_text(dir.path()));
  ASSERT_TRUE(listed);
  std::map<std::string, platform::Folder::Kind> seen;
  platform::Folder::Entry entry;
  while (listed->next(entry)) EXPECT_TRUE(seen.emplace(std::string(entry.name), entry.kind).second) << entry.name;
  EXPECT_EQ(seen, expected);
  // Once the listing has ended, a further next() still returns false rather than starting over.
  EXPECT_FALSE(listed->next(entry));

  // A child opened by name lists its own entries, and a link is not opened as a child.
  dir.write(fs::path("3" + padding) / "SKILL.md", "---\nname: x\n---\n");
  // 3 is a multiple of 3, so "3" followed by the padding is one of the folders, and the SKILL.md
  // written into it just above must be its only entry.
  const std::unique_ptr<platform::Folder> child = listed->open_child("3" + padding);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->next(entry));
  EXPECT_EQ(entry.name, "SKILL.md");
  EXPECT_EQ(entry.kind, platform::Folder::Kind::file);
  EXPECT_FALSE(child->next(entry));
#if !defined(_WIN32)
  // open_child on the link's name must give a null pointer, although the link points at a real
  // folder.
  EXPECT_FALSE(listed->open_child("link"));
#endif
}

// Resolving many paths through one CanonicalPaths gives what canonical() gives each path alone,
// whatever links stand in the folder or the last component, in any order of asking.
TEST(platform, canonical_paths_of_many_paths_agree_with_canonical_of_each) {
  TempDir dir;
  for (const char* folder : {"real/a", "real/b", "real/b/inner", "other/c"}) fs::create_directories(dir / folder);
  dir.write("real/file.md", "x");
  // Besides plain folders and a file, the list has a missing last component, a missing folder,
  // "..", ".", a trailing separator and a doubled separator. CanonicalPaths must match canonical()
  // on each of these forms.
  std::vector<fs::path> paths = {dir / "real/a", dir / "real/b", dir / "real/b/inner", dir / "real/file.md",
                                 dir / "real/missing", dir / "real/a/..", dir / "real/a/.", dir / "real/b/",
                                 dir / "real//a", dir / "missing/a"};
#if !defined(_WIN32)
  fs::create_directory_symlink(dir / "other", dir / "real/linked");  // a link as the last component
  fs::create_directory_symlink(dir / "real/b", dir / "via");          // a link as the folder
  fs::create_directory_symlink(dir / "nowhere", dir / "real/dangling");
  // Links whose targets are links, relative, a file, end in "..", pass through a link, or loop.
  fs::create_directory_symlink(dir / "real/linked", dir / "chain");
  // A relative target is read from the link's own folder "real", so "../other/c" leads to other/c.
  fs::create_directory_symlink("../other/c", dir / "real/relative");
  // From "real", "b/inner/../.." climbs back to "real" itself.
  fs::create_directory_symlink("b/inner/../..", dir / "real/up");
  fs::create_directory_symlink(dir / "via/inner", dir / "through");
  fs::create_symlink("file.md", dir / "real/to-file");
  // loop-a and loop-b point at each other, so neither resolves. Both resolvers must still give the
  // same answer for loop-a.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  fs::create_directory_symlink(dir / "real/b/", dir / "slashed");
  for (const char* link : {"real/linked", "real/linked/c", "via/inner", "via/../other/c", "real/dangling", "chain",
                           "chain/c", "real/relative", "real/up", "through", "real/to-file", "loop-a", "slashed"})
    paths.push_back(dir / link);
  // Passing the length 8 keeps the NUL and the "x" after it inside the std::string, where a plain
  // C string literal would stop at the NUL.
  paths.push_back(dir / std::string("real/a\0x", 8));  // the system reads it as real/a
#endif
  // Each round uses a fresh CanonicalPaths, and the second round asks in reverse order. An answer
  // kept from one path therefore cannot depend on which paths were asked first.
  for (int round = 0; round < 2; ++round) {
    platform::CanonicalPaths canonicals;
    // platform::canonical of each path alone is the reference that the shared resolver must equal.
    for (const fs::path& path : paths) EXPECT_EQ(canonicals.of(path), platform::canonical(path)) << path;
    std::reverse(paths.begin(), paths.end());
  }
}

TEST(platform, modification_times_keep_their_milliseconds) {
  TempDir dir;
  const fs::path file = dir.write("SKILL.md", "---\nname: x\n---\n");
  // 2024-02-29 00:00:00.123 UTC, set through the file system's own clock.
  testing::set_modified(file,
                        std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(1709164800123)));
  // The limit of 1024 bytes is well above the 16 bytes written, so the read succeeds and only the
  // time is checked.
  const Result<platform::FileRead> read = platform::read_regular_file(platform::path_text(file), 1024);
  ASSERT_TRUE(read) << read.error();
  // modified is compared in milliseconds. A time truncated to whole seconds would lose the
  // trailing 123 and fail here.
  EXPECT_EQ(read->modified, 1709164800123);
}

TEST(platform, the_home_folder_is_the_systems_home_variable) {
  IsolatedHome home;
  EXPECT_EQ(platform::home_folder(), home.home());
  // skills_dir is built from the same home folder, two levels below it.
  EXPECT_EQ(skills_dir(), home.home() / ".claude" / "skills");
  // EnvGuard with std::nullopt unsets the variable. home_folder() then gives an empty path, not a
  // fallback folder.
  testing::EnvGuard unset(platform::home_variable(), std::nullopt);
  EXPECT_EQ(platform::home_folder(), fs::path());
}

TEST(platform, a_folder_link_is_recognised_as_a_link_and_resolves_to_its_folder) {
  TempDir dir;
  fs::create_directory(dir / "real");
  PENWICK_LINK_FOLDER_OR_SKIP(dir / "real", dir / "link");
  // own_type reports the entry itself and does not follow it: link for the link, other for the
  // real folder, missing where nothing exists.
  EXPECT_EQ(platform::own_type(dir / "link"), platform::OwnType::link);
  EXPECT_EQ(platform::own_type(dir / "real"), platform::OwnType::other);
  EXPECT_EQ(platform::own_type(dir / "none"), platform::OwnType::missing);
  EXPECT_EQ(platform::canonical(dir / "link"), platform::canonical(dir / "real"));
  // read_link gives the link's target as an absolute path, and an empty result for anything that
  // is not a link.
  EXPECT_EQ(platform::read_link(dir / "link"), fs::absolute(dir / "real"));
  EXPECT_FALSE(platform::read_link(dir / "real")) << "a folder holds no link";
  // Removing the link must leave the target folder in place, as the last check confirms.
  ASSERT_TRUE(platform::remove_link(dir / "link"));
  EXPECT_EQ(platform::own_type(dir / "link"), platform::OwnType::missing);
  EXPECT_TRUE(fs::is_directory(dir / "real")) << "removing the link leaves its folder";
}

TEST(platform, a_session_lock_is_held_while_its_holder_runs_and_gone_after) {
  TempDir dir;
  // testing::written gives the path as the UTF-8 text that SessionLock and the lock functions
  // take.
  const std::string path = testing::written(dir / "session-a.lock");
  // create answers with a Result whose pointer may be null. An error means creation failed, and a
  // null pointer with no error means the name is already held.
  Result<std::unique_ptr<platform::SessionLock>> lock = platform::SessionLock::create(path);
  ASSERT_TRUE(lock) << lock.error();
  ASSERT_TRUE(*lock);
  EXPECT_TRUE(platform::is_lock_held(path));
  // A second create on the same path is not an error, but it yields a null pointer.
  const Result<std::unique_ptr<platform::SessionLock>> again = platform::SessionLock::create(path);
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(*again) << "the name is taken";
  // A lock that is still held is left alone, so the file remains.
  platform::remove_lock_if_unheld(path);
  EXPECT_TRUE(fs::exists(dir / "session-a.lock")) << "a held lock stays";

  // Resetting the unique_ptr destroys the SessionLock, which removes the file and releases the
  // hold.
  lock->reset();
  EXPECT_FALSE(fs::exists(dir / "session-a.lock"));
  EXPECT_FALSE(platform::is_lock_held(path));

  // One left by a program that ended without taking it away: nobody holds it, so it goes.
  dir.write("session-b.lock", "");
  EXPECT_FALSE(platform::is_lock_held(testing::written(dir / "session-b.lock")));
  platform::remove_lock_if_unheld(testing::written(dir / "session-b.lock"));
  EXPECT_FALSE(fs::exists(dir / "session-b.lock"));
}

TEST(platform, lists_folder_names_and_removes_files_where_nothing_is_there_too) {
  TempDir dir;
  dir.write("a.json", "");
  // The UTF-8 name goes through native_path so the system stores it with the same characters that
  // folder_names must return.
  dir.write(platform::native_path(kUtf8Name + ".json"), "");
  fs::create_directory(dir / "sub");
  const std::string folder = testing::written(dir.path());
  Result<std::vector<std::string>> names = platform::folder_names(folder);
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(std::set<std::string>(names->begin(), names->end()),
            (std::set<std::string>{"a.json", kUtf8Name + ".json", "sub"}));
  // A folder that does not exist lists as empty rather than failing.
  EXPECT_EQ(platform::folder_names(platform::join(folder, "gone")).value(), std::vector<std::string>{});
  // A path that names a file, not a folder, gives an error.
  EXPECT_FALSE(platform::folder_names(platform::join(folder, "a.json")));

  EXPECT_TRUE(platform::remove_file(platform::join(folder, kUtf8Name + ".json")));
  // Removing a file that is absent counts as success.
  EXPECT_TRUE(platform::remove_file(platform::join(folder, "gone.json"))) << "nothing to remove is fine";
  EXPECT_FALSE(platform::remove_file(platform::join(folder, "sub"))) << "a folder is no file";
  // After the removals only a.json and sub are left.
  EXPECT_EQ(platform::folder_names(folder).value().size(), 2u);
}

TEST(platform, the_drive_scope_starts_at_the_root_of_the_system_drive) {
  const std::string root = platform::system_drive_root();
#if defined(_WIN32)
  // On Windows the root is three characters: a drive letter followed by a colon and a backslash.
  ASSERT_EQ(root.size(), 3u) << root;
  EXPECT_EQ(root.substr(1), ":\\");
#else
  EXPECT_EQ(root, "/");
#endif
  // The root must also exist as a folder, whatever its form.
  EXPECT_TRUE(platform::is_folder(platform::native_path(root)));
}

#if defined(_WIN32)
TEST(platform, a_walk_passes_over_folders_the_system_marks_hidden) {
  TempDir dir;
  dir.write("shown/SKILL.md", "---\nname: shown\n---\n");
  dir.write("hidden/SKILL.md", "---\nname: hidden\n---\n");
  dir.write(".claude/skills/kept/SKILL.md", "---\nname: kept\n---\n");
  // Only the system's hidden attribute marks "hidden"; its name has no leading dot.
  ASSERT_TRUE(::SetFileAttributesW((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW((dir / ".claude").c_str(), FILE_ATTRIBUTE_HIDDEN));
  // walk_folders runs from one start folder with a 60-second limit measured on the steady clock.
  const WalkOutcome walk = walk_folders({platform::path_text(dir.path())}, std::chrono::seconds(60),
                                        [] { return std::chrono::steady_clock::now(); });
  // The expected set holds "shown" and the skills folder below the hidden dot-named folder, while
  // "hidden" is left out. So the hidden attribute alone does not decide for every folder.
  const std::set<std::string> found(walk.found_dirs.begin(), walk.found_dirs.end());
  EXPECT_EQ(found,
            (std::set<std::string>{testing::written(dir / ".claude/skills/kept"), testing::written(dir / "shown")}));
}
#endif

}  // namespace
}  // namespace penwick
