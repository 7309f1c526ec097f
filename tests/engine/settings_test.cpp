/*
 * Exercises the settings store end to end: where settings.json lives, how its text is parsed into
 * a Settings record or rejected, how records are written back as fixed-layout text, and how saves
 * guard files they must not replace. Each test uses an IsolatedHome whose configuration folder is
 * where load_settings and save_settings read and write, and command tests go through a CommandRig
 * whose host records events and announcements. A file that fails to load is copied to
 * settings.json.bak by the next save, while a loadable file is simply overwritten. The later tests
 * cover the theme and editor view kept in view.json beside settings.json, and check that neither
 * disturbs the other or settings.json.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/os_error.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "settings/editor_preferences.h"
#include "settings/editor_view.h"
#include "settings/theme.h"
#include "test_support.h"

namespace penwick {

// Lets gtest show a Settings in failure messages as its compact JSON; it is defined in penwick so
// argument-dependent lookup finds it for EXPECT_EQ on Settings values.
void PrintTo(const Settings& settings, std::ostream* out) { *out << settings_to_json(settings).dump(); }

namespace {

using testing::IsolatedHome;
using testing::kFileInTheWay;
using testing::read_bytes;
namespace fs = std::filesystem;

// Table rows print as their names.
template <class Case>
requires requires(const Case& c) { c.name; }
// The requires clause limits this to types with a name member, so it never competes with the
// Settings overload above; ThemeFileCase and EditorViewFileCase use label instead and so keep
// gtest's default printing.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The file sits in the application's own folder under the isolated configuration folder, the same
// layout the settings_path cases expect.
fs::path settings_file(const IsolatedHome& home) { return home.config() / kApplicationIdentifier / "settings.json"; }

// Appends to the full file name rather than replacing the extension, so the backup is
// settings.json.bak beside settings.json.
fs::path backup_file(const IsolatedHome& home) { return settings_file(home).string() + ".bak"; }

// Writes the given bytes as the whole file, creating the application folder first; binary mode
// keeps line endings and unusual bytes exactly as given, which the invalid UTF-8 and byte order
// mark cases need.
void write_settings_file(const IsolatedHome& home, std::string_view bytes) {
  fs::create_directories(settings_file(home).parent_path());
  std::ofstream(settings_file(home), std::ios::binary) << bytes;
}

// Collects only the direct entries' file names, so a leftover temporary or backup file shows up as
// an extra name; the set's ordering makes the comparison independent of directory listing order.
std::set<std::string> folder_entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// ---- Where the file lives --------------------------------------------------------------------

#if defined(_WIN32)
TEST(settings_path, lies_in_the_roaming_application_data_folder_that_appdata_names) {
  // Points APPDATA at a fixed folder, so the expected path is that folder plus the application
  // folder and file name.
  testing::EnvGuard appdata("APPDATA", "C:\\Users\\pen\\AppData\\Roaming");
  const Result<std::string> path = settings_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, "C:\\Users\\pen\\AppData\\Roaming\\dev.penwick.editor\\settings.json");
}

TEST(settings_path, without_appdata_is_the_systems_known_roaming_folder) {
  // With APPDATA removed the path comes from the system's roaming folder, whose location differs
  // between machines, so only the tail and that the path is absolute are checked.
  testing::EnvGuard appdata("APPDATA", std::nullopt);
  const Result<std::string> path = settings_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path->ends_with("\\dev.penwick.editor\\settings.json")) << *path;
  EXPECT_TRUE(fs::path(platform::native_path(*path)).is_absolute()) << *path;
}
#else
// One row of the POSIX path rules: each optional environment value is set to its text or, when
// nullopt, removed before settings_path runs.
struct PathCase {
  const char* name;
  std::optional<std::string> home;
  std::optional<std::string> xdg_config_home;
  std::string expected;  // the path, or the error text
};

class settings_path_rules : public ::testing::TestWithParam<PathCase> {};

TEST_P(settings_path_rules, names_the_file_in_the_configuration_folder) {
  const PathCase& c = GetParam();
  testing::EnvGuard home("HOME", c.home);
  testing::EnvGuard config("XDG_CONFIG_HOME", c.xdg_config_home);
  const Result<std::string> path = settings_path();
  // Folding success and failure into one string lets a single expected column hold either a path
  // or the error text.
  EXPECT_EQ(path ? *path : path.error(), c.expected);
}

// The rows show the precedence: an absolute XDG_CONFIG_HOME wins; an unset, empty or relative one
// falls back to HOME/.config; with no usable HOME either, the result is the error "unknown path".
// An empty HOME counts as no HOME.
INSTANTIATE_TEST_SUITE_P(
    cases, settings_path_rules,
    ::testing::Values(PathCase{"xdg_config_home", "/h", "/cfg", "/cfg/dev.penwick.editor/settings.json"},
                      PathCase{"home_without_xdg", "/h", std::nullopt, "/h/.config/dev.penwick.editor/settings.json"},
                      PathCase{"empty_xdg_falls_back_to_home", "/h", "", "/h/.config/dev.penwick.editor/settings.json"},
                      PathCase{"relative_xdg_is_ignored", "/h", "rel/cfg",
                               "/h/.config/dev.penwick.editor/settings.json"},
                      PathCase{"xdg_without_home", std::nullopt, "/cfg", "/cfg/dev.penwick.editor/settings.json"},
                      PathCase{"neither", std::nullopt, std::nullopt, "unknown path"},
                      PathCase{"empty_home_only", "", std::nullopt, "unknown path"}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

#if !defined(_WIN32)
// With neither variable set, loading still succeeds with the defaults, but saving has nowhere to
// go and reports the same "unknown path" text that settings_path gives.
TEST(settings_store, without_a_configuration_folder_loads_defaults_and_cannot_save) {
  testing::EnvGuard home("HOME", std::nullopt);
  testing::EnvGuard config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(load_settings(), Settings{});
  const Status saved = save_settings(Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "unknown path");
}

#endif

// ---- Loading, and what the next save keeps of a file that did not load ---------------------

struct LoadCase {
  // Each row pairs file contents with the record they should load as; the same rows drive both the
  // load test and the backup-on-save test.
  const char* name;
  std::optional<std::string> contents;  // nullopt: no file at all
  std::optional<Settings> loads;        // nullopt: the text is invalid, so the defaults load
};

// The fixture holds an IsolatedHome so every row starts from an empty configuration folder.
class loading_settings : public ::testing::TestWithParam<LoadCase> {
 protected:
  IsolatedHome home;
};

TEST_P(loading_settings, reads_the_record_or_falls_back_to_the_defaults) {
  const LoadCase& c = GetParam();
  // A row with no contents writes nothing, exercising the missing-file path.
  if (c.contents) write_settings_file(home, *c.contents);
  // Rows whose text is invalid expect Settings{}, because load_settings falls back to the defaults
  // instead of reporting the error.
  EXPECT_EQ(load_settings(), c.loads.value_or(Settings{}));
  if (!c.contents) EXPECT_FALSE(fs::exists(settings_file(home))) << "loading must not create the file";
}

TEST_P(loading_settings, next_save_keeps_the_bytes_of_a_file_that_did_not_load) {
  const LoadCase& c = GetParam();
  if (c.contents) write_settings_file(home, *c.contents);
  // No row loads a record containing /new.md, so the reload below proves the save replaced
  // whatever file was there.
  const Settings changed{.recent = {"/new.md"}};
  ASSERT_TRUE(save_settings(changed));

  EXPECT_EQ(load_settings(), changed);
  // Only a file that exists and failed to load is backed up; an absent file and one that loaded,
  // even with unknown members, get no .bak. For the syntax_error row, settings.json.bak must hold
  // its exact original bytes.
  const bool unloadable = c.contents && !c.loads;
  ASSERT_EQ(fs::exists(backup_file(home)), unloadable);
  if (unloadable) EXPECT_EQ(read_bytes(backup_file(home)), *c.contents);
}

// A record with every member away from its default: two sources, one recent file, the flag false
// and one catalog entry; it serves as the reference in load, write and command tests.
const Settings kFull{.sources = {"/s1", "/s2"}, .recent = {"/r.md"}, .show_frontmatter = false, .catalog = {"/c"}};

// Accepted: members in any order, missing members defaulted, unknown members skipped even when
// repeated or holding repeated keys, and surrounding whitespace. Rejected: a known member
// repeated, syntax errors, comments, trailing text, a byte order mark, invalid or overlong UTF-8,
// surrogates, wrong member types, and nesting past the limit; 63 arrays inside the top object is
// the deepest accepted. The array form fills sources, recent, show_frontmatter and catalog by
// position, and a fifth element is an error.
INSTANTIATE_TEST_SUITE_P(
    cases, loading_settings,
    ::testing::Values(
        LoadCase{"absent_file", std::nullopt, Settings{}}, LoadCase{"empty_object", "{}", Settings{}},
        LoadCase{"only_flag_false", R"({"show_frontmatter": false})", Settings{.show_frontmatter = false}},
        LoadCase{"members_in_any_order",
                 R"({"catalog":["/c"],"show_frontmatter":false,"recent":["/r.md"],"sources":["/s1","/s2"]})", kFull},
        LoadCase{"whitespace_around_the_value", " \r\n\t{\"recent\": [\"/r.md\"]}\n\n ", Settings{.recent = {"/r.md"}}},
        LoadCase{"unknown_member_skipped", R"({"theme": {"a": [1, null]}, "recent": ["/r.md"]})",
                 Settings{.recent = {"/r.md"}}},
        LoadCase{"unknown_member_repeated", R"({"x": 1, "x": "two", "show_frontmatter": false})",
                 Settings{.show_frontmatter = false}},
        LoadCase{"repeated_key_inside_unknown_member", R"({"x": {"recent": 1, "recent": 2}})", Settings{}},
        LoadCase{"escapes_decoded", R"({"recent": ["C:\\notes\\a.md", "\u00e9\ud83d\ude00\n"]})",
                 Settings{.recent = {"C:\\notes\\a.md", "\xC3\xA9\xF0\x9F\x98\x80\n"}}},
        LoadCase{"repeated_member", R"({"recent": ["/a"], "recent": ["/b"]})", std::nullopt},
        LoadCase{"repeated_flag", R"({"show_frontmatter": true, "sources": [], "show_frontmatter": true})",
                 std::nullopt},
        LoadCase{"syntax_error", R"({"recent": ["/a",]})", std::nullopt},
        LoadCase{"unterminated", R"({"recent": ["/a"])", std::nullopt}, LoadCase{"empty_file", "", std::nullopt},
        LoadCase{"comment", "// settings\n{}", std::nullopt}, LoadCase{"trailing_garbage", "{} x", std::nullopt},
        LoadCase{"two_values", "{}{}", std::nullopt}, LoadCase{"byte_order_mark", "\xEF\xBB\xBF{}", std::nullopt},
        LoadCase{"invalid_utf8_in_a_string", "{\"recent\": [\"/a\xFF.md\"]}", std::nullopt},
        LoadCase{"invalid_utf8_outside_strings", "{}\xC0", std::nullopt},
        LoadCase{"overlong_encoding", "{\"recent\": [\"\xC0\xAF\"]}", std::nullopt},
        LoadCase{"encoded_surrogate", "{\"recent\": [\"\xED\xA0\x80\"]}", std::nullopt},
        LoadCase{"lone_surrogate_escape", R"({"recent": ["\ud800"]})", std::nullopt},
        LoadCase{"recent_is_a_string", R"({"recent": "/a.md"})", std::nullopt},
        LoadCase{"element_not_a_string", R"({"sources": ["/s", 5]})", std::nullopt},
        LoadCase{"flag_null", R"({"show_frontmatter": null})", std::nullopt},
        LoadCase{"flag_as_text", R"({"show_frontmatter": "false"})", std::nullopt},
        LoadCase{"catalog_null", R"({"catalog": null})", std::nullopt},
        LoadCase{"one_bad_value_discards_the_rest", R"({"sources": ["/s"], "recent": ["/r"], "catalog": {}})",
                 std::nullopt},
        LoadCase{"empty_array", "[]", Settings{}},
        LoadCase{"array_with_one_element", R"([["/s"]])", Settings{.sources = {"/s"}}},
        LoadCase{"array_with_four_elements", R"([["/s1","/s2"], ["/r.md"], false, ["/c"]])", kFull},
        LoadCase{"array_with_five_elements", R"([[], [], true, [], []])", std::nullopt},
        LoadCase{"array_wrong_type_by_position", R"([[], [], "true"])", std::nullopt},
        LoadCase{"top_level_string", R"("settings")", std::nullopt}, LoadCase{"top_level_number", "5", std::nullopt},
        LoadCase{"top_level_true", "true", std::nullopt}, LoadCase{"top_level_null", "null", std::nullopt},
        LoadCase{"nested_far_too_deep",
                 "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"recent\":[]}", std::nullopt},
        LoadCase{"nested_as_deep_as_allowed",
                 "{\"x\":" + std::string(63, '[') + std::string(63, ']') + ",\"recent\":[\"/r.md\"]}",
                 Settings{.recent = {"/r.md"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The error names the known member seen twice, as duplicate field `recent`; sources appears only
// once and is not mentioned.
TEST(settings_from_text, names_the_repeated_member) {
  const Result<Settings> read = settings_from_text(R"({"recent": [], "sources": [], "recent": []})");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "duplicate field `recent`");
}

// ---- Reading a JSON value (the set_settings argument) ---------------------------------------

struct MismatchCase {
  // A well-formed JSON value that does not fit Settings, with the exact error text
  // settings_from_json must give.
  const char* name;
  const char* json;
  const char* error;
};

class settings_from_json_mismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(settings_from_json_mismatch, describes_the_value_it_did_not_expect) {
  // Json::parse turns the row's text into a value first, so these errors come from the type checks
  // alone, not from text parsing.
  const Result<Settings> read = settings_from_json(Json::parse(GetParam().json));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), GetParam().error);
}

// The messages follow one pattern: invalid type, the offending value (strings quoted, integers and
// booleans in backticks, null and map with no value shown), then what was expected. When several
// members are wrong, the first in the object's own order is reported, recent before sources here.
// A fifth array element gives an invalid length message instead.
INSTANTIATE_TEST_SUITE_P(
    cases, settings_from_json_mismatch,
    ::testing::Values(
        MismatchCase{"flag_string", R"({"show_frontmatter": "x"})", R"(invalid type: string "x", expected a boolean)"},
        MismatchCase{"flag_null", R"({"show_frontmatter": null})", "invalid type: null, expected a boolean"},
        MismatchCase{"list_string", R"({"recent": "x"})", R"(invalid type: string "x", expected a sequence)"},
        MismatchCase{"list_map", R"({"catalog": {}})", "invalid type: map, expected a sequence"},
        MismatchCase{"element_integer", R"({"sources": ["/a", 5]})", "invalid type: integer `5`, expected a string"},
        MismatchCase{"first_bad_member_in_order", R"({"recent": 1, "sources": true})",
                     "invalid type: integer `1`, expected a sequence"},
        MismatchCase{"integer", "5", "invalid type: integer `5`, expected struct Settings"},
        MismatchCase{"string", R"("x")", R"(invalid type: string "x", expected struct Settings)"},
        MismatchCase{"boolean", "false", "invalid type: boolean `false`, expected struct Settings"},
        MismatchCase{"null", "null", "invalid type: null, expected struct Settings"},
        MismatchCase{"positional_flag", R"([[], [], 1])", "invalid type: integer `1`, expected a boolean"},
        MismatchCase{"fifth_element", R"([[], [], true, [], null])",
                     "invalid length 5, expected struct Settings with at most 4 elements"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Writing -----------------------------------------------------------------------------------

TEST(settings_file_text, one_source_folder_gives_eight_lines) {
  // The layout puts each member on its own line with two-space indentation; a non-empty list opens
  // onto its own lines with elements indented four spaces, an empty list stays as [] inline, and
  // no newline follows the closing brace.
  EXPECT_EQ(settings_file_text(Settings{.sources = {"/home/u/skills"}}),
            "{\n"
            "  \"sources\": [\n"
            "    \"/home/u/skills\"\n"
            "  ],\n"
            "  \"recent\": [],\n"
            "  \"show_frontmatter\": true,\n"
            "  \"catalog\": []\n"
            "}");
}

TEST(settings_file_text, lists_every_element_on_its_own_line) {
  // Members appear in the fixed order sources, recent, show_frontmatter, catalog, and list
  // elements end with a comma on every line but the last.
  EXPECT_EQ(settings_file_text(kFull),
            "{\n"
            "  \"sources\": [\n"
            "    \"/s1\",\n"
            "    \"/s2\"\n"
            "  ],\n"
            "  \"recent\": [\n"
            "    \"/r.md\"\n"
            "  ],\n"
            "  \"show_frontmatter\": false,\n"
            "  \"catalog\": [\n"
            "    \"/c\"\n"
            "  ]\n"
            "}");
}

// One string to store and the exact text expected between its quotation marks in the written file.
struct EscapeCase {
  const char* name;
  std::string value;
  std::string written;  // between the quotation marks
};

class settings_file_escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(settings_file_escaping, escapes_what_json_requires_and_nothing_else) {
  const EscapeCase& c = GetParam();
  // Only recent holds the value, so its written form can be located by the layout of the recent
  // member alone.
  const Settings settings{.recent = {c.value}};
  const std::string text = settings_file_text(settings);
  // Searches for the whole recent block, including the line break and indentation, so both the
  // escaping and its place in the layout are checked.
  EXPECT_NE(text.find("\"recent\": [\n    \"" + c.written + "\"\n  ],"), std::string::npos) << text;
  // Reading the text back must give the same record, so the loader reverses every escape the
  // writer makes.
  const Result<Settings> back = settings_from_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, settings);
}

INSTANTIATE_TEST_SUITE_P(cases, settings_file_escaping,
                         ::testing::Values(EscapeCase{"quotation_mark", "say \"hi\"", R"(say \"hi\")"},
                                           EscapeCase{"windows_path", "C:\\notes\\plan.md", R"(C:\\notes\\plan.md)"},
                                           EscapeCase{"named_controls", "\b\t\n\f\r", R"(\b\t\n\f\r)"},
                                           EscapeCase{"other_controls", std::string("\x00\x01\x1a\x1f", 4),
                                                      R"(\u0000\u0001\u001a\u001f)"},
                                           EscapeCase{"slash_and_delete", "/a/b\x7f", "/a/b\x7f"},
                                           EscapeCase{"non_ascii_raw", "/n\xC3\xA9/\xE6\x97\xA5\xF0\x9F\x98\x80.md",
                                                      "/n\xC3\xA9/\xE6\x97\xA5\xF0\x9F\x98\x80.md"}),
                         [](const auto& info) { return std::string(info.param.name); });

// settings_to_json gives the same member order as the file but no whitespace; this is the form
// get_settings answers and the PrintTo overload shows.
TEST(settings_to_json, is_compact_with_members_in_written_order) {
  EXPECT_EQ(settings_to_json(kFull).dump(),
            R"({"sources":["/s1","/s2"],"recent":["/r.md"],"show_frontmatter":false,"catalog":["/c"]})");
}

// ---- Saving ------------------------------------------------------------------------------------

TEST(save_settings, creates_missing_folders_and_leaves_no_temporary_file) {
  // Pointing the configuration variable three levels below folders that do not exist yet shows
  // save_settings creating every missing parent.
  IsolatedHome home;
  testing::EnvGuard config(testing::kConfigVariable, platform::path_text(home.home() / "a" / "b" / "c"));
  ASSERT_TRUE(save_settings(kFull));
  // After the second save over a valid file the folder holds only settings.json, with no backup
  // and no temporary file from either save, and its text is the second record's.
  ASSERT_TRUE(save_settings(Settings{.sources = {"/only"}}));

  const fs::path folder = home.home() / "a" / "b" / "c" / kApplicationIdentifier;
  EXPECT_EQ(folder_entries(folder), std::set<std::string>{"settings.json"});
  EXPECT_EQ(read_bytes(folder / "settings.json"), settings_file_text(Settings{.sources = {"/only"}}));
}

TEST(save_settings, over_a_valid_file_keeps_no_backup) {
  IsolatedHome home;
  // The file loads, with the unknown member extra skipped, so the save overwrites it outright and
  // extra is not carried into the new text.
  write_settings_file(home, R"({"recent": ["/a"], "extra": 1})");
  ASSERT_TRUE(save_settings(Settings{}));
  EXPECT_EQ(folder_entries(settings_file(home).parent_path()), std::set<std::string>{"settings.json"});
  EXPECT_EQ(read_bytes(settings_file(home)), settings_file_text(Settings{}));
}

TEST(save_settings, second_save_leaves_the_backup_of_the_first) {
  IsolatedHome home;
  // The first save backs up the broken file and writes a valid one, so the second save finds a
  // loadable file and leaves the existing backup alone; the backup still holds the original broken
  // bytes.
  write_settings_file(home, "{broken");
  ASSERT_TRUE(save_settings(Settings{.recent = {"/one"}}));
  ASSERT_TRUE(save_settings(Settings{.recent = {"/two"}}));
  EXPECT_EQ(read_bytes(backup_file(home)), "{broken");
  EXPECT_EQ(load_settings(), Settings{.recent = {"/two"}});
}

TEST(save_settings, does_not_overwrite_an_unloadable_file_it_cannot_back_up) {
  IsolatedHome home;
  write_settings_file(home, "{broken");
  // A folder at the backup's path makes copying the broken file there fail, and the save must then
  // stop with that system error before touching settings.json.
  fs::create_directories(backup_file(home));
  const Status saved = save_settings(Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), platform::os_error_text(testing::kIsAFolder));
  EXPECT_EQ(read_bytes(settings_file(home)), "{broken");
}

struct SaveFailureCase {
  const char* name;
  // arrange puts something in the way before the save; error_number is the system error whose text
  // the save must report.
  void (*arrange)(const IsolatedHome&);
  int error_number;
};

class save_settings_failure : public ::testing::TestWithParam<SaveFailureCase> {};

TEST_P(save_settings_failure, answers_the_system_error_text) {
  IsolatedHome home;
  GetParam().arrange(home);
  const Status saved = save_settings(Settings{.recent = {"/a"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), platform::os_error_text(GetParam().error_number));
}

// A file where the configuration folder belongs stops the folder being created, and a folder at
// the settings file's path stops the file being written; each reports the system's text for its
// error number.
INSTANTIATE_TEST_SUITE_P(
    cases, save_settings_failure,
    ::testing::Values(SaveFailureCase{"configuration_folder_is_a_file",
                                      [](const IsolatedHome& home) { std::ofstream(home.config()) << "not a folder"; },
                                      kFileInTheWay},
                      SaveFailureCase{"settings_file_is_a_folder",
                                      [](const IsolatedHome& home) { fs::create_directories(settings_file(home)); },
                                      testing::kIsAFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The commands ------------------------------------------------------------------------------

TEST(get_settings, answers_the_defaults_without_creating_the_file) {
  // get_settings reads through load_settings, so with no file it answers the defaults, and the
  // configuration folder must still not exist afterwards.
  IsolatedHome home;
  testing::CommandRig rig;
  const Answer answer = rig.call("get_settings");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"sources":[],"recent":[],"show_frontmatter":true,"catalog":[]})");
  EXPECT_FALSE(fs::exists(home.config()));
}

TEST(get_settings, answers_the_stored_record_in_written_order) {
  IsolatedHome home;
  // Members stored out of order plus an unknown one come back in the fixed order, with the missing
  // flag at its default true and extra dropped.
  write_settings_file(home, R"({"catalog":["/c"],"recent":["/r.md"],"extra":[],"sources":["/s1","/s2"]})");
  testing::CommandRig rig;
  const Answer answer = rig.call("get_settings");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"sources":["/s1","/s2"],"recent":["/r.md"],"show_frontmatter":true,"catalog":["/c"]})");
}

struct SetCase {
  const char* name;
  const char* settings;  // the argument, as JSON
  // settings is the command argument as JSON text; stored is the record whose file text should
  // result.
  Settings stored;
};

class set_settings_stores : public ::testing::TestWithParam<SetCase> {};

TEST_P(set_settings_stores, replaces_the_whole_record) {
  IsolatedHome home;
  // Starting from the full record shows set_settings replaces it entirely: members left out of the
  // argument end at their defaults, not their previous values.
  write_settings_file(home, settings_file_text(kFull));
  testing::CommandRig rig;
  const Answer answer = rig.call("set_settings", Json{{"settings", Json::parse(GetParam().settings)}});
  ASSERT_TRUE(answer) << answer.error();
  // Success answers JSON null, and storing settings neither announces anything nor sends events to
  // the host.
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(read_bytes(settings_file(home)), settings_file_text(GetParam().stored));
  EXPECT_TRUE(rig.host.announced.empty());
  EXPECT_TRUE(rig.host.events.empty());
}

// Unknown members are ignored and the positional array form is accepted, as in the file; a list of
// twelve recent files is stored as given.
INSTANTIATE_TEST_SUITE_P(
    cases, set_settings_stores,
    ::testing::Values(
        SetCase{"twelve_recent_kept", R"({"recent": ["/1","/2","/3","/4","/5","/6","/7","/8","/9","/10","/11","/12"]})",
                Settings{.recent = {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11", "/12"}}},
        SetCase{"empty_object_stores_defaults", "{}", Settings{}},
        SetCase{"flag_only", R"({"show_frontmatter": false, "unknown": 1})", Settings{.show_frontmatter = false}},
        SetCase{"array_form", R"([["/s"], [], false])", Settings{.sources = {"/s"}, .show_frontmatter = false}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RejectCase {
  const char* name;
  const char* args;
  const char* error;
};

class set_settings_rejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(set_settings_rejects, answers_the_bridge_error_and_writes_nothing) {
  IsolatedHome home;
  testing::CommandRig rig;
  const Answer answer = rig.call("set_settings", Json::parse(GetParam().args));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GetParam().error);
  // A rejected argument writes nothing at all: the configuration folder is never created.
  EXPECT_FALSE(fs::exists(home.config()));
}

// The bridge error wraps the settings_from_json text in a prefix naming the argument and the
// command; a missing settings key uses the same prefix with its own message.
INSTANTIATE_TEST_SUITE_P(
    cases, set_settings_rejects,
    ::testing::Values(
        RejectCase{
            "flag_string", R"({"settings": {"recent": [], "show_frontmatter": "x"}})",
            R"(invalid args `settings` for command `set_settings`: invalid type: string "x", expected a boolean)"},
        RejectCase{"element_integer", R"({"settings": {"catalog": [1]}})",
                   "invalid args `settings` for command `set_settings`: invalid type: integer `1`, expected a string"},
        RejectCase{"not_a_record", R"({"settings": 5})",
                   "invalid args `settings` for command `set_settings`: invalid type: integer `5`, expected struct "
                   "Settings"},
        RejectCase{"missing", "{}",
                   "invalid args `settings` for command `set_settings`: command set_settings missing required key "
                   "settings"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bad argument is rejected before any save, so even an unloadable file is neither backed up
// nor replaced.
TEST(set_settings, rejected_argument_leaves_the_file_as_it_was) {
  IsolatedHome home;
  write_settings_file(home, "{broken");
  testing::CommandRig rig;
  ASSERT_FALSE(rig.call("set_settings", Json{{"settings", Json{{"recent", "x"}}}}));
  EXPECT_EQ(read_bytes(settings_file(home)), "{broken");
  EXPECT_FALSE(fs::exists(backup_file(home)));
}

TEST(set_settings, answers_the_save_error) {
  IsolatedHome home;
  // A file where the configuration folder belongs makes the save fail, and the command answers
  // that system error's text unchanged.
  std::ofstream(home.config()) << "not a folder";
  testing::CommandRig rig;
  const Answer answer = rig.call("set_settings", Json{{"settings", Json::object()}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), platform::os_error_text(kFileInTheWay));
}

// ---- Files that a save must not replace, and links it must not write through ----------------

const std::string kNotSaved = "The settings were not saved, so as not to replace what they hold: ";

// Named pipes, links to devices and permission bits are POSIX facilities.
#if !defined(_WIN32)
TEST(settings_store, a_named_pipe_is_neither_waited_for_nor_replaced) {
  IsolatedHome home;
  fs::create_directories(settings_file(home).parent_path());
  // Creates the pipe, mode 0600, exactly where settings.json belongs; the assertion stops the test
  // if the system refuses.
  ASSERT_EQ(::mkfifo(settings_file(home).c_str(), 0600), 0);
  ::alarm(20);  // a load or save that waits for a writer fails the test instead of hanging it
  // Loading gives the defaults for the pipe, the same as for a missing or unloadable file.
  EXPECT_EQ(load_settings(), Settings{});
  const Status saved = save_settings(Settings{.recent = {"/a"}});
  ::alarm(0);
  ASSERT_FALSE(saved);
  // The refusal names the full path and the kind of file found, and the pipe is still in place
  // afterwards.
  EXPECT_EQ(saved.error(), kNotSaved + settings_file(home).string() + " is a named pipe, not a regular file");
  EXPECT_TRUE(fs::is_fifo(settings_file(home)));
}

TEST(settings_store, a_settings_file_that_links_to_dev_null_is_reported_as_not_saved) {
  IsolatedHome home;
  fs::create_directories(settings_file(home).parent_path());
  // The link's target is a character device, so the save refuses it and the link itself is left
  // pointing at /dev/null.
  fs::create_symlink("/dev/null", settings_file(home));
  const Status saved = save_settings(Settings{.recent = {"/a"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), kNotSaved + settings_file(home).string() + " is a character device, not a regular file");
  EXPECT_EQ(fs::read_symlink(settings_file(home)), "/dev/null");
}

TEST(settings_store, a_settings_file_that_links_to_a_regular_file_is_saved_through_the_link) {
  IsolatedHome home;
  const fs::path real = home.home() / "dotfiles" / "penwick.json";
  fs::create_directories(real.parent_path());
  fs::create_directories(settings_file(home).parent_path());
  std::ofstream(real) << "{}";
  // A link to a regular file is followed: the target receives the new text and the link stays a
  // link instead of being replaced by a regular file.
  fs::create_symlink(real, settings_file(home));
  ASSERT_TRUE(save_settings(Settings{.recent = {"/a"}}));
  EXPECT_TRUE(fs::is_symlink(settings_file(home)));
  EXPECT_EQ(read_bytes(real), settings_file_text(Settings{.recent = {"/a"}}));
}

TEST(settings_store, a_backup_that_is_a_link_is_replaced_not_written_through) {
  IsolatedHome home;
  write_settings_file(home, "{broken");
  const fs::path elsewhere = home.home() / "precious.txt";
  std::ofstream(elsewhere) << "precious";
  // The backup path is a link to an unrelated file; the save must replace the link with a regular
  // file holding the broken bytes and leave the link's target untouched.
  fs::create_symlink(elsewhere, backup_file(home));
  ASSERT_TRUE(save_settings(Settings{.recent = {"/a"}}));
  EXPECT_EQ(read_bytes(elsewhere), "precious");
  EXPECT_FALSE(fs::is_symlink(backup_file(home)));
  EXPECT_EQ(read_bytes(backup_file(home)), "{broken");
}

TEST(settings_store, a_settings_file_that_cannot_be_read_is_kept_and_the_save_refused) {
  IsolatedHome home;
  const std::string old = settings_file_text(Settings{.sources = {"/s"}, .catalog = {"/c"}});
  write_settings_file(home, old);
  const fs::path file = settings_file(home);
  // Root can read a file whatever its mode bits, so when running as root the home, the folders and
  // the file are handed to the user nobody and the checks run without root's privileges.
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to drop root's privileges to";
    for (const fs::path& path : {home.home(), home.config(), file.parent_path(), file})
      ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
  }
  // Write-only for the owner, so opening for reading fails with permission denied while the file
  // still exists.
  fs::permissions(file, fs::perms::owner_write);  // mode 0200

  // The lambda returns nullopt when every check passes, or a text describing the first check that
  // failed.
  const std::optional<std::string> failure = testing::run_unprivileged([&]() -> std::optional<std::string> {
    if (load_settings() != Settings{}) return "an unreadable file did not load as the defaults";
    const Status saved = save_settings(Settings{.recent = {"/a"}});
    const std::string expected = kNotSaved + file.string() + " cannot be read: Permission denied (os error 13)";
    if (saved) return "the save replaced the unreadable file";
    if (saved.error() != expected) return "error: " + saved.error();
    return std::nullopt;
  });
  // A failure beginning with SKIP: turns into a skipped test; substr(6) drops the six characters
  // of that prefix.
  if (failure && failure->starts_with("SKIP: ")) GTEST_SKIP() << failure->substr(6);
  EXPECT_FALSE(failure) << *failure;
  // Read permission is restored so the test can confirm the file still holds its old text and that
  // no backup was made.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_bytes(file), old);
  EXPECT_FALSE(fs::exists(backup_file(home)));
}

// Every record the loader accepts comes back unchanged through the file layout.
#endif  // !_WIN32

// Each record goes through a save and a load in turn within one home, so each save overwrites the
// previous file; the third record's explicit length 11 keeps its leading NUL byte.
TEST(settings_store, accepted_records_survive_a_write_and_a_read) {
  IsolatedHome home;
  const Settings records[] = {
      Settings{},
      kFull,
      Settings{.sources = {std::string("\0\x01\"\\/\xC3\xA9\xF0\x9F\x98\x80", 11)}, .show_frontmatter = false},
      Settings{.recent = std::vector<std::string>(12, "/same")},
  };
  for (const Settings& record : records) {
    ASSERT_TRUE(save_settings(record));
    // The twelve identical recent entries coming back unchanged show loading neither removes
    // repeats nor trims that list.
    EXPECT_EQ(load_settings(), record);
  }
}

}  // namespace
}  // namespace penwick

// ---- The theme and the editor's view, kept beside settings.json -----------------------------------

namespace penwick {
namespace {

// The answer's value, or its failure as a text that equals no value expected.
Json value_of(const Answer& answer) { return answer ? *answer : Json("failed: " + answer.error()); }

TEST(theme, follows_the_system_until_chosen_and_comes_back_as_chosen_without_touching_settings) {
  testing::IsolatedHome home;
  testing::CommandRig rig;
  // For both desktop states, get_theme follows the host's desktop while the stored choice stays
  // system, since nothing has been chosen yet.
  for (const bool desktop_dark : {false, true}) {
    rig.host.desktop_dark = desktop_dark;
    EXPECT_EQ(value_of(rig.call("get_theme")), Json(desktop_dark ? "dark" : "light"));
    EXPECT_EQ(value_of(rig.call("get_theme_choice")), Json("system"));
  }

  // Saving settings first gives a settings.json to compare, so the theme change can be shown to
  // leave it unaltered.
  ASSERT_TRUE(save_settings(Settings{.recent = {"/r.md"}}));
  const fs::path folder = home.config() / kApplicationIdentifier;
  const std::string settings_before = testing::read_bytes(folder / "settings.json");
  rig.host.desktop_dark = true;
  // Choosing light while the desktop is dark shows the choice overrides the desktop; view.json
  // then holds the theme member and nothing else.
  ASSERT_TRUE(rig.call("set_theme", Json{{"theme", "light"}}));
  EXPECT_EQ(value_of(rig.call("get_theme")), Json("light"));
  EXPECT_EQ(value_of(rig.call("get_theme_choice")), Json("light"));
  EXPECT_EQ(testing::read_bytes(folder / "settings.json"), settings_before);
  EXPECT_EQ(Json::parse(testing::read_bytes(folder / "view.json")), (Json{{"theme", "light"}}));
}

// Each choice is announced to every page and to the shell, the desktop read where it is followed.
TEST(set_theme, shows_each_choice_everywhere_at_once) {
  testing::IsolatedHome home;
  testing::CommandRig rig;
  rig.host.desktop_dark = true;
  // The system choice shows dark here because the desktop is dark; clearing the records before
  // each call checks that every call produces exactly one theme-changed event and one shown theme.
  for (const auto& [choice, shown] : {std::pair{"light", "light"}, {"dark", "dark"}, {"system", "dark"}}) {
    rig.host.events.clear();
    rig.host.themes_shown.clear();
    ASSERT_TRUE(rig.call("set_theme", Json{{"theme", choice}}));
    ASSERT_EQ(rig.host.events.size(), 1u) << choice;
    EXPECT_EQ(rig.host.events[0].name, "theme-changed");
    EXPECT_EQ(rig.host.events[0].payload, (Json{{"choice", choice}, {"theme", shown}}));
    EXPECT_EQ(rig.host.themes_shown, std::vector<bool>{std::string(shown) == "dark"}) << choice;
  }
}

TEST(desktop_theme_changed, reaches_the_pages_only_while_the_system_is_followed) {
  testing::IsolatedHome home;
  testing::CommandRig rig;
  rig.host.desktop_dark = true;
  // With no choice stored the system is followed, so a desktop change is announced with choice
  // system and the desktop's theme.
  desktop_theme_changed(rig.host);
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0].payload, (Json{{"choice", "system"}, {"theme", "dark"}}));

  // Once a fixed theme is saved, desktop changes are no longer announced.
  ASSERT_TRUE(save_theme("light"));
  rig.host.events.clear();
  desktop_theme_changed(rig.host);
  EXPECT_TRUE(rig.host.events.empty());
}

struct ThemeFileCase {
  const char* label;
  std::string contents;
  // contents become the whole of view.json; theme is what load_theme must return for them.
  std::string theme;
};

class theme_file : public ::testing::TestWithParam<ThemeFileCase> {};

TEST_P(theme_file, reads_what_it_can_and_follows_the_system_otherwise) {
  testing::IsolatedHome home;
  const fs::path folder = home.config() / kApplicationIdentifier;
  fs::create_directories(folder);
  std::ofstream(folder / "view.json") << GetParam().contents;
  EXPECT_EQ(load_theme(), GetParam().theme);
}

// A light or dark choice kept by an earlier version stays what it was.
INSTANTIATE_TEST_SUITE_P(cases, theme_file,
                         ::testing::Values(ThemeFileCase{"dark", R"({"theme": "dark"})", "dark"},
                                           ThemeFileCase{"light", R"({"theme": "light"})", "light"},
                                           ThemeFileCase{"system", R"({"theme": "system"})", "system"},
                                           ThemeFileCase{"other_members_kept_out", R"({"theme": "dark", "x": 1})",
                                                         "dark"},
                                           ThemeFileCase{"unknown_theme", R"({"theme": "purple"})", "system"},
                                           ThemeFileCase{"wrong_type", R"({"theme": true})", "system"},
                                           ThemeFileCase{"damaged", R"({"theme": "da)", "system"},
                                           ThemeFileCase{"not_an_object", R"(["dark"])", "system"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(set_theme, refuses_what_is_not_a_theme_and_keeps_the_choice) {
  testing::IsolatedHome home;
  testing::CommandRig rig;
  ASSERT_TRUE(rig.call("set_theme", Json{{"theme", "dark"}}));
  rig.host.events.clear();
  // Path-like text, the empty string and a wrongly cased name are all refused; the stored choice
  // stays dark and no refusal sends an event.
  for (const char* refused : {"../../etc", "", "Dark"}) EXPECT_FALSE(rig.call("set_theme", Json{{"theme", refused}}));
  EXPECT_EQ(load_theme(), "dark");
  EXPECT_TRUE(rig.host.events.empty());
}

TEST(editor_view, is_the_default_until_changed_and_keeps_each_change_beside_the_theme) {
  testing::IsolatedHome home;
  testing::CommandRig rig;
  const Answer first = rig.call("get_editor_view");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["text_size"], 100);
  EXPECT_EQ((*first)["body_font"], "");
  EXPECT_EQ((*first)["code_font"], "");
  // text_sizes lists every allowed size, as many entries as kTextSizes holds.
  EXPECT_EQ((*first)["text_sizes"].size(), std::size(kTextSizes));

  ASSERT_TRUE(save_theme("dark"));
  // Each call changes only the members it names: the body font set first survives the later call
  // that sets the size and code font, and the theme saved before stays dark.
  ASSERT_TRUE(rig.call("set_editor_view", Json{{"view", {{"body_font", "DejaVu Serif"}}}}));
  ASSERT_TRUE(rig.call("set_editor_view", Json{{"view", {{"text_size", 150}, {"code_font", "Liberation Mono"}}}}));
  const Json expected{{"text_size", 150}, {"body_font", "DejaVu Serif"}, {"code_font", "Liberation Mono"}};
  EXPECT_EQ(editor_view_to_json(load_editor_view()), expected);
  // The last event carries the whole merged view, not just the members of the last call.
  ASSERT_FALSE(rig.host.events.empty());
  EXPECT_EQ(rig.host.events.back().name, "editor-view-changed");
  EXPECT_EQ(rig.host.events.back().payload, expected);
  EXPECT_EQ(load_theme(), "dark");
  // The editor's behaviour, kept in the same file, and its text each keep the other.
  ASSERT_TRUE(rig.call("set_editor_preference", Json{{"key", "autosave"}, {"value", true}}));
  ASSERT_TRUE(rig.call("set_editor_view", Json{{"view", {{"text_size", 175}}}}));
  EXPECT_TRUE(load_editor_preferences().autosave);
  EXPECT_EQ(load_editor_view().text_size, 175);
}

TEST(set_editor_view, refuses_what_a_style_rule_could_not_hold_and_keeps_the_view) {
  testing::IsolatedHome home;
  testing::CommandRig rig;
  // A known good view is stored first, so each refused call can be shown to leave it exactly as it
  // was.
  ASSERT_TRUE(rig.call("set_editor_view", Json{{"view", {{"text_size", 125}, {"body_font", "Serif"}}}}));
  rig.host.events.clear();
  // Refused: a size that is not a step, a size given as text, a size past 32-bit range (2^32 +
  // 100), font names with quotation marks, semicolons, braces, tabs or more than 200 characters, a
  // font given as a number, an unknown member, and a view that is not an object.
  for (const Json& refused : {Json{{"text_size", 101}}, Json{{"text_size", "125"}}, Json{{"text_size", 4294967396LL}},
                              Json{{"body_font", "x\"; color: red"}}, Json{{"code_font", "a}b"}},
                              Json{{"code_font", "tab\there"}}, Json{{"code_font", std::string(201, 'a')}},
                              Json{{"code_font", 3}}, Json{{"zoom", 2}}, Json::array()}) {
    EXPECT_FALSE(rig.call("set_editor_view", Json{{"view", refused}})) << refused.dump();
  }
  EXPECT_TRUE(rig.host.events.empty());
  // EditorView lists text size, body font and code font in that order, matching the JSON member
  // order.
  EXPECT_EQ(load_editor_view(), (EditorView{125, "Serif", ""}));
}

struct EditorViewFileCase {
  const char* label;
  std::string contents;
  // contents become the whole of view.json, whose editor_text member holds the view; view is what
  // load_editor_view must give.
  EditorView view;
};

class editor_view_file : public ::testing::TestWithParam<EditorViewFileCase> {};

TEST_P(editor_view_file, keeps_what_is_sound_and_the_default_for_the_rest) {
  testing::IsolatedHome home;
  const fs::path folder = home.config() / kApplicationIdentifier;
  fs::create_directories(folder);
  std::ofstream(folder / "view.json") << GetParam().contents;
  EXPECT_EQ(load_editor_view(), GetParam().view);
}

// Reading is per member: a size that is not a step falls back to 100 while a sound body font is
// kept, and a font containing a quotation mark is dropped while the size stays. A non-object
// editor_text or a damaged file gives the whole default view. The size 2^32 + 100 would wrap to
// 100 in 32 bits, and the default view's size is also 100.
INSTANTIATE_TEST_SUITE_P(
    cases, editor_view_file,
    ::testing::Values(
        EditorViewFileCase{"whole", R"({"editor_text": {"text_size": 175, "body_font": "A", "code_font": "B"}})",
                           {175, "A", "B"}},
        EditorViewFileCase{"size_not_a_step", R"({"editor_text": {"text_size": 99, "body_font": "A"}})", {100, "A", ""}},
        EditorViewFileCase{"size_wraps_to_a_step", R"({"editor_text": {"text_size": 4294967396}})", {}},
        EditorViewFileCase{"font_with_a_quote", R"({"editor_text": {"text_size": 80, "code_font": "a\"b"}})", {80, "", ""}},
        EditorViewFileCase{"not_an_object", R"({"editor_text": [150]})", {}},
        EditorViewFileCase{"damaged", R"({"editor_text": {"text_size": 15)", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Zoom In and Zoom Out step through the sizes and stop at either end; Actual Size is 100.
TEST(zoom_editor, steps_through_the_sizes_and_stops_at_the_ends) {
  testing::IsolatedHome home;
  testing::FakeHost host;
  std::vector<int> sizes;
  // Each zoom call must succeed, and the size stored after it is recorded, so sizes shows every
  // step in turn.
  const auto zoom = [&](int step, int times) {
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(zoom_editor(host, step));
      sizes.push_back(load_editor_view().text_size);
    }
  };
  // From 100, two steps in reach 110 and 125, a zero step returns to 100, and seven steps out go
  // 90, 80, 75, 67, 50 and then stay at 50, the smallest size.
  zoom(1, 2);
  zoom(0, 1);
  zoom(-1, 7);
  EXPECT_EQ(sizes, (std::vector<int>{110, 125, 100, 90, 80, 75, 67, 50, 50, 50}));
  ASSERT_FALSE(host.events.empty());
  // The last announcement carries the size where zooming stopped.
  EXPECT_EQ(host.events.back().payload["text_size"], 50);
  // Thirteen steps in from 50 end at the largest size, 300.
  zoom(1, 13);
  EXPECT_EQ(sizes.back(), 300);
}

TEST(list_font_families, answers_the_systems_families) {
  testing::CommandRig rig;
  // The fake host supplies the family list, and the command answers it as a JSON array in the same
  // order.
  rig.host.families = {"DejaVu Sans", "Liberation Mono"};
  EXPECT_EQ(value_of(rig.call("list_font_families")), (Json{"DejaVu Sans", "Liberation Mono"}));
}

}  // namespace
}  // namespace penwick
