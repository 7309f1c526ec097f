/*
 * These tests check how add_recent and clear_recent keep Settings.recent: add_recent moves a path
 * to the front, keeps at most ten entries, saves the settings and announces them through the host.
 * Each test runs under IsolatedHome, so settings.json lives in its own configuration folder and is
 * checked through load_settings or its exact text. Save failures are forced by putting a file
 * where the configuration folder should be. Calls through CommandRig also check argument parsing,
 * the error answers, and that the settings are saved before they are announced.
 */
#include "settings/recent_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "settings/settings.h"
#include "test_support.h"

namespace penwick {

// Defined in penwick beside Settings so that gtest finds it by argument-dependent lookup and
// prints a failed comparison as the settings' JSON.
void PrintTo(const Settings& settings, std::ostream* out) { *out << settings_to_json(settings).dump(); }

namespace {

using testing::FakeHost;
using testing::IsolatedHome;
using testing::kFileInTheWay;
using testing::read_bytes;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// The constraint limits this printer to case types with a name member, such as AddCase.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

fs::path settings_file(const IsolatedHome& home) { return home.config() / kApplicationIdentifier / "settings.json"; }

// "/first" ... "/last" as paths.
Paths numbered(int first, int last) {
  // For example, numbered(1, 3) gives "/1", "/2", "/3", and first greater than last gives an empty
  // list.
  Paths paths;
  for (int i = first; i <= last; ++i) paths.push_back("/" + std::to_string(i));
  return paths;
}

Paths joined(Paths head, const Paths& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Makes every save fail: the configuration folder is a file.
void block_the_configuration_folder(const IsolatedHome& home) { std::ofstream(home.config()) << "not a folder"; }

// ---- add_recent --------------------------------------------------------------------------------

struct AddCase {
  const char* name;
  Paths before;
  std::string path;
  Paths after;
};

class add_recent_order : public ::testing::TestWithParam<AddCase> {
 protected:
  IsolatedHome home;
  FakeHost host;
};

TEST_P(add_recent_order, moves_the_path_to_the_front_and_keeps_ten) {
  const AddCase& c = GetParam();
  // The other members are set away from their defaults, so the test sees add_recent keep them.
  const Settings stored{.sources = {"/s"}, .recent = c.before, .show_frontmatter = false, .catalog = {"/c"}};
  ASSERT_TRUE(save_settings(stored));

  const Result<Settings> added = add_recent(host, c.path);
  ASSERT_TRUE(added) << added.error();

  Settings expected = stored;
  expected.recent = c.after;
  EXPECT_EQ(load_settings(), expected);
  EXPECT_EQ(*added, expected);
  // The settings are announced exactly once, equal to what was saved.
  EXPECT_EQ(host.announced, std::vector<Settings>{expected});
}

INSTANTIATE_TEST_SUITE_P(
    cases, add_recent_order,
    ::testing::Values(
        AddCase{"into_an_empty_list", {}, "/a.md", {"/a.md"}},
        AddCase{"already_first", {"/a", "/b"}, "/a", {"/a", "/b"}},
        AddCase{"third_moves_to_the_front", {"/a", "/b", "/c", "/d"}, "/c", {"/c", "/a", "/b", "/d"}},
        AddCase{"ten_others_drop_the_oldest", numbered(1, 10), "/new", joined({"/new"}, numbered(1, 9))},
        AddCase{"nine_others_keep_all", numbered(1, 9), "/new", joined({"/new"}, numbered(1, 9))},
        AddCase{"letter_case_differs", {"/notes/Plan.md"}, "/notes/plan.md", {"/notes/plan.md", "/notes/Plan.md"}},
        AddCase{"no_path_normalisation", {"/x/../a.md", "/a.md/"}, "/a.md", {"/a.md", "/x/../a.md", "/a.md/"}},
        AddCase{"twelve_leave_ten", numbered(1, 12), "/new", joined({"/new"}, numbered(1, 9))},
        AddCase{"twelve_with_the_path_eleventh", numbered(1, 12), "/11", joined({"/11"}, numbered(1, 9))},
        AddCase{"every_equal_entry_removed", {"/a", "/b", "/a", "/c", "/a"}, "/a", {"/a", "/b", "/c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(add_recent, after_an_unloadable_file_writes_only_the_new_path_over_the_defaults) {
  IsolatedHome home;
  fs::create_directories(settings_file(home).parent_path());
  // "sources" is not a list, so the file cannot be loaded. add_recent then starts from default
  // Settings, and "/old" is lost.
  std::ofstream(settings_file(home)) << R"({"recent": ["/old"], "sources": "not a list"})";
  FakeHost host;
  ASSERT_TRUE(add_recent(host, "/a.md"));
  EXPECT_EQ(read_bytes(settings_file(home)), settings_file_text(Settings{.recent = {"/a.md"}}));
}

TEST(add_recent, command_answers_null_and_checks_its_argument) {
  IsolatedHome home;
  testing::CommandRig rig;
  const Answer added = rig.call("add_recent", Json{{"path", "/a.md"}});
  ASSERT_TRUE(added) << added.error();
  // The command answers null rather than the settings.
  EXPECT_TRUE(added->is_null());

  const Answer rejected = rig.call("add_recent", Json{{"path", 1}});
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error(),
            "invalid args `path` for command `add_recent`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(load_settings().recent, Paths{"/a.md"});
}

TEST(add_recent, answers_the_save_error_and_announces_nothing) {
  IsolatedHome home;
  block_the_configuration_folder(home);
  testing::CommandRig rig;
  const Answer answer = rig.call("add_recent", Json{{"path", "/a.md"}});
  ASSERT_FALSE(answer);
  // The answer is the system's own text for the error that the blocking file causes.
  EXPECT_EQ(answer.error(), platform::os_error_text(kFileInTheWay));
  EXPECT_TRUE(rig.host.announced.empty());
}

TEST(add_recent, answers_the_hosts_error_after_saving) {
  IsolatedHome home;
  testing::CommandRig rig;
  // Saving happens before announcing, so the path is kept even though the answer is the host's
  // error.
  rig.host.announce_failure = "menu bar refused";
  const Answer answer = rig.call("add_recent", Json{{"path", "/a.md"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "menu bar refused");
  EXPECT_EQ(load_settings().recent, Paths{"/a.md"});
}

// ---- Clear Recent ------------------------------------------------------------------------------

TEST(clear_recent, empties_the_list_keeps_the_rest_and_announces_it) {
  IsolatedHome home;
  const Settings stored{.sources = {"/s"}, .recent = {"/a", "/b"}, .show_frontmatter = false, .catalog = {"/c"}};
  ASSERT_TRUE(save_settings(stored));
  FakeHost host;
  clear_recent(host);

  Settings expected = stored;
  expected.recent.clear();
  EXPECT_EQ(load_settings(), expected);
  EXPECT_EQ(host.announced, std::vector<Settings>{expected});
  // The announcement goes through announced only; no event is sent to the pages.
  EXPECT_TRUE(host.events.empty());
}

TEST(clear_recent, announces_even_when_the_save_fails) {
  IsolatedHome home;
  block_the_configuration_folder(home);
  FakeHost host;
  // The save fails and the settings cannot be read, yet default Settings are still announced.
  clear_recent(host);
  EXPECT_EQ(host.announced, std::vector<Settings>{Settings{}});
}

}  // namespace
}  // namespace penwick
