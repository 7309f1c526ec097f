// The editor preferences kept in view.json and the person's dictionary words in the state folder,
// through the commands the pages call.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "settings/editor_preferences.h"
#include "settings/personal_words.h"
#include "settings/spelling_dictionaries.h"
#include "settings/settings.h"
#include "test_support.h"

namespace penwick {
namespace {

using testing::CommandRig;
using testing::EnvGuard;
using testing::IsolatedHome;
using testing::read_bytes;
namespace fs = std::filesystem;

// Keeps the state folder inside the test's home on every system.
#if defined(_WIN32)
constexpr const char* kStateVariable = "LOCALAPPDATA";
#else
// The personal-words file is read back below from home/state/<application identifier>, so the
// state folder follows this variable.
constexpr const char* kStateVariable = "XDG_STATE_HOME";
#endif

// Members are built in declaration order, so home exists before state reads home.home(). They are
// destroyed in reverse, so the state variable is restored before the home is.
struct Isolated {
  IsolatedHome home;
  EnvGuard state{kStateVariable, (home.home() / "state").string()};
};

// view.json sits in the application's folder under the isolated configuration folder.
fs::path view_file(const IsolatedHome& home) { return home.config() / kApplicationIdentifier / "view.json"; }

// Parent folders are created first so a file can be written into a fresh home. Binary mode keeps
// the bytes unchanged, including the "\r\n" used below.
void write_file(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void write_view_file(const IsolatedHome& home, std::string_view text) { write_file(view_file(home), text); }

TEST(editor_preferences, without_a_file_are_the_defaults_and_list_the_installed_dictionaries) {
  Isolated isolated;
  testing::TempDir dictionaries;
  // Only .bdic files count as dictionaries, so readme.txt is left out. The answer lists de-DE
  // before en-US although en-US was written first, so the names come back sorted and without the
  // extension.
  dictionaries.write("en-US.bdic", "x");
  dictionaries.write("de-DE.bdic", "x");
  dictionaries.write("readme.txt", "x");
  EnvGuard folder(kSpellingDictionariesVariable, dictionaries.path().string());
  CommandRig rig;
  const Answer answer = rig.call("get_editor_preferences");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json::parse(R"({"autosave":false,"splash":true,"default_mode":"wysiwyg","spelling":true,
                                     "spelling_language":"","spelling_languages":["de-DE","en-US"]})"));
  // Reading the preferences must not create view.json.
  EXPECT_FALSE(fs::exists(view_file(isolated.home)));
}

// file is the whole text of view.json, and expected is what should be read from it. An empty {}
// stands for EditorPreferences with every default.
struct KeptCase {
  const char* name;
  const char* file;
  EditorPreferences expected;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class editor_preferences_kept : public ::testing::TestWithParam<KeptCase> {};

// The members are compared one at a time, so a failure names the member that was read wrongly.
TEST_P(editor_preferences_kept, read_member_by_member_keeping_defaults_for_what_is_wrong) {
  Isolated isolated;
  write_view_file(isolated.home, GetParam().file);
  const EditorPreferences read = load_editor_preferences();
  const EditorPreferences& expected = GetParam().expected;
  EXPECT_EQ(read.autosave, expected.autosave);
  EXPECT_EQ(read.splash, expected.splash);
  EXPECT_EQ(read.default_mode, expected.default_mode);
  EXPECT_EQ(read.spelling, expected.spelling);
  EXPECT_EQ(read.spelling_language, expected.spelling_language);
}

// all_set ignores the top-level "theme". The other three cases cover members of the wrong kind, an
// "editor" that is not an object, and a file cut off mid-object; each must fall back to the
// defaults.
INSTANTIATE_TEST_SUITE_P(
    cases, editor_preferences_kept,
    ::testing::Values(
        KeptCase{"all_set",
                 R"({"theme":"dark","editor":{"autosave":true,"splash":false,"default_mode":"markdown",
                     "spelling":false,"spelling_language":"en-GB"}})",
                 {true, false, "markdown", false, "en-GB"}},
        KeptCase{"wrong_kinds_keep_defaults",
                 R"({"editor":{"autosave":"yes","splash":0,"default_mode":"source","spelling":null,
                     "spelling_language":"../../etc"}})",
                 {}},
        KeptCase{"editor_not_an_object", R"({"editor":[true]})", {}},
        KeptCase{"damaged_file", R"({"editor":{"autosave":true)", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(set_editor_preference, keeps_the_other_members_and_tells_the_pages) {
  Isolated isolated;
  // The file already holds a theme and editor.splash, so the test can see that writing one key
  // keeps both.
  write_view_file(isolated.home, R"({"theme":"dark","editor":{"splash":false}})");
  CommandRig rig;
  const Answer answer = rig.call("set_editor_preference", {{"key", "autosave"}, {"value", true}});
  ASSERT_TRUE(answer) << answer.error();
  // The answer is the full set of preferences: the new autosave together with splash as read from
  // the file.
  EXPECT_EQ(answer->at("autosave"), true);
  EXPECT_EQ(answer->at("splash"), false);
  const Json kept = Json::parse(read_bytes(view_file(isolated.home)));
  EXPECT_EQ(kept.at("theme"), "dark");
  // The editor object only gains the new key. Nothing else in it is reset to defaults or dropped.
  EXPECT_EQ(kept.at("editor"), Json::parse(R"({"splash":false,"autosave":true})"));
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0].name, "editor-preferences");
  // The single event carries the same preferences as the answer.
  EXPECT_EQ(rig.host.events[0].payload, *answer);
}

struct RefusedCase {
  const char* name;
  const char* key;
  // value is Json, so the text "true" below stays distinct from the boolean true.
  Json value;
  const char* error;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class set_editor_preference_refuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(set_editor_preference_refuses, with_the_reason_and_writes_nothing) {
  Isolated isolated;
  CommandRig rig;
  const Answer answer = rig.call("set_editor_preference", {{"key", GetParam().key}, {"value", GetParam().value}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GetParam().error);
  // No file is created and no event is sent for a refused key or value.
  EXPECT_FALSE(fs::exists(view_file(isolated.home)));
  EXPECT_TRUE(rig.host.events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    cases, set_editor_preference_refuses,
    ::testing::Values(
        RefusedCase{"unknown_key", "theme", "dark", "There is no editor preference \u201Ctheme\u201D."},
        RefusedCase{"switch_given_text", "autosave", "true", "The preference \u201Cautosave\u201D is on or off (true or false)."},
        RefusedCase{"unknown_mode", "default_mode", "source", "The default mode is \u201Cwysiwyg\u201D or \u201Cmarkdown\u201D."},
        RefusedCase{"language_with_a_path", "spelling_language", "../en-US",
                    "A spelling language is a dictionary's name, such as \u201Cen-US\u201D, or empty for the system's."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(personal_words, are_added_once_in_order_and_read_back_after_a_restart) {
  Isolated isolated;
  {
    CommandRig rig;
    // The second "Penwick" is dropped. Order of first addition is kept, so the list has three
    // words.
    for (const char* word : {"Penwick", "frontmatter", "Penwick", "Grüße"}) {
      const Answer answer = rig.call("add_personal_word", {{"word", word}});
      ASSERT_TRUE(answer) << answer.error();
    }
    // Only the last event is checked; it carries the whole list.
    EXPECT_EQ(rig.host.events.back().name, "personal-words");
    EXPECT_EQ(rig.host.events.back().payload, Json::parse(R"(["Penwick","frontmatter","Grüße"])"));
  }
  const fs::path file = isolated.home.home() / "state" / kApplicationIdentifier / "personal-words.txt";
  // The file holds one UTF-8 word per line, each ending in "\n".
  EXPECT_EQ(read_bytes(file), "Penwick\nfrontmatter\nGr\u00FC\u00DFe\n");
  // The first rig ended with its block, so this fresh rig reads the list back from the file alone.
  CommandRig again;
  EXPECT_EQ(*again.call("get_personal_words"), Json::parse(R"(["Penwick","frontmatter","Grüße"])"));
}

TEST(personal_words, skip_lines_that_are_no_word_when_read) {
  Isolated isolated;
  const fs::path file = isolated.home.home() / "state" / kApplicationIdentifier / "personal-words.txt";
  // The empty line, the line with a space and the line of raw bytes are skipped. "one" comes back
  // only once, although the file holds it on two lines with different line endings.
  write_file(file, "one\r\n\ntwo words\nthree\none\n\xff\xfe\n");
  EXPECT_EQ(load_personal_words(), (std::vector<std::string>{"one", "three"}));
}

struct WordCase {
  const char* name;
  // word is a std::string so a case can build the 65-character word.
  std::string word;
  const char* error;
};

void PrintTo(const WordCase& c, std::ostream* out) { *out << c.name; }

class add_personal_word_refuses : public ::testing::TestWithParam<WordCase> {};

TEST_P(add_personal_word_refuses, with_the_reason_and_writes_nothing) {
  Isolated isolated;
  CommandRig rig;
  const Answer answer = rig.call("add_personal_word", {{"word", GetParam().word}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GetParam().error);
  // Not even the state folder is created when a word is refused.
  EXPECT_FALSE(fs::exists(isolated.home.home() / "state"));
}

INSTANTIATE_TEST_SUITE_P(
    cases, add_personal_word_refuses,
    ::testing::Values(
        WordCase{"empty", "", "An empty word cannot be added to the dictionary."},
        WordCase{"two_words", "two words", "Only a single word, without spaces or line breaks, can be added to the dictionary."},
        WordCase{"line_break", "one\ntwo", "Only a single word, without spaces or line breaks, can be added to the dictionary."},
        WordCase{"too_long", std::string(65, 'a'), "A word of more than 64 characters cannot be added to the dictionary."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace penwick
