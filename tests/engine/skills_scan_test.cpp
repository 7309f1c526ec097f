#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_scan.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::steady_clock;
using testing::CommandRig;
using testing::EnvGuard;
using testing::IsolatedHome;
using testing::TempDir;

std::string skill_text(const std::string& name) { return "---\nname: " + name + "\ndescription: Found.\n---\n"; }

// Puts a SKILL.md into each folder, relative to the root, and gives their paths as the scan writes them.
std::vector<std::string> add_skills(const TempDir& root, const std::vector<std::string>& folders) {
  std::vector<std::string> dirs;
  for (const std::string& folder : folders) {
    root.write(fs::path(folder) / "SKILL.md", skill_text(fs::path(folder).filename().string()));
    dirs.push_back(folder == "." ? testing::written(root.path()) : testing::written(root / folder));
  }
  return dirs;
}

std::string chain(const std::string& stem, int depth) {
  std::string path;
  for (int level = 1; level <= depth; ++level) path += (path.empty() ? "" : "/") + stem + std::to_string(level);
  return path;
}

std::set<std::string> as_set(const std::vector<std::string>& items) { return {items.begin(), items.end()}; }

// Runs the command to its end, as the bridge does when no thread is at hand.
Result<Json> scan(const Json& args, const ScanTiming& timing = {}) {
  CommandRig rig;
  Outcome outcome = [&]() -> Outcome {
    const std::string scope = args.value("scope", "");
    std::optional<std::string> folder;
    if (args.contains("folder") && args["folder"].is_string()) folder = args["folder"].get<std::string>();
    return scan_skills_in(scope, folder, timing);
  }();
  if (auto* answer = std::get_if<Answer>(&outcome)) return *answer;
  std::get<LongRunning>(outcome).work();
  return std::get<LongRunning>(outcome).finish();
}

Json scan_folder_ok(const fs::path& folder, const ScanTiming& timing = {}) {
  Result<Json> answer = scan({{"scope", "folder"}, {"folder", folder.string()}}, timing);
  EXPECT_TRUE(answer.ok()) << answer.error();
  return answer.ok() ? *answer : Json();
}

std::vector<std::string> skill_dirs(const Json& result) {
  std::vector<std::string> dirs;
  for (const Json& record : result["skills"]) dirs.push_back(record["dir"].get<std::string>());
  return dirs;
}

void set_settings(const std::vector<std::string>& sources, const std::vector<std::string>& catalog) {
  Settings settings = load_settings();
  settings.sources = sources;
  settings.catalog = catalog;
  ASSERT_TRUE(save_settings(settings).ok());
}

TEST(scan_skills, finds_skills_down_to_twelve_levels_below_the_folder) {
  IsolatedHome home;
  TempDir root;
  const std::vector<std::string> found = add_skills(root, {".", chain("d", 12)});
  add_skills(root, {chain("e", 13)});

  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 2);
  EXPECT_EQ(result["stopped_early"], false);
  EXPECT_EQ(as_set(load_settings().catalog), as_set({root.path().string(), found[1]}));
  EXPECT_EQ(result["skills"].size(), 2u);
}

TEST(scan_skills, passes_over_hidden_cache_and_build_folders_by_exact_name) {
  IsolatedHome home;
  TempDir root;
  add_skills(root, {"dist/s", "node_modules/s", "CacheStorage/s", "Music Library.musiclibrary/s", "vendor/s",
                    "Photos Library.photoslibrary/s", "Caches/s", ".git/s", ".claude-old/s", ".cache/s",
                    "deep/down/node_modules/s"});
#if !defined(_WIN32)  // Windows' folders ignore letter case: "build" would be "Build" below
  add_skills(root, {"build/s", "target/s"});
#endif
  const std::vector<std::string> entered =
      add_skills(root, {"Build/s", "Target/s", "node_modules_x/s", "distant/s", ".claude/skills/s", "a.b/s"});

  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(as_set(load_settings().catalog), as_set(entered));
  EXPECT_EQ(result["found"], entered.size());
}

TEST(scan_skills, searches_inside_skill_folders_for_nested_skills) {
  IsolatedHome home;
  TempDir root;
  const std::vector<std::string> dirs = add_skills(root, {"outer", "outer/inner"});
  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 2);
  EXPECT_EQ(as_set(skill_dirs(result)), as_set(dirs));
}

TEST(scan_skills, follows_no_link_below_the_folder_to_search) {
  IsolatedHome home;
  TempDir outside;
  TempDir root;
  add_skills(outside, {"target-skill"});
  PENWICK_LINK_FOLDER_OR_SKIP(outside / "target-skill", root / "linked-folder");
  root.write("file-link/real.md", skill_text("file-link"));
#if !defined(_WIN32)
  fs::create_symlink(root / "file-link/real.md", root / "file-link/SKILL.md");
#endif
  PENWICK_LINK_FOLDER_OR_SKIP(root.path(), root / "loop");

  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 0);
  EXPECT_TRUE(load_settings().catalog.empty());
}

TEST(scan_skills, searches_a_folder_to_search_that_is_itself_a_link) {
  IsolatedHome home;
  TempDir outside;
  TempDir root;
  add_skills(outside, {"s"});
  PENWICK_LINK_FOLDER_OR_SKIP(outside.path(), root / "entry");
  const Json result = scan_folder_ok(root / "entry");
  EXPECT_EQ(result["found"], 1);
  EXPECT_EQ(load_settings().catalog, (std::vector<std::string>{testing::written(root / "entry/s")}));
}

TEST(scan_skills, counts_skill_md_in_any_letter_case_but_lists_only_exact_names) {
  IsolatedHome home;
  TempDir root;
  root.write("lower/skill.md", skill_text("lower"));
  root.write("mixed/Skill.Md", skill_text("mixed"));
  root.write("exact/SKILL.md", skill_text("exact"));
  root.write("other/SKILL.markdown", skill_text("other"));

  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 3);
  const std::vector<std::string> counted = {testing::written(root / "exact"), testing::written(root / "lower"),
                                            testing::written(root / "mixed")};
  EXPECT_EQ(as_set(load_settings().catalog), as_set(counted));
#if defined(_WIN32)  // the file system finds SKILL.md whatever its letter case
  EXPECT_EQ(skill_dirs(result), counted);
#else
  EXPECT_EQ(skill_dirs(result), (std::vector<std::string>{counted[0]}));
#endif
}

TEST(scan_skills, does_not_count_files_that_are_not_utf8) {
  IsolatedHome home;
  TempDir root;
  root.write("latin1/SKILL.md", "---\nname: caf\xE9\n---\n");
  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 0);
  EXPECT_TRUE(load_settings().catalog.empty());
}

// A folder name that is not UTF-8 could only be catalogued changed, and then never be found again:
// the walk passes it over, so nothing below it is counted, catalogued or listed.
TEST(scan_skills, passes_over_folders_whose_names_are_not_utf8) {
  IsolatedHome home;
  TempDir root;
#if defined(_WIN32)
  // Names on Windows are UTF-16; a lone surrogate is what cannot be text there.
  const std::vector<std::string> dirs = add_skills(root, {"good"});
  for (const std::wstring& folder :
       {std::wstring(L"caf\xD800"), std::wstring(L"caf\xD800\\inner"), std::wstring(L"ok\xDFFF\\deep\\x")}) {
    // Wine keeps names as UTF-8 on its host and refuses what it cannot write there.
    if (const Status made = platform::create_folders(root / folder); !made)
      GTEST_SKIP() << "this system keeps no name that is not text: " << made.error();
    root.write(fs::path(folder) / "SKILL.md", skill_text("x"));
  }
#else
  const std::vector<std::string> dirs = add_skills(root, {"good", "caf\xE9", "caf\xE9/inner", "ok\xFF/deep/x"});
#endif
  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 1);
  EXPECT_EQ(load_settings().catalog, (std::vector<std::string>{dirs[0]}));
  EXPECT_EQ(skill_dirs(result), (std::vector<std::string>{dirs[0]}));
}

// One SKILL.md that cannot be read whole (here a sparse terabyte) never costs the others.
TEST(scan_skills, a_huge_skill_file_is_passed_over_and_the_others_are_kept) {
  IsolatedHome home;
  TempDir root;
  const std::vector<std::string> dirs = add_skills(root, {"a", "huge", "z"});
  testing::resize_file(root / "huge/SKILL.md", std::uint64_t{1} << 40);
  const Json result = scan_folder_ok(root.path());
  EXPECT_EQ(result["found"], 2);
  EXPECT_EQ(as_set(load_settings().catalog), as_set({dirs[0], dirs[2]}));
  EXPECT_EQ(skill_dirs(result), (std::vector<std::string>{dirs[0], dirs[2]}));
}

TEST(scan_skills, counts_known_skills_and_overlapping_sources_but_catalogues_each_once) {
  IsolatedHome home;
  TempDir root;
  const std::vector<std::string> dirs = add_skills(root, {"top", "inner/a", "inner/b"});
  set_settings({root.path().string(), (root / "inner").string()}, {dirs[0]});

  Result<Json> result = scan({{"scope", "sources"}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ((*result)["found"], 5);
  const std::vector<std::string> catalog = load_settings().catalog;
  ASSERT_EQ(catalog.size(), 3u);
  EXPECT_EQ(catalog[0], dirs[0]);
  EXPECT_EQ(as_set(catalog), as_set(dirs));
  EXPECT_EQ((*result)["skills"].size(), 3u);
}

TEST(scan_skills, keeps_the_written_form_of_the_folder_to_search) {
  IsolatedHome home;
  TempDir root;
  add_skills(root, {"s"});
  scan_folder_ok(root.path().string() + "/");
  EXPECT_EQ(load_settings().catalog, (std::vector<std::string>{root.path().string() + "/s"}));

  const fs::path old = fs::current_path();
  fs::current_path(root.path());
  const Json result = scan_folder_ok(".");
  fs::current_path(old);
  EXPECT_EQ(load_settings().catalog,
            (std::vector<std::string>{root.path().string() + "/s", std::string(".") + platform::separator() + "s"}));
  EXPECT_EQ(result["found"], 1);
}

TEST(scan_skills, fails_on_a_missing_folder_to_search_and_keeps_the_settings) {
  IsolatedHome home;
  TempDir root;
  add_skills(root, {"s"});
  const fs::path file = root.write("plain-file", "x");
  for (const std::string& bad : {(root / "gone").string(), file.string(), std::string()}) {
    set_settings({root.path().string(), bad}, {"/kept"});
    const std::string before = testing::read_bytes(*settings_path());
    Result<Json> result = scan({{"scope", "sources"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Folder not found: " + bad);
    EXPECT_EQ(testing::read_bytes(*settings_path()), before);
  }
}

// A clock that moves one second each time the scan looks at it.
ScanTiming ticking(seconds limit) {
  auto ticks = std::make_shared<int>(0);
  const steady_clock::time_point start = steady_clock::now();
  return ScanTiming{[ticks, start] { return start + seconds((*ticks)++); }, limit};
}

TEST(scan_skills, stops_at_the_time_limit_and_keeps_what_it_found) {
  IsolatedHome home;
  TempDir root;
  // One clock reading sets the deadline and one precedes each folder listing: with three seconds
  // the root and a are listed, b is not.
  const std::vector<std::string> dirs = add_skills(root, {".", "a", "a/b", "a/b/c"});
  const Json result = scan_folder_ok(root.path(), ticking(seconds(3)));
  EXPECT_EQ(result["stopped_early"], true);
  EXPECT_EQ(result["found"], 2);
  EXPECT_EQ(as_set(load_settings().catalog), as_set({dirs[0], dirs[1]}));
  EXPECT_EQ(as_set(skill_dirs(result)), as_set({dirs[0], dirs[1]}));

  const Json unhurried = scan_folder_ok(root.path(), ticking(seconds(60)));
  EXPECT_EQ(unhurried["stopped_early"], false);
  EXPECT_EQ(unhurried["found"], 4);
}

TEST(scan_skills, with_no_time_left_saves_anyway_and_still_checks_every_folder) {
  IsolatedHome home;
  TempDir root;
  add_skills(root, {"s"});
  set_settings({root.path().string()}, {});
  fs::remove(*settings_path());

  const Json result = scan_folder_ok(root.path(), ScanTiming{.limit = seconds(0)});
  EXPECT_EQ(result["stopped_early"], true);
  EXPECT_EQ(result["found"], 0);
  EXPECT_TRUE(fs::exists(*settings_path()));

  set_settings({root.path().string(), (root / "gone").string()}, {});
  Result<Json> missing = scan({{"scope", "sources"}}, ScanTiming{.limit = seconds(0)});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Folder not found: " + (root / "gone").string());
}

TEST(scan_skills, keeps_its_progress_up_to_date_while_it_walks) {
  TempDir root;
  add_skills(root, {"a", "b/c", "d/e/f", "d/e/g"});
  ScanProgress progress;
  // The clock is read before each folder is listed: a look at the progress as the walk goes.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  const ScanClock clock = [&] {
    seen.emplace_back(progress.folders.load(), progress.found.load());
    return steady_clock::now();
  };
  const WalkOutcome walk = walk_folders({root.path().string()}, seconds(60), clock, &progress);
  EXPECT_EQ(progress.folders.load(), walk.folders_listed);
  EXPECT_EQ(progress.found.load(), walk.found_dirs.size());
  EXPECT_EQ(walk.found_dirs.size(), 4u);
  ASSERT_EQ(seen.size(), walk.folders_listed + 1);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // Before the last listing every other folder had been counted, and some skills found.
  EXPECT_EQ(seen.back().first + 1, walk.folders_listed);
  EXPECT_GT(seen.back().second, 0u);
}

TEST(scan_skills, stops_at_system_path_prefixes_without_listing_them) {
  const ScanClock clock = [] { return steady_clock::now(); };
#if defined(_WIN32)
  const std::string drive = platform::system_drive_root();
  const std::vector<std::string> system_folders = {drive + "Windows", drive + "windows/system32",
                                                   drive + "Program Files", drive + "ProgramData"};
#else
  const std::vector<std::string> system_folders = {"/dev", "/usr",  "/usr/share", "/bin",      "/sbin",
                                                   "/opt", "/proc", "/sys",       "/proc/self"};
#endif
  for (const std::string& folder : system_folders) {
    if (!fs::is_directory(platform::native_path(folder))) continue;
    const WalkOutcome walk = walk_folders({folder}, seconds(60), clock);
    EXPECT_FALSE(walk.missing_folder) << folder;
    EXPECT_EQ(walk.folders_listed, 0u) << folder;
  }
  TempDir root;
  EXPECT_EQ(walk_folders({testing::written(root.path())}, seconds(60), clock).folders_listed, 1u);
}

#if defined(_WIN32)
TEST(scan_skills, stops_at_the_system_folders_of_a_drive_in_any_letter_case_and_with_either_separator) {
  struct Case {
    const char* path;
    bool stops;
  };
  const Case cases[] = {
      {"C:\\Windows", true},
      {"c:/windows/System32", true},
      {"C:\\Program Files", true},
      {"C:\\Program Files (x86)\\App", true},
      {"D:/PROGRAMDATA/x", true},
      {"C:\\$Recycle.Bin", true},
      {"E:\\System Volume Information", true},
      {"C:\\", false},
      {"C:\\Users\\pen\\Windows", false},
      {"C:\\Users\\pen", false},
      {"/usr", false},
      {"Windows", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_stop_path(c.path), c.stops) << c.path;
}
#else
TEST(scan_skills, stop_prefixes_are_plain_text_but_the_virtual_file_systems_are_whole_folders) {
  struct Case {
    const char* path;
    bool stops;
  };
  const Case cases[] = {
      {"/usr", true},       {"/usrlocal", true}, {"/optical", true},    {"/Library/x", true}, {"/proc", true},
      {"/proc/1/fd", true}, {"/sys", true},      {"/sys/kernel", true}, {"/sysroot", false},  {"/procedures", false},
      {"/home/u", false},   {"/", false},        {"/tmp/usr", false},   {"/srv/proc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_stop_path(c.path), c.stops) << c.path;
}
#endif

#if !defined(_WIN32)  // Windows' system folders are not the tests' to write in
TEST(scan_skills, finds_nothing_under_a_stop_prefix_and_reports_no_error) {
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm)) GTEST_SKIP() << "no /dev/shm here";
  IsolatedHome home;
  const fs::path root = shm / ("penwick-scan-" + std::to_string(::getpid()));
  fs::create_directories(root / "s");
  testing::TempDir scratch;
  fs::copy_file(scratch.write("SKILL.md", skill_text("s")), root / "s/SKILL.md");
  const Json result = scan_folder_ok(root);
  fs::remove_all(root);
  EXPECT_EQ(result["found"], 0);
  EXPECT_TRUE(load_settings().catalog.empty());
}
#endif

TEST(scan_skills, home_scope_enters_dot_claude_but_not_the_targets_of_its_links) {
  IsolatedHome home;
  TempDir outside;
  add_skills(outside, {"linked"});
  const fs::path skills = home.home() / ".claude/skills";
  fs::create_directories(skills / "copied");
  fs::copy_file(outside / "linked/SKILL.md", skills / "copied/SKILL.md");
  PENWICK_LINK_FOLDER_OR_SKIP(outside / "linked", skills / "linked");
  fs::create_directories(home.home() / "projects/mine");
  fs::copy_file(outside / "linked/SKILL.md", home.home() / "projects/mine/SKILL.md");

  Result<Json> result = scan({{"scope", "home"}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ((*result)["found"], 2);
  EXPECT_EQ(as_set(load_settings().catalog),
            as_set({(skills / "copied").string(), testing::written(home.home() / "projects/mine")}));
  // The linked skill is listed anyway, through the skills folder.
  EXPECT_EQ((*result)["skills"].size(), 3u);
}

TEST(scan_skills, answers_the_settings_store_message_when_saving_fails) {
  IsolatedHome home;
  TempDir root;
  add_skills(root, {"s"});
  const fs::path blocker = root.write("config-file", "x");
  EnvGuard config(testing::kConfigVariable, platform::path_text(blocker));
  const Status expected = save_settings(Settings{});
  ASSERT_FALSE(expected.ok());
  Result<Json> result = scan({{"scope", "folder"}, {"folder", root.path().string()}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), expected.error());
}

TEST(skills_scan_result, is_an_object_of_skills_found_and_stopped_early_in_order) {
  IsolatedHome home;
  TempDir root;
  add_skills(root, {"s"});
  const Json result = scan_folder_ok(root.path());
  std::vector<std::string> keys;
  for (const auto& item : result.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"skills", "found", "stopped_early"}));
  EXPECT_TRUE(result["found"].is_number_unsigned());
  EXPECT_EQ(result["skills"][0]["name"], "s");
}

TEST(skills_scan_plan, chooses_folders_and_limits_by_scope) {
#if defined(_WIN32)
  const std::string home = "C:\\Users\\someone";
  EnvGuard system_drive("SystemDrive", "D:");
  const std::string drive = "D:\\";
#else
  const std::string home = "/home/someone";
  const std::string drive = "/";
#endif
  EnvGuard home_value(platform::home_variable(), home);
  const std::vector<std::string> sources = {"/a", "/b"};
  struct Case {
    std::string scope;
    std::optional<std::string> folder;
    std::vector<std::string> folders;
    seconds limit;
  };
  for (const Case& c :
       {Case{"sources", std::nullopt, sources, seconds(60)}, Case{"home", std::nullopt, {home}, seconds(90)},
        Case{"folder", "/chosen", {"/chosen"}, seconds(60)}, Case{"drive", std::nullopt, {drive}, seconds(90)}}) {
    Result<ScanPlan> plan = plan_scan(c.scope, c.folder, sources);
    ASSERT_TRUE(plan.ok()) << c.scope;
    EXPECT_EQ(plan->folders, c.folders) << c.scope;
    EXPECT_EQ(plan->limit, c.limit) << c.scope;
  }
}

struct ImmediateError {
  const char* label;
  Json args;
  std::optional<std::string> home;  // HOME for the call; the isolated home when not set
  std::string error;
  bool home_unset = false;
};

void PrintTo(const ImmediateError& c, std::ostream* out) { *out << c.label; }

class skills_scan_errors : public ::testing::TestWithParam<ImmediateError> {};

TEST_P(skills_scan_errors, are_answered_at_once_without_any_work) {
  IsolatedHome isolated;
  const ImmediateError& c = GetParam();
  std::optional<EnvGuard> home;
  if (c.home || c.home_unset) home.emplace(platform::home_variable(), c.home);
  CommandRig rig;
  Outcome outcome = rig.start("scan_skills_in", c.args);
  const Answer* answer = std::get_if<Answer>(&outcome);
  ASSERT_NE(answer, nullptr) << "started work instead of answering";
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), c.error);
  EXPECT_FALSE(fs::exists(isolated.config()));
}

INSTANTIATE_TEST_SUITE_P(
    cases, skills_scan_errors,
    ::testing::Values(
        ImmediateError{"unknown_scope", {{"scope", "Folder"}}, std::nullopt, "Unknown scan scope."},
        ImmediateError{"empty_scope", {{"scope", ""}}, std::nullopt, "Unknown scan scope."},
        ImmediateError{"folder_absent", {{"scope", "folder"}}, std::nullopt, "No folder given."},
        ImmediateError{"folder_null", {{"scope", "folder"}, {"folder", nullptr}}, std::nullopt, "No folder given."},
        ImmediateError{"no_sources",
                       {{"scope", "sources"}},
                       std::nullopt,
                       "No source folders configured \u2014 add one in Settings."},
        ImmediateError{"home_unset", {{"scope", "home"}}, std::nullopt, "environment variable not found", true},
        ImmediateError {
          "home_not_text", {{"scope", "home"}}, std::string("/h\xFFome\"q"),
#if defined(_WIN32)  // the byte that is not text stands there as a lone surrogate, read as U+FFFD
              "environment variable was not valid unicode: \"/h\uFFFDome\\\"q\""
        },
#else
              "environment variable was not valid unicode: \"/h\\xFFome\\\"q\""
        },
#endif
        ImmediateError{
            "scope_missing", Json::object(), std::nullopt,
            "invalid args `scope` for command `scan_skills_in`: command scan_skills_in missing required key scope"},
        ImmediateError{
            "scope_not_string",
            {{"scope", 1}},
            std::nullopt,
            "invalid args `scope` for command `scan_skills_in`: invalid type: integer `1`, expected a string"},
        ImmediateError{
            "folder_not_string",
            {{"scope", "folder"}, {"folder", true}},
            std::nullopt,
            "invalid args `folder` for command `scan_skills_in`: invalid type: boolean `true`, expected a string"},
        ImmediateError{"folder_with_nul",
                       {{"scope", "folder"}, {"folder", std::string("/tmp\0/x", 7)}},
                       std::nullopt,
                       "The path holds a NUL character, which no file name can hold."}),
    [](const ::testing::TestParamInfo<ImmediateError>& info) { return std::string(info.param.label); });

TEST(skills_scan_command, walks_as_long_running_work_and_merges_into_the_settings_as_they_are_when_the_walk_ends) {
  IsolatedHome home;
  TempDir root;
  const std::vector<std::string> dirs = add_skills(root, {"s"});
  CommandRig rig;
  Outcome outcome =
      rig.start("scan_skills_in", {{"scope", "folder"}, {"folder", root.path().string()}});
  auto* running = std::get_if<LongRunning>(&outcome);
  ASSERT_NE(running, nullptr);
  EXPECT_FALSE(fs::exists(home.config())) << "starting the scan must not touch the settings";

  // Another command changed the settings after the scan began; the scan must not undo it.
  Settings meanwhile;
  meanwhile.recent = {"/notes/today.md"};
  meanwhile.catalog = {"/earlier/skill"};
  ASSERT_TRUE(save_settings(meanwhile).ok());

  // The catalogue is merged and saved on the worker, so that the UI thread only hands the answer over.
  running->work();
  const Settings after = load_settings();
  EXPECT_EQ(after.recent, meanwhile.recent);
  EXPECT_EQ(after.catalog, (std::vector<std::string>{"/earlier/skill", dirs[0]}));

  const Answer answer = running->finish();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["found"], 1);
  EXPECT_EQ(load_settings().catalog, after.catalog);
  EXPECT_TRUE(rig.host.events.empty());
  EXPECT_TRUE(rig.host.started.empty());
}

TEST(skills_scan_command, reports_a_missing_folder_when_it_finishes) {
  IsolatedHome home;
  TempDir root;
  CommandRig rig;
  Outcome outcome =
      rig.start("scan_skills_in", {{"scope", "folder"}, {"folder", (root / "gone").string()}});
  auto* running = std::get_if<LongRunning>(&outcome);
  ASSERT_NE(running, nullptr);
  running->work();
  const Answer answer = running->finish();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Folder not found: " + (root / "gone").string());
  EXPECT_FALSE(fs::exists(home.config()));
}

}  // namespace
}  // namespace penwick
