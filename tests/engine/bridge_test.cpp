// The command bridge: lookup, generic argument decoding with the exact error texts, envelopes.
#include <gtest/gtest.h>

#include "bridge/command_call.h"
#include "bridge/transfers.h"
#include "core/json_mismatch.h"
#include "core/json_text.h"
#include "platform/os_error.h"
#include "test_support.h"

namespace penwick {
namespace {

using namespace std::string_literals;

using testing::CommandRig;
using testing::FakeHost;
using testing::IsolatedHome;
using testing::TempDir;

struct BridgeCase {
  const char* label;
  const char* command;
  const char* args;  // JSON
  const char* error;
};

class BridgeErrors : public ::testing::TestWithParam<BridgeCase> {};

// Runs a row with IsolatedHome in scope, and a row passes only if the call fails. The ASSERT stops
// before error() is read from an answer that succeeded, and it prints the value that came back
// instead.
TEST_P(BridgeErrors, answers_with_the_exact_text) {
  IsolatedHome home;
  CommandRig rig;
  const BridgeCase& c = GetParam();
  // The arguments start as JSON text in the table and are parsed here, so rig.call gets a Json
  // value and every failure below comes from decoding the arguments, not from parsing.
  const Answer answer = rig.call(c.command, Json::parse(c.args));
  ASSERT_FALSE(answer.ok()) << answer.value().dump();
  EXPECT_EQ(answer.error(), c.error);
}

// Command lookup matches the name exactly, so "read_file " with its trailing space is quoted back
// with two spaces. Keys are checked in signature order, so the first missing key is the one named.
// For a u8, 256 and -1 are wrong values, while 1.5 and "a" are wrong types. Every path argument
// must be absolute, and an empty path has its own text. The last row shows that a bad path is
// reported even when data is also bad.
INSTANTIATE_TEST_SUITE_P(
    bridge, BridgeErrors,
    ::testing::Values(
        BridgeCase{"unknown", "delete_everything", "{}", "Command delete_everything not found"},
        BridgeCase{"letter_case", "Read_File", R"({"path":"x"})", "Command Read_File not found"},
        BridgeCase{"trailing_space", "read_file ", R"({"path":"x"})", "Command read_file  not found"},
        BridgeCase{"missing_key", "read_file", "{}",
                   "invalid args `path` for command `read_file`: command read_file missing required key path"},
        BridgeCase{"first_missing_key_decides", "write_file", "{}",
                   "invalid args `path` for command `write_file`: command write_file missing required key path"},
        BridgeCase{"second_key_missing", "write_file", R"({"path":"/nowhere/x"})",
                   "invalid args `contents` for command `write_file`: command write_file missing required key "
                   "contents"},
        BridgeCase{"integer_for_string", "read_file", R"({"path":5})",
                   "invalid args `path` for command `read_file`: invalid type: integer `5`, expected a string"},
        BridgeCase{"null_for_string", "read_file", R"({"path":null})",
                   "invalid args `path` for command `read_file`: invalid type: null, expected a string"},
        BridgeCase{"array_for_string", "open_external", R"({"url":[1]})",
                   "invalid args `url` for command `open_external`: invalid type: sequence, expected a string"},
        BridgeCase{"byte_too_large", "write_binary", R"({"path":"/nowhere/x","data":[1,256]})",
                   "invalid args `data` for command `write_binary`: invalid value: integer `256`, expected u8"},
        BridgeCase{"byte_negative", "write_binary", R"({"path":"/nowhere/x","data":[-1]})",
                   "invalid args `data` for command `write_binary`: invalid value: integer `-1`, expected u8"},
        BridgeCase{"byte_fraction", "write_binary", R"({"path":"/nowhere/x","data":[1.5]})",
                   "invalid args `data` for command `write_binary`: invalid type: floating point `1.5`, expected u8"},
        BridgeCase{"byte_string", "write_binary", R"({"path":"/nowhere/x","data":["a"]})",
                   "invalid args `data` for command `write_binary`: invalid type: string \"a\", expected u8"},
        BridgeCase{"bytes_not_a_list", "write_binary", R"({"path":"/nowhere/x","data":{"0":1}})",
                   "invalid args `data` for command `write_binary`: invalid type: map, expected a sequence"},
        // Nothing is resolved against the program's working folder.
        BridgeCase{"relative_read", "read_file", R"({"path":"x"})",
                   "invalid args `path` for command `read_file`: `x` is not an absolute path"},
        BridgeCase{"relative_write", "write_file", R"({"path":"notes/x.md","contents":"x"})",
                   "invalid args `path` for command `write_file`: `notes/x.md` is not an absolute path"},
        BridgeCase{"dot_relative_bytes", "write_binary", R"({"path":"./a.png","data":[1]})",
                   "invalid args `path` for command `write_binary`: `./a.png` is not an absolute path"},
        BridgeCase{"tilde_is_no_home", "read_file", R"({"path":"~/x"})",
                   "invalid args `path` for command `read_file`: `~/x` is not an absolute path"},
        // The skill, settings and link commands that name files refuse the same way.
        BridgeCase{"relative_skill_dir", "forget_skill", R"({"dir":"skills/a"})",
                   "invalid args `dir` for command `forget_skill`: `skills/a` is not an absolute path"},
        BridgeCase{"relative_install", "install_skill", R"({"dir":"a","name":"a"})",
                   "invalid args `dir` for command `install_skill`: `a` is not an absolute path"},
        BridgeCase{"relative_fix_name", "fix_skill_name", R"({"path":"a/SKILL.md","name":"a"})",
                   "invalid args `path` for command `fix_skill_name`: `a/SKILL.md` is not an absolute path"},
        BridgeCase{"relative_open_in_editor", "open_in_editor", R"({"path":"SKILL.md"})",
                   "invalid args `path` for command `open_in_editor`: `SKILL.md` is not an absolute path"},
        BridgeCase{"relative_check", "check_skill", R"({"path":"a/SKILL.md","contents":"x"})",
                   "invalid args `path` for command `check_skill`: `a/SKILL.md` is not an absolute path"},
        BridgeCase{"relative_fix", "apply_skill_fix", R"({"path":"SKILL.md","contents":"x","fix":"f"})",
                   "invalid args `path` for command `apply_skill_fix`: `SKILL.md` is not an absolute path"},
        BridgeCase{"relative_recent", "add_recent", R"({"path":"notes.md"})",
                   "invalid args `path` for command `add_recent`: `notes.md` is not an absolute path"},
        BridgeCase{"relative_own_file", "own_files_address", R"({"path":"a.png"})",
                   "invalid args `path` for command `own_files_address`: `a.png` is not an absolute path"},
        BridgeCase{"relative_scan_folder", "scan_skills_in", R"({"scope":"folder","folder":"."})",
                   "invalid args `folder` for command `scan_skills_in`: `.` is not an absolute path"},
        BridgeCase{"relative_link_document", "open_link", R"({"url":"a.md","document":"notes/b.md"})",
                   "invalid args `document` for command `open_link`: `notes/b.md` is not an absolute path"},
        BridgeCase{"empty_scan_folder", "scan_skills_in", R"({"scope":"folder","folder":""})",
                   "invalid args `folder` for command `scan_skills_in`: the path is empty"},
        BridgeCase{"empty_folder", "free_file_name", R"({"folder":"","name":"a.png"})",
                   "invalid args `folder` for command `free_file_name`: the path is empty"},
        BridgeCase{"path_checked_before_data", "write_binary", R"({"path":true,"data":[300]})",
                   "invalid args `path` for command `write_binary`: invalid type: boolean `true`, expected a "
                   "string"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(bridge, bad_bytes_leave_the_file_untouched) {
  TempDir dir;
  const auto file = dir.write("keep.bin", "old");
  CommandRig rig;
  EXPECT_FALSE(rig.call("write_binary", {{"path", file.string()}, {"data", {1, 2, 256}}}).ok());
  EXPECT_EQ(testing::read_bytes(file), "old");
}

// Members that the command does not declare, such as mode and encoding here, are ignored rather
// than refused. A command that returns nothing answers with JSON null.
TEST(bridge, extra_members_change_nothing_and_empty_results_are_null) {
  TempDir dir;
  CommandRig rig;
  const auto file = dir / "a.md";
  const Answer written = rig.call("write_file", {{"path", file.string()}, {"contents", "x"}, {"mode", 7}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(written.value().is_null());
  EXPECT_EQ(rig.call("read_file", {{"path", file.string()}, {"encoding", "latin1"}}).value(), "x");
}

TEST(bridge, envelopes_carry_a_value_or_a_plain_error_string) {
  // An envelope holds an ok flag and then either the value, with inner quotes escaped as JSON, or
  // the error as a plain string.
  EXPECT_EQ(answer_envelope(Json("a\"b")), R"({"ok":true,"value":"a\"b"})");
  EXPECT_EQ(answer_envelope(Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(answer_envelope(fail("No such file or directory (os error 2)")),
            R"j({"ok":false,"error":"No such file or directory (os error 2)"})j");
}

// set::insert returns false in .second for a name already seen, so a duplicate fails here and the
// stream names it.
TEST(bridge, every_command_name_is_unique) {
  std::set<std::string_view> names;
  for (const CommandDef& command : CommandRig().commands) EXPECT_TRUE(names.insert(command.name).second) << command.name;
}

// The page's bridge script learns from this which argument it may send beside the JSON; a command
// left out would send tens of megabytes as JSON in JSON.
TEST(bridge, the_commands_that_take_large_data_let_it_travel_as_bytes) {
  // bytes_arguments maps each command to its one argument that may arrive as raw bytes. The
  // comparison is exact, so adding such an argument or dropping one makes this test fail until the
  // table here matches.
  EXPECT_EQ(bytes_arguments(CommandRig().commands),
            Json::parse(R"({"write_file":"contents","write_binary":"data","check_skill":"contents",
                         "read_skill_frontmatter":"contents","apply_skill_fix":"contents","keep_draft":"body"})"));
}

// A record argument is read by its command's own reader; the bridge knows no record of its own.
struct Point {
  int x = 0;
};

// This reader accepts only an integer. Anything else, null included, gives invalid_type text
// ending in "expected a point", and the bridge puts its own "invalid args" prefix in front of that
// text.
Result<Point> read_point(const Json& value) {
  if (!value.is_number_integer()) return fail(invalid_type(value, "a point"));
  return Point{value.get<int>()};
}

// A row's answer column holds the value on success or the error text on failure, so one comparison
// covers both.
struct RecordCase {
  const char* label;
  const char* args;
  std::string answer;  // the value, or the error text
};

class BridgeRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(BridgeRecords, are_read_by_the_commands_own_reader_in_signature_order) {
  FakeHost host;
  // The caller named here comes through to the handler as call.caller, which is why each value
  // below begins with "main:".
  CallContext context{host, "main"};
  // The signature puts the record at index 0 and the string at index 1, and the handler reads its
  // arguments by those positions, not by key.
  const CommandList commands = {
      {"place",
       {record_arg("point", &read_point), {"name", ArgKind::string}},
       [](Args& args, CallContext& call) -> Outcome {
         // For {"point":4,"name":"a"} the handler joins "main", ":", "a", "@" and "4" into
         // "main:a@4".
         return Answer(Json(call.caller + ":" + args.string(1) + "@" + std::to_string(args.record<Point>(0).x)));
       }},
  };
  // run_command_text takes the arguments as unparsed text, the same way they arrive from a page.
  const Answer answer = run_command_text(commands, "place", GetParam().args, context);
  EXPECT_EQ(answer ? answer->get<std::string>() : answer.error(), GetParam().answer);
}

// When the point is bad and the name is also missing, the reader's error still wins, because the
// record comes first in the signature. A null is handed to the reader rather than counted as
// missing. Only an absent key gets the bridge's own "missing required key" text.
INSTANTIATE_TEST_SUITE_P(
    bridge, BridgeRecords,
    ::testing::Values(
        RecordCase{"read", R"({"point":4,"name":"a"})", "main:a@4"},
        RecordCase{"reader_error_after_the_prefix", R"({"point":"x","name":"a"})",
                   R"(invalid args `point` for command `place`: invalid type: string "x", expected a point)"},
        RecordCase{"record_read_before_a_later_argument", R"({"point":"x"})",
                   R"(invalid args `point` for command `place`: invalid type: string "x", expected a point)"},
        RecordCase{"null_goes_to_the_reader", R"({"point":null,"name":"a"})",
                   "invalid args `point` for command `place`: invalid type: null, expected a point"},
        RecordCase{"missing_record", R"({"name":"a"})",
                   "invalid args `point` for command `place`: command place missing required key point"}),
    [](const auto& info) { return std::string(info.param.label); });

// The arguments are kept as raw text because several rows are not valid JSON, or are too deep to
// build as a Json value.
struct TextCase {
  const char* label;
  const char* command;
  std::string args;  // the JSON text as it arrives
  std::string error;
};

class BridgeText : public ::testing::TestWithParam<TextCase> {};

// Makes depth brackets on each side of inner, so nested(3) is "[[[]]]" and nested(2, "x") is
// "[[x]]".
std::string nested(int depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

const std::string kNotJson = "the arguments are not valid JSON: ";

// keep.md is the real target of the rows that name FILE, so a parse failure that still wrote to it
// would change its "old" contents.
TEST_P(BridgeText, answers_what_is_wrong_with_the_text_and_touches_nothing) {
  IsolatedHome home;
  TempDir dir;
  const auto file = dir.write("keep.md", "old");
  CommandRig rig;
  const TextCase& c = GetParam();
  std::string args = c.args;
  // Quoted as JSON text quotes it: a Windows path holds backslashes.
  const std::string quoted = Json(file.string()).dump();
  // Every FILE in the text is replaced, since one row may name the file more than once.
  for (std::size_t at; (at = args.find("FILE")) != std::string::npos;)
    args.replace(at, 4, quoted.substr(1, quoted.size() - 2));
  // call_text hands over the text unparsed, so the parse errors below come from the bridge itself.
  const Answer answer = rig.call_text(c.command, args);
  ASSERT_FALSE(answer.ok()) << answer.value().dump();
  EXPECT_EQ(answer.error(), c.error);
  EXPECT_EQ(testing::read_bytes(file), "old");
}

// Parse errors keep the JSON library's own text, with line and column, after the bridge's prefix
// and kNotJson. Nesting 100000 levels deep is refused with a depth message, both inside a plain
// argument and inside the settings map. nested(63) inside the outer object makes 64 levels,
// exactly the limit, so it parses and then fails as the wrong type. Command lookup comes before
// parsing, so the unfinished "{" still answers "not found".
INSTANTIATE_TEST_SUITE_P(
    bridge, BridgeText,
    ::testing::Values(
        TextCase{"lone_surrogate", "write_file", R"({"path":"x","contents":"\ud800"})",
                 "invalid args for command `write_file`: " + kNotJson +
                     "parse error at line 1, column 31: syntax error while parsing value - invalid string: "
                     "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
        TextCase{"not_a_number", "write_file", R"({"contents":NaN,"path":"FILE"})",
                 "invalid args for command `write_file`: " + kNotJson +
                     "parse error at line 1, column 13: syntax error while parsing value - invalid literal"},
        TextCase{"number_too_large", "write_binary", R"({"path":"FILE","data":[1e400]})",
                 "invalid args for command `write_binary`: " + kNotJson + "number overflow parsing '1e400'"},
        TextCase{"invalid_utf8", "read_file", "{\"path\":\"\xFF\"}",
                 "invalid args for command `read_file`: " + kNotJson +
                     "parse error at line 1, column 10: syntax error while parsing value - invalid string: "
                     "ill-formed UTF-8 byte"},
        TextCase{"cut_short", "write_file", R"({"contents":"new","path":"x")",
                 "invalid args for command `write_file`: " + kNotJson +
                     "parse error at line 1, column 29: syntax error while parsing object - unexpected end of input; "
                     "expected '}'"},
        TextCase{
            "deep_nesting", "write_file", R"({"path":"FILE","contents":"new","x":)" + nested(100000) + "}",
            "invalid args for command `write_file`: " + kNotJson + "arrays and objects nest deeper than 64 levels"},
        TextCase{
            "deep_settings", "set_settings", R"({"settings":{"x":)" + nested(100000) + R"(,"recent":[]}})",
            "invalid args for command `set_settings`: " + kNotJson + "arrays and objects nest deeper than 64 levels"},
        TextCase{"nesting_at_the_limit_is_read", "write_file", R"({"path":"FILE","contents":)" + nested(63) + "}",
                 "invalid args `contents` for command `write_file`: invalid type: sequence, expected a string"},
        TextCase{"unknown_command_first", "no_such_command", "{", "Command no_such_command not found"}),
    [](const auto& info) { return std::string(info.param.label); });

// Brackets inside a string do not count, and \" does not end the string, so the first text stays
// at one level. In the last text, "\\" is an escaped backslash, so the string ends there, and the
// object with three arrays makes 4 levels, more than 3.
TEST(bridge, brackets_inside_strings_do_not_count_as_nesting) {
  EXPECT_FALSE(json_nests_deeper_than(R"({"a":")" + std::string(1000, '[') + R"(\"]"})", 2));
  EXPECT_FALSE(json_nests_deeper_than(nested(64), 64));
  EXPECT_TRUE(json_nests_deeper_than(nested(65), 64));
  EXPECT_TRUE(json_nests_deeper_than(R"({"a":"\\",)" + nested(3) + "}", 3));
}

// call_carried sends the JSON arguments together with one named argument as raw bytes. The text,
// with its byte-order mark, CRLF breaks and a NUL, and the binary data must reach disk byte for
// byte.
TEST(bridge, carried_arguments_write_their_bytes_exactly) {
  TempDir dir;
  CommandRig rig;
  // The s suffix keeps the embedded \x00 bytes. Without it the string would end at the first NUL.
  const std::string text = "\xEF\xBB\xBFline\r\nnext \xC3\xA9\x00 end\n"s;
  const std::string bytes = "\x00\xFF\x80\r\n"s;
  const auto text_file = dir / "a.md";
  const auto binary_file = dir / "a.bin";
  const Json path_of_text = {{"path", text_file.string()}};
  ASSERT_TRUE(rig.call_carried("write_file", path_of_text.dump(), "contents", text).ok());
  ASSERT_TRUE(rig.call_carried("write_binary", Json{{"path", binary_file.string()}}.dump(), "data", bytes).ok());
  EXPECT_EQ(testing::read_bytes(text_file), text);
  EXPECT_EQ(testing::read_bytes(binary_file), bytes);
}

struct CarriedCase {
  const char* label;
  const char* command;
  const char* args;
  const char* key;
  std::string bytes;
  std::string error;
};

class BridgeCarried : public ::testing::TestWithParam<CarriedCase> {};

// Carrying one argument apart from the JSON must not change which argument error is reported
// first, nor its text.
TEST_P(BridgeCarried, keeps_the_order_and_texts_of_argument_errors) {
  IsolatedHome home;
  CommandRig rig;
  const CarriedCase& c = GetParam();
  const Answer answer = rig.call_carried(c.command, c.args, c.key, c.bytes);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), c.error);
}

// The path is still checked first, even when contents travels as bytes. Carried text must be valid
// UTF-8, so the bytes E9 74 E9 are refused. Only the argument a command declares for bytes may
// travel that way, so settings and write_file's path are refused, and so is a key the command
// lacks. When /nowhere does not exist, the OS error text is passed on unchanged.
INSTANTIATE_TEST_SUITE_P(
    bridge, BridgeCarried,
    ::testing::Values(
        CarriedCase{"path_still_first", "write_file", "{}", "contents", "x",
                    "invalid args `path` for command `write_file`: command write_file missing required key path"},
        CarriedCase{"path_kind_still_checked", "write_binary", R"({"path":1})", "data", "x",
                    "invalid args `path` for command `write_binary`: invalid type: integer `1`, expected a string"},
        CarriedCase{"text_must_be_utf8", "write_file", R"({"path":"/nowhere/x"})", "contents", "\xE9t\xE9",
                    "invalid args `contents` for command `write_file`: stream did not contain valid UTF-8"},
        CarriedCase{"only_texts_and_bytes_travel", "set_settings", "{}", "settings", "{}",
                    "invalid args `settings` for command `set_settings`: this argument cannot travel as bytes"},
        CarriedCase{"only_the_declared_argument_travels", "write_file", R"({"contents":"x"})", "path", "/tmp/x",
                    "invalid args `path` for command `write_file`: this argument cannot travel as bytes"},
        CarriedCase{"a_key_the_command_lacks", "write_file", R"({"path":"/nowhere/x","contents":"x"})", "extra",
                    "x", "invalid args `extra` for command `write_file`: the command has no such argument"},
        CarriedCase{"unknown_command", "write_files", "{}", "contents", "x", "Command write_files not found"},
        CarriedCase{"os_errors_unchanged", "write_file", R"({"path":"/nowhere/x"})", "contents", "x",
                    platform::os_error_text(testing::kNoSuchFolder)}),
    [](const auto& info) { return std::string(info.param.label); });

// 128 bits in hex make 32 lowercase hex characters. Each bad sample breaks one rule: it is empty,
// contains path characters, has an uppercase F, or has only 31 characters. A duplicate among the
// 1000 tokens would fail the insert.
TEST(transfers, tokens_are_128_random_bits_in_hex) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string token = random_token();
    EXPECT_TRUE(is_token(token)) << token;
    EXPECT_TRUE(seen.insert(token).second) << token;
  }
  for (const char* bad : {"", "../etc/passwd", "0123456789abcdef0123456789abcdeF", "0123456789abcdef0123456789abcde"})
    EXPECT_FALSE(is_token(bad)) << bad;
}

// An answer held for page 1 cannot be taken or claimed by page 2. Once page 1 takes it, it is gone
// for good, and nothing stays held afterwards.
TEST(transfers, an_answer_is_taken_once_and_only_by_its_page) {
  Transfers held;
  const std::string token = held.hold(1, "text");
  EXPECT_FALSE(held.take(token, 2));
  EXPECT_FALSE(held.claim(token, 2));
  EXPECT_EQ(held.take(token, 1), "text");
  EXPECT_FALSE(held.take(token, 1));
  EXPECT_FALSE(held.claim(token, 1));
  EXPECT_EQ(held.size(), 0u);
}

// A fetch by address needs a claim by the owning page first. The claim succeeds once, after which
// the answer is served only through take_claimed, and only once.
TEST(transfers, a_fetch_by_address_is_claimed_by_its_page_then_served_once) {
  Transfers held;
  const std::string token = held.hold(1, "text");
  EXPECT_FALSE(held.take_claimed(token)) << "served before its page asked";
  EXPECT_FALSE(held.claim(token, 2));
  ASSERT_TRUE(held.claim(token, 1));
  EXPECT_FALSE(held.claim(token, 1)) << "claimed twice";
  EXPECT_FALSE(held.take(token, 1)) << "a claimed answer is not also given through the channel";
  EXPECT_EQ(held.take_claimed(token), "text");
  EXPECT_FALSE(held.take_claimed(token));
}

// The injected clock returns now, so the test moves time by hand. drop(2) removes page 2's answer
// at once. At 29 s the kept answer can still be claimed. At exactly 30 s both the unclaimed answer
// and the claimed one have expired, so a claim does not extend the lifetime.
TEST(transfers, answers_expire_and_go_with_their_page) {
  auto now = Transfers::Clock::time_point();
  Transfers held(std::chrono::seconds(30), [&now] { return now; });
  const std::string late = held.hold(1, "a");
  const std::string dropped = held.hold(2, "b");
  const std::string kept = held.hold(3, "c");
  held.drop(2);
  EXPECT_FALSE(held.take(dropped, 2));
  now += std::chrono::seconds(29);
  EXPECT_TRUE(held.claim(kept, 3));
  now += std::chrono::seconds(1);
  EXPECT_FALSE(held.take(late, 1));
  EXPECT_FALSE(held.take_claimed(kept));
  EXPECT_EQ(held.size(), 0u);
}

}  // namespace
}  // namespace penwick
