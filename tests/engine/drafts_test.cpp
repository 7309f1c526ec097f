// Unsaved documents that the shell keeps for its pages: the record, the store in memory and on
// disk, the commands, and where the state folder is.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "bridge/command_call.h"
#include "drafts/draft.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_folder.h"
#include "drafts/open_tabs.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;

using testing::CommandRig;

// A record with every Draft member filled, using CRLF breaks throughout. The tests below copy it
// and change one member at a time.
Json full_record() {
  return Json::parse(R"({"id":"d-1","path":"/s/pdf/SKILL.md","name":"pdf","description":"Reads PDFs",
    "block":"---\r\nname: pdf\r\ndescription: >\r\n  Reads PDFs\r\nlicense: MIT\r\n---\r\n",
    "other_lines":["license: MIT"],"lines":["name: pdf","description: >","  Reads PDFs","license: MIT"],
    "had_frontmatter":true,"line_break":"\r\n",
    "body":"# PDF\r\n\r\nText\r\n","dirty":true,"replaced":false,"disk_hash":"40:abc"})");
}

// Reading and writing the record must round-trip both ways: JSON to Draft to the same JSON, and
// back to an equal Draft.
TEST(draft_record, reads_and_writes_every_member_in_order) {
  const Result<Draft> draft = draft_from_json(full_record());
  ASSERT_TRUE(draft.ok()) << draft.error();
  EXPECT_EQ(draft->path, "/s/pdf/SKILL.md");
  EXPECT_EQ(draft->block.substr(0, 5), "---\r\n");
  EXPECT_EQ(draft->line_break, "\r\n");
  EXPECT_TRUE(draft->dirty);
  EXPECT_EQ(draft_to_json(*draft), full_record());
  EXPECT_EQ(draft_from_json(draft_to_json(*draft)).value(), *draft);
}

// A null path and a missing path both read as a document with no file.
TEST(draft_record, a_new_document_has_no_path) {
  Json null_path = full_record();
  null_path["path"] = nullptr;
  Json no_path = full_record();
  no_path.erase("path");
  for (const Json& record : {null_path, no_path}) {
    const Result<Draft> draft = draft_from_json(record);
    ASSERT_TRUE(draft.ok()) << draft.error();
    EXPECT_FALSE(draft->path.has_value());
  }
}

// When lines is absent it reads as nullopt and is written back as null. In the full record,
// lines[2] keeps its two leading spaces.
TEST(draft_record, one_from_a_page_that_kept_only_the_fields_has_no_edited_lines) {
  Json without = full_record();
  without.erase("lines");
  const Result<Draft> draft = draft_from_json(without);
  ASSERT_TRUE(draft.ok()) << draft.error();
  EXPECT_FALSE(draft->lines.has_value());
  EXPECT_TRUE(draft_to_json(*draft)["lines"].is_null());
  EXPECT_EQ(draft_from_json(full_record()).value().lines->at(2), "  Reads PDFs");
}

struct BadRecord {
  const char* label;
  std::function<void(Json&)> spoil;
  const char* error;
};

class draft_record_errors : public ::testing::TestWithParam<BadRecord> {};

// Each row spoils a copy of the full record, and the error must name the member and describe the
// mismatch.
TEST_P(draft_record_errors, name_the_member_and_the_mismatch) {
  Json record = full_record();
  GetParam().spoil(record);
  const Result<Draft> draft = draft_from_json(record);
  ASSERT_FALSE(draft.ok());
  EXPECT_EQ(draft.error(), GetParam().error);
}

// A member error is prefixed "draft member `name`:", and a record that is not a map gets "draft:".
// An id may hold only letters, digits, - and _, because it becomes part of a file name (see
// draft_file). A line break must be exactly "\n" or "\r\n", so a lone "\r" is refused.
INSTANTIATE_TEST_SUITE_P(
    cases, draft_record_errors,
    ::testing::Values(
        BadRecord{"not_a_map", [](Json& r) { r = Json::array(); }, "draft: invalid type: sequence, expected a map"},
        BadRecord{"body_missing", [](Json& r) { r.erase("body"); }, "draft member `body`: missing"},
        BadRecord{"path_a_number", [](Json& r) { r["path"] = 3; },
                  "draft member `path`: invalid type: integer `3`, expected a string"},
        BadRecord{"dirty_a_string", [](Json& r) { r["dirty"] = "yes"; },
                  "draft member `dirty`: invalid type: string \"yes\", expected a boolean"},
        BadRecord{"other_lines_missing", [](Json& r) { r.erase("other_lines"); },
                  "draft member `other_lines`: missing"},
        BadRecord{"a_line_not_text",
                  [](Json& r) {
                    r["other_lines"] = Json::array({"a", 1});
                  },
                  "draft member `other_lines`: invalid type: integer `1`, expected a string"},
        BadRecord{"an_edited_line_not_text", [](Json& r) { r["lines"] = Json::array({true}); },
                  "draft member `lines`: invalid type: boolean `true`, expected a string"},
        BadRecord{"id_names_no_file", [](Json& r) { r["id"] = "../x"; },
                  "draft member `id`: invalid value: string \"../x\", expected letters, digits, - or _"},
        BadRecord{"replaced_a_string", [](Json& r) { r["replaced"] = "no"; },
                  "draft member `replaced`: invalid type: string \"no\", expected a boolean"},
        BadRecord{"unknown_line_break", [](Json& r) { r["line_break"] = "\r"; },
                  "draft member `line_break`: invalid value: string \"\\r\", expected \"\\n\" or \"\\r\\n\""}),
    [](const auto& info) { return std::string(info.param.label); });

// take_drafts leaves each page's kept draft in place, and note_lost raises times_lost to 1. A
// draft marked replaced does not become the page's current draft, each caller sees only its own,
// and keeping null clears it.
TEST(draft_commands, each_page_takes_back_what_it_kept_until_it_keeps_nothing) {
  CommandRig rig;
  rig.context.caller = "main";
  EXPECT_EQ(rig.call("take_drafts").value(),
            Json::parse(R"({"drafts":[],"problems":[],"current":null,"times_lost":0,"folder":null,"start":null,"offer":true,"planned":[]})"));

  const Answer kept = rig.call("keep_draft", {{"draft", full_record()}});
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(kept.value().is_null());
  rig.drafts.note_lost("main");
  EXPECT_EQ(rig.call("take_drafts").value()["current"], full_record());
  EXPECT_EQ(rig.call("take_drafts").value()["times_lost"], 1) << "taking leaves the draft kept";
  EXPECT_EQ(rig.call("take_drafts").value()["current"], full_record());

  Json aside = full_record();
  aside["id"] = "d-2";
  aside["replaced"] = true;
  ASSERT_TRUE(rig.call("keep_draft", {{"draft", aside}}).ok());
  EXPECT_EQ(rig.call("take_drafts").value()["current"], full_record()) << "a document set aside is not the page's";

  rig.context.caller = "skills";
  EXPECT_TRUE(rig.call("take_drafts").value()["current"].is_null()) << "another page has its own";

  rig.context.caller = "main";
  ASSERT_TRUE(rig.call("keep_draft", {{"draft", nullptr}}).ok());
  EXPECT_TRUE(rig.call("take_drafts").value()["current"].is_null());
}

// plan_start reserves d-7 for tab-2. The first page gets no start, but it still offers what was
// set aside, listing d-7 under planned so it can leave it alone, and it does so again after a
// reload. tab-2 gets its start exactly once and makes no offer.
TEST(draft_commands, a_page_starts_as_planned_once_and_only_the_first_page_offers_what_was_set_aside) {
  CommandRig rig;
  rig.drafts.plan_start("tab-2", Json{{"draft", "d-7"}, {"place", Json::object()}});
  rig.context.caller = "main";
  Json answer = rig.call("take_drafts").value();
  EXPECT_TRUE(answer["start"].is_null());
  EXPECT_EQ(answer["offer"], true);
  EXPECT_EQ(answer["planned"], Json::array({"d-7"})) << "the first page leaves the other tabs' drafts to them";
  EXPECT_EQ(rig.call("take_drafts").value()["offer"], true) << "the same page, reloaded, offers again";

  rig.context.caller = "tab-2";
  answer = rig.call("take_drafts").value();
  EXPECT_EQ(answer["start"]["draft"], "d-7");
  EXPECT_EQ(answer["offer"], false);
  EXPECT_TRUE(rig.call("take_drafts").value()["start"].is_null()) << "a reloaded tab continues its own draft";
}

// Builds a dirty StoredDraft with the given id, file, save time in milliseconds and replaced flag.
// These are the fields the tab plan looks at.
StoredDraft stored(std::string id, std::optional<std::string> path, std::int64_t saved, bool replaced = false) {
  StoredDraft kept;
  kept.draft.id = std::move(id);
  kept.draft.path = std::move(path);
  kept.draft.dirty = true;
  kept.draft.replaced = replaced;
  kept.saved_ms = saved;
  return kept;
}

struct TabPlanCase {
  const char* label;
  OpenTabs last;
  std::vector<StoredDraft> drafts;
  OpenTabs expected;
};

class open_tabs_plan : public ::testing::TestWithParam<TabPlanCase> {};

// Plans are compared in their JSON form, and the plan must read back equal after a round trip
// through JSON.
TEST_P(open_tabs_plan, brings_back_every_tab_with_its_draft) {
  const TabPlanCase& c = GetParam();
  const OpenTabs plan = plan_open_tabs(c.last, c.drafts);
  EXPECT_EQ(open_tabs_to_json(plan), open_tabs_to_json(c.expected));
  EXPECT_EQ(open_tabs_from_json(open_tabs_to_json(plan)), plan) << "what is kept reads back the same";
}

// A place that a page recorded for a tab, which the plan must carry through unchanged.
const Json kPlace{{"mode", "markdown"}, {"top", 120}};

// With no last tabs, replaced x is dropped, a (saved at 10) and b (saved at 20) open oldest first,
// and active 1 is b, the newest. After a quit, "n" is matched by id. For /c.md the stale draft
// "old" is not on disk, so the draft c2 is matched by its file instead. A tab with neither path
// nor draft is dropped, and the replaced x is not attached to /a.md.
INSTANTIATE_TEST_SUITE_P(
    cases, open_tabs_plan,
    ::testing::Values(
        TabPlanCase{"nothing_to_restore", {}, {}, {}},
        TabPlanCase{"a_kill_brings_back_every_unsaved_document_oldest_first_the_newest_active",
                    {},
                    {stored("b", std::nullopt, 20), stored("a", "/a.md", 10), stored("x", "/x.md", 5, true)},
                    {{{"/a.md", "a", Json::object()}, {std::nullopt, "b", Json::object()}}, 1}},
        TabPlanCase{"a_quit_keeps_order_places_and_active_tab_drafts_matched_by_id_then_file",
                    {{{"/a.md", std::nullopt, kPlace}, {std::nullopt, "n", Json::object()}, {"/c.md", "old", kPlace}},
                     2},
                    {stored("c2", "/c.md", 30), stored("n", std::nullopt, 20)},
                    {{{"/a.md", std::nullopt, kPlace}, {std::nullopt, "n", Json::object()}, {"/c.md", "c2", kPlace}},
                     2}},
        TabPlanCase{"an_empty_new_document_and_a_draft_set_aside_are_not_tabs",
                    {{{std::nullopt, std::nullopt, Json::object()}, {"/a.md", std::nullopt, kPlace}}, 0},
                    {stored("x", "/a.md", 5, true)},
                    {{{"/a.md", std::nullopt, kPlace}}, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

// A value that is not an object, or tabs that is not an array, reads as no tabs. The entry 7 is
// skipped, and a place that is not an object becomes {}. Active 9 is clamped to index 0, the only
// tab.
TEST(open_tabs, damaged_records_read_as_no_tabs_and_bad_entries_are_passed_over) {
  EXPECT_TRUE(open_tabs_from_json(Json("tabs")).tabs.empty());
  EXPECT_TRUE(open_tabs_from_json(Json{{"tabs", 3}}).tabs.empty());
  const OpenTabs read = open_tabs_from_json(Json::parse(R"({"tabs":[7,{"path":"/a.md","place":[1]}],"active":9})"));
  ASSERT_EQ(read.tabs.size(), 1U);
  EXPECT_EQ(read.tabs[0].path, "/a.md");
  EXPECT_EQ(read.tabs[0].place, Json::object());
  EXPECT_EQ(read.active, 0U) << "an active tab past the end is the last one";
}

// A refused record, whether a bad body or a missing key, leaves the last good draft as current.
TEST(draft_commands, refuse_a_bad_record_and_keep_the_last_good_one) {
  CommandRig rig;
  ASSERT_TRUE(rig.call("keep_draft", {{"draft", full_record()}}).ok());
  Json bad = full_record();
  bad["body"] = 7;
  EXPECT_EQ(rig.call("keep_draft", {{"draft", bad}}).error(),
            "invalid args `draft` for command `keep_draft`: draft member `body`: invalid type: integer `7`, "
            "expected a string");
  EXPECT_EQ(rig.call("keep_draft", Json::object()).error(),
            "invalid args `draft` for command `keep_draft`: command keep_draft missing required key draft");
  EXPECT_EQ(rig.call("take_drafts").value()["current"], full_record());
}

// A large document's body travels beside the record as raw bytes and stands for the record's own.
TEST(draft_commands, a_body_carried_apart_stands_for_the_records_own) {
  CommandRig rig;
  rig.context.caller = "main";
  // The record's body is blanked, so the carried bytes are the only way the body can get there.
  const auto keep = [&](std::string body) {
    Json record = full_record();
    record["body"] = "";
    return rig.call_carried("keep_draft", Json{{"draft", record}}.dump(), "body", std::move(body));
  };
  const std::string body = "# Long\r\n\xC3\xA9t\xC3\xA9\r\n";
  ASSERT_TRUE(keep(body).ok());
  Json expected = full_record();
  expected["body"] = body;
  EXPECT_EQ(rig.call("take_drafts").value()["current"], expected);

  // A lone 0xFF byte is not UTF-8, so the carried body is refused.
  EXPECT_EQ(keep("\xFF").error(), "invalid args `body` for command `keep_draft`: stream did not contain valid UTF-8");
  EXPECT_EQ(rig.call("take_drafts").value()["current"], expected) << "a refused body keeps the last good draft";

  // A null body in the JSON arguments counts as no carried body, and the record's own body is
  // kept.
  EXPECT_TRUE(rig.call("keep_draft", {{"draft", full_record()}, {"body", nullptr}}).ok());
  EXPECT_EQ(rig.call("take_drafts").value()["current"], full_record()) << "without a body the record's own is kept";
}

// The commands act on the store they were built from, so keeping through first's commands leaves
// second empty.
TEST(draft_commands, keep_to_the_store_they_are_built_from) {
  DraftStore first;
  DraftStore second;
  const CommandList commands = draft_commands(first);
  testing::FakeHost host;
  CallContext context{host, "main"};
  ASSERT_TRUE(run_command(commands, "keep_draft", {{"draft", full_record()}}, context).ok());
  EXPECT_EQ(first.latest("main"), draft_from_json(full_record()).value());
  EXPECT_EQ(second.latest("main"), std::nullopt);
  EXPECT_EQ(run_command(draft_commands(second), "take_drafts", Json::object(), context).value()["current"], nullptr);
}

// ---- On disk -----------------------------------------------------------------------------

Draft draft_named(const std::string& id, const std::string& body, bool dirty = true) {
  // Starts from the full record and changes only id, body and dirty. A dirty value of false marks
  // the document as saved.
  Result<Draft> draft = draft_from_json(full_record());
  draft->id = id;
  draft->body = body;
  draft->dirty = dirty;
  return *draft;
}

// A draft's file is draft-<id>.json inside the folder. The bad-file tests and the removal checks
// rely on this pattern.
fs::path draft_file(const fs::path& folder, const std::string& id) { return folder / ("draft-" + id + ".json"); }

#if !defined(_WIN32)
// The mask 07777 keeps the permission bits with setuid, setgid and sticky, and drops the file
// type.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}
#endif

// The bodies in the order gather returned them, so the tests can check the order too.
std::vector<std::string> bodies(const GatheredDrafts& gathered) {
  std::vector<std::string> found;
  for (const StoredDraft& stored : gathered.drafts) found.push_back(stored.draft.body);
  return found;
}

// On POSIX the folder is made 0700 and the file 0600. A second save gives the file a new identity,
// which means a new file was renamed over the old one rather than rewritten in place. No .tmp file
// is left behind, and the 1 MiB body reads back whole with a positive save time.
TEST(draft_folder, writes_each_draft_for_its_owner_alone_by_replacing_the_whole_file) {
  testing::TempDir dir;
  const fs::path folder = dir / "state" / "dev.penwick.editor";
  DraftFolder drafts(testing::written(folder));
  ASSERT_TRUE(drafts.save(draft_named("a", "first")));
#if !defined(_WIN32)  // on Windows the profile's folders are the user's alone already
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(draft_file(folder, "a")), 0600u);
#endif
  const std::uint64_t before = testing::file_identity(draft_file(folder, "a"));
  ASSERT_NE(before, 0u);

  ASSERT_TRUE(drafts.save(draft_named("a", std::string(1 << 20, 'x'))));
  EXPECT_NE(testing::file_identity(draft_file(folder, "a")), before) << "a new file renamed over the old one";
#if !defined(_WIN32)
  EXPECT_EQ(mode_of(draft_file(folder, "a")), 0600u);
#endif
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_FALSE(platform::path_text(entry.path().filename()).ends_with(".tmp")) << entry.path();

  const Result<DraftFile> read = read_draft_file_text(testing::read_bytes(draft_file(folder, "a")));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->stored.draft, draft_named("a", std::string(1 << 20, 'x')));
  EXPECT_GT(read->stored.saved_ms, 0);
}

#if !defined(_WIN32)
// The folder starts out open to all, and the first save tightens it to 0700.
TEST(draft_folder, a_folder_open_to_others_is_closed_to_them_at_the_first_draft) {
  testing::TempDir dir;
  fs::create_directories(dir / "state");
  fs::permissions(dir / "state", fs::perms::all);
  DraftFolder drafts((dir / "state").string());
  ASSERT_TRUE(drafts.save(draft_named("a", "text")));
  EXPECT_EQ(mode_of(dir / "state"), 0700u);
}
#endif

#if !defined(_WIN32)
// make builds the link's target, or builds nothing when it is missing. error is the text expected
// after the link path, and "" means the save must succeed.
struct LinkedState {
  const char* label;
  std::function<void(const fs::path& target)> make;  // what the link points to; nothing for none
  std::string error;  // after "<link> " ("{target}" standing for the target), or "" where it is used
};

class draft_folder_linked : public ::testing::TestWithParam<LinkedState> {};

// The state folder's own name a link: never followed to change a mode, refused with the reason
// unless it names a private folder of the user's own.
TEST_P(draft_folder_linked, changes_no_mode_through_the_link) {
  // Whatever the target is, its mode must not change, and the link must still be a link afterwards
  // rather than being replaced by a new folder.
  testing::TempDir dir;
  const fs::path target = dir / "shared";
  const fs::path link = dir / "state";
  GetParam().make(target);
  fs::create_directory_symlink(target, link);
  const mode_t before = fs::exists(target) ? mode_of(target) : 0;
  DraftFolder drafts(link.string());
  const Status saved = drafts.save(draft_named("a", "text"));
  if (GetParam().error.empty()) {
    EXPECT_TRUE(saved) << saved.error();
  } else {
    ASSERT_FALSE(saved);
    std::string expected = GetParam().error;
    // 8 is the length of "{target}".
    if (const std::size_t at = expected.find("{target}"); at != std::string::npos)
      expected.replace(at, 8, target.string());
    EXPECT_EQ(saved.error(), link.string() + " " + expected);
  }
  if (fs::exists(target)) EXPECT_EQ(mode_of(target), before);
  EXPECT_TRUE(fs::is_symlink(link));
}

// A sticky folder open to all (01777) is refused. So are a missing target, with the OS error, and
// a target that is a file. Only a 0700 folder is accepted.
INSTANTIATE_TEST_SUITE_P(
    cases, draft_folder_linked,
    ::testing::Values(
        LinkedState{"to_a_shared_folder",
                    [](const fs::path& target) {
                      fs::create_directory(target);
                      ::chmod(target.c_str(), 01777);
                    },
                    "is a link to a folder that others may open; it is left as it is"},
        LinkedState{"to_a_missing_folder", [](const fs::path&) {},
                    "is a link to {target}, which cannot be opened (No such file or directory (os error 2))"},
        LinkedState{"to_a_file", [](const fs::path& target) { std::ofstream(target) << "x"; },
                    "is a link to something that is not a folder"},
        LinkedState{"to_a_private_folder_of_ones_own",
                    [](const fs::path& target) {
                      fs::create_directory(target);
                      ::chmod(target.c_str(), 0700);
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.label); });
#endif

// While one DraftFolder lives it holds the folder, so a second instance gathers nothing. Once the
// first is gone, the second takes its drafts over. A third instance then sees none, and its remove
// leaves the file in place even though the call reports success.
TEST(draft_folder, a_running_program_keeps_its_drafts_and_the_next_start_takes_over_those_of_one_that_ended) {
  testing::TempDir dir;
  const std::string folder = testing::written(dir / "drafts");
  auto first = std::make_unique<DraftFolder>(folder);
  ASSERT_TRUE(first->save(draft_named("mine", "typed in the first run")));

  DraftFolder second(folder);
  EXPECT_TRUE(second.gather().drafts.empty()) << "the first program still runs";
  EXPECT_EQ(bodies(first->gather()), std::vector<std::string>{"typed in the first run"});

  first.reset();  // it ended (a crash releases its lock the same way)
  EXPECT_EQ(bodies(second.gather()), std::vector<std::string>{"typed in the first run"});
  DraftFolder third(folder);
  EXPECT_TRUE(third.gather().drafts.empty()) << "the second program holds it now";

  ASSERT_TRUE(third.remove("mine"));
  EXPECT_TRUE(fs::exists(draft_file(folder, "mine"))) << "only its holder removes a draft";
  ASSERT_TRUE(second.remove("mine"));
  EXPECT_FALSE(fs::exists(draft_file(folder, "mine")));
}

// Reads the file in binary, so the bytes compare exactly on every platform.
std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Taking over leaves the file's bytes as they were. The folder stays held while the taker lives,
// even against a short-lived instance, and a taker that ends without saving passes both drafts on
// to the next one.
TEST(draft_folder, taking_over_writes_no_file_again_and_passes_on_when_the_taker_ends) {
  testing::TempDir dir;
  const std::string folder = testing::written(dir / "drafts");
  auto first = std::make_unique<DraftFolder>(folder);
  ASSERT_TRUE(first->save(draft_named("a", "body a")));
  ASSERT_TRUE(first->save(draft_named("b", "body b")));
  first.reset();
  const std::string before = file_text(draft_file(folder, "a"));

  auto second = std::make_unique<DraftFolder>(folder);
  EXPECT_EQ(second->gather().drafts.size(), 2u);
  EXPECT_EQ(file_text(draft_file(folder, "a")), before) << "taken over without writing it again";
  EXPECT_TRUE(DraftFolder(folder).gather().drafts.empty()) << "held while the taker runs";
  EXPECT_EQ(second->gather().drafts.size(), 2u) << "the taker keeps what it took";

  second.reset();  // it ended without bringing them back
  DraftFolder third(folder);
  EXPECT_EQ(bodies(third.gather()).size(), 2u);
  ASSERT_TRUE(third.remove("a"));
  EXPECT_FALSE(fs::exists(draft_file(folder, "a")));
}

// The block ends the writer so the store's folder can take the drafts over. The listing leaves out
// bodies but gives body_bytes. "café" is 5 bytes in UTF-8, since é takes 2. A body is read only by
// a listed id, so an unknown id, one with path characters and an empty one all get the same error.
// After drop_draft the body is gone.
TEST(draft_commands, list_drafts_on_disk_without_bodies_which_are_read_on_demand) {
  testing::TempDir dir;
  const std::string folder = testing::written(dir / "drafts");
  {
    DraftFolder ended(folder);
    ASSERT_TRUE(ended.save(draft_named("big", std::string(100000, 'x'))));
    ASSERT_TRUE(ended.save(draft_named("small", "caf\u00E9")));
  }
  DraftStore store(std::make_shared<DraftFolder>(folder));
  const CommandList commands = draft_commands(store);
  testing::FakeHost host;
  CallContext context{host, "main"};
  const Answer taken = run_command(commands, "take_drafts", Json::object(), context);
  ASSERT_TRUE(taken.ok()) << taken.error();
  std::map<std::string, Json> listed;
  for (const Json& record : taken.value()["drafts"]) listed[record["id"]] = record;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_FALSE(listed["big"].contains("body"));
  EXPECT_EQ(listed["big"]["body_bytes"], 100000);
  EXPECT_EQ(listed["small"]["body_bytes"], 5);
  EXPECT_EQ(listed["small"]["path"], full_record()["path"]) << "the rest of the record is there";

  EXPECT_EQ(run_command(commands, "read_draft_body", {{"id", "big"}}, context).value(), std::string(100000, 'x'));
  EXPECT_EQ(run_command(commands, "read_draft_body", {{"id", "small"}}, context).value(), "caf\u00E9");
  for (const char* id : {"other", "../big", ""})
    EXPECT_EQ(run_command(commands, "read_draft_body", {{"id", id}}, context).error(), "there is no such draft") << id;
  ASSERT_TRUE(run_command(commands, "drop_draft", {{"id", "big"}}, context).ok());
  EXPECT_EQ(run_command(commands, "read_draft_body", {{"id", "big"}}, context).error(), "there is no such draft");
}

// The 5 ms sleeps give each save a distinct saved_ms. Keeping a draft that is no longer dirty
// deletes a's file, so only b and c come back, newest first.
TEST(draft_folder, several_drafts_come_back_newest_first_and_a_saved_one_goes_away) {
  testing::TempDir dir;
  const std::string folder = testing::written(dir / "drafts");
  {
    DraftStore ended(std::make_shared<DraftFolder>(folder));
    for (const std::string id : {"c", "a", "b"}) {
      ASSERT_TRUE(ended.folder()->save(draft_named(id, "body " + id)));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(keep_draft(ended, "main", draft_named("a", "", false)));
    EXPECT_FALSE(fs::exists(draft_file(folder, "a"))) << "saved: its draft goes away";
  }
  DraftFolder next(folder);
  EXPECT_EQ(bodies(next.gather()), (std::vector<std::string>{"body b", "body c"}));
}

// record is the size of the file text for an empty body, plus 64 bytes to spare, so a body of
// limit minus record bytes still fits. The refused body is 4096 quotes, and each is escaped as \"
// in the file, making 8192 bytes before the rest of the record is added. The earlier draft is
// replaced only by the one that fits.
TEST(draft_folder, keeps_only_drafts_it_can_read_back_and_refuses_a_larger_one_with_the_reason) {
  testing::TempDir dir;
  const std::string folder = testing::written(dir / "drafts");
  const std::size_t limit = 8192;
  const std::size_t record = draft_file_text(draft_named("big", ""), "0123456789abcdef", 1).size() + 64;
  {
    DraftFolder writer(folder, limit);
    ASSERT_TRUE(writer.save(draft_named("big", "earlier")));
    // Quotes and line breaks grow in the file: its size is what counts, not the body's.
    const std::string fits(limit - record, 'x');
    const Status kept = writer.save(draft_named("big", fits));
    ASSERT_TRUE(kept) << kept.error();
    const Status refused = writer.save(draft_named("big", std::string(limit / 2, '"')));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the document is too large to keep as a draft (8.4 KiB; drafts of up to 8 KiB are kept)");
  }
  DraftFolder reader(folder, limit);
  const GatheredDrafts gathered = reader.gather();
  EXPECT_TRUE(gathered.problems.empty());
  EXPECT_EQ(bodies(gathered), std::vector<std::string>{std::string(limit - record, 'x')}) << "the last draft kept";
}

struct BadFile {
  const char* label;
  std::string name;
  std::string text;
  const char* reason;  // what the reason given says
};

class draft_folder_bad_files : public ::testing::TestWithParam<BadFile> {};

// A good draft is saved and its writer ended, then a bad file is placed beside it. A reader with a
// 4096-byte limit must return the good draft, report the bad file once with its reason, and never
// change or remove it. substr(6, size - 11) cuts off "draft-" (6) and ".json" (5), so
// "draft-cut.json" gives the id "cut".
TEST_P(draft_folder_bad_files, are_reported_and_left_as_they_are) {
  testing::TempDir dir;
  const fs::path folder = dir / "drafts";
  {
    DraftFolder ended(testing::written(folder));
    ASSERT_TRUE(ended.save(draft_named("good", "kept")));
  }
  const fs::path bad = dir.write(fs::path("drafts") / GetParam().name, GetParam().text);
  DraftFolder next(testing::written(folder), 4096);
  const GatheredDrafts gathered = next.gather();
  EXPECT_EQ(bodies(gathered), std::vector<std::string>{"kept"}) << "the good one comes back all the same";
  ASSERT_EQ(gathered.problems.size(), 1u);
  EXPECT_EQ(gathered.problems[0].file, testing::written(bad));
  EXPECT_NE(gathered.problems[0].reason.find(GetParam().reason), std::string::npos) << gathered.problems[0].reason;
  EXPECT_EQ(testing::read_bytes(bad), GetParam().text);
  ASSERT_TRUE(next.remove(GetParam().name.substr(6, GetParam().name.size() - 11)));
  EXPECT_EQ(testing::read_bytes(bad), GetParam().text) << "never removed";
}

// Drops the closing } of the record's dump so record_tail can be added as more members inside the
// draft, then closes the draft and the outer object.
std::string file_with(const std::string& version, const std::string& id, const std::string& record_tail = "") {
  Json record = full_record();
  record["id"] = id;
  std::string text = R"({"version":)" + version + R"(,"session":"gone","saved":1,"draft":)" + record.dump();
  return text.substr(0, text.size() - 1) + record_tail + "}}";
}

// cut_short keeps only the first 60 characters. too_large adds 5000 bytes of padding, over the
// reader's 4096 limit. In record_incomplete the path may be absent, so name is the first missing
// member reported. renamed_by_hand sits in draft-other.json but holds the id "elsewhere".
INSTANTIATE_TEST_SUITE_P(
    cases, draft_folder_bad_files,
    ::testing::Values(BadFile{"cut_short", "draft-cut.json", file_with("1", "cut").substr(0, 60), "it is damaged ("},
                      BadFile{"not_json", "draft-junk.json", "\x01\x02 not a draft", "it is damaged ("},
                      BadFile{"newer_version", "draft-new.json", file_with("2", "new"),
                              "it was written by a newer version of Penwick (format 2)"},
                      BadFile{"record_incomplete", "draft-part.json",
                              R"({"version":1,"session":"x","saved":1,"draft":{"id":"part"}})",
                              "it is damaged (draft member `name`: missing)"},
                      BadFile{"too_large", "draft-big.json",
                              file_with("1", "big", R"(,"pad":")" + std::string(5000, 'p') + "\""), "too large"},
                      BadFile{"renamed_by_hand", "draft-other.json", file_with("1", "elsewhere"),
                              "its name does not match the draft it holds"}),
    [](const auto& info) { return std::string(info.param.label); });

// A regular file sits where the parent folder should be, so the save fails with the OS error for a
// file in the way. gather then reports that once, and the blocking file is left untouched.
TEST(draft_folder, a_folder_that_cannot_be_made_fails_every_save_and_reports_itself_once_gathered) {
  testing::TempDir dir;
  const fs::path blocker = dir.write("state", "a file where the folder should be");
  DraftFolder drafts(testing::written(blocker / "drafts"));
  const Status saved = drafts.save(draft_named("a", "text"));
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("(os error " + std::to_string(testing::kFileInTheWay) + ")"), std::string::npos)
      << saved.error();
  const GatheredDrafts gathered = drafts.gather();
  EXPECT_TRUE(gathered.drafts.empty());
  ASSERT_EQ(gathered.problems.size(), 1u);
  EXPECT_EQ(testing::read_bytes(blocker), "a file where the folder should be");
}

#if defined(_WIN32)
TEST(program_state_folder, lies_in_the_local_application_data_folder_that_localappdata_names) {
  testing::EnvGuard local("LOCALAPPDATA", "C:\\Users\\pen\\AppData\\Local");
  const Result<std::string> folder = program_state_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, "C:\\Users\\pen\\AppData\\Local\\dev.penwick.editor");
}

// Without the variable, the system's known local folder is used, and the result is still an
// absolute path.
TEST(program_state_folder, without_localappdata_is_the_systems_known_local_folder) {
  testing::EnvGuard local("LOCALAPPDATA", std::nullopt);
  const Result<std::string> folder = program_state_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(folder->ends_with("\\dev.penwick.editor")) << *folder;
  EXPECT_TRUE(platform::native_path(*folder).is_absolute()) << *folder;
}
#else
struct StateCase {
  const char* name;
  std::optional<std::string> home;
  std::optional<std::string> xdg_state_home;
  std::string expected;
};

class program_state_folder_rules : public ::testing::TestWithParam<StateCase> {};

// EnvGuard sets each variable, or unsets it for nullopt, during the test. The folder on success,
// or the error text on failure, is compared with the same column.
TEST_P(program_state_folder_rules, name_the_program_s_folder_in_the_state_folder) {
  const StateCase& c = GetParam();
  testing::EnvGuard home("HOME", c.home);
  testing::EnvGuard state("XDG_STATE_HOME", c.xdg_state_home);
  const Result<std::string> folder = program_state_folder();
  EXPECT_EQ(folder ? *folder : folder.error(), c.expected);
}

// XDG_STATE_HOME is used only when it is absolute. A relative value falls back to ~/.local/state,
// as when it is unset. With neither variable set, the answer is the error "unknown path".
INSTANTIATE_TEST_SUITE_P(
    cases, program_state_folder_rules,
    ::testing::Values(StateCase{"xdg_state_home", "/h", "/st", "/st/dev.penwick.editor"},
                      StateCase{"home_without_xdg", "/h", std::nullopt, "/h/.local/state/dev.penwick.editor"},
                      StateCase{"relative_xdg_is_ignored", "/h", "rel", "/h/.local/state/dev.penwick.editor"},
                      StateCase{"neither", std::nullopt, std::nullopt, "unknown path"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace penwick
