/*
 * Holds every command the pages may invoke and the path a call takes to one of them. command_index
 * joins the area lists once, find_command picks a command by name, and prepare_call parses the
 * JSON text and decodes each argument of the signature in turn. Settings and drafts are read by
 * their own readers. One argument may arrive as raw bytes instead of JSON. Prepared calls run
 * against an AppContext; long-running outcomes can be finished inline, and each answer goes back
 * to the page in an ok/value or ok/error envelope.
 */
#include "bridge/command_index.h"

#include "bridge/carried_arg.h"
#include "core/json_mismatch.h"
#include "core/json_text.h"
#include "core/text.h"
#include "drafts/draft_commands.h"
#include "files/file_commands.h"
#include "files/own_files.h"
#include "settings/recent_files.h"
#include "settings/theme.h"
#include "skills/skill_commands.h"

namespace penwick {
namespace {

// Every argument error starts with this: "invalid args `contents` for command `write_file`: ",
// followed by the decoder's own message.
std::string argument_prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

Result<ArgValue> decode_string(Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  // Moved, not copied: a document's text can be tens of megabytes.
  return ArgValue(std::move(value.get_ref<std::string&>()));
}

Result<ArgValue> decode_byte_list(const Json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_number_integer()) return fail(invalid_type(element, "u8"));
    // 255 passes, while 256 and -1 fail as invalid values; 2.5 or "7" fail earlier, as the wrong
    // type.
    const bool in_range = element.is_number_unsigned()
                              ? element.get<std::uint64_t>() <= 255
                              : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255;
    if (!in_range) return fail(invalid_value(element, "u8"));
    // Reading the value as int64 is exact here, because the range check has already limited it to
    // 0..255.
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
  }
  return ArgValue(std::move(bytes));
}

// Reads one argument of the given kind; a missing member is reported by the caller.
Result<ArgValue> decode(ArgKind kind, Json* member) {
  // Every kind except optional_string dereferences the member without a null check.
  // decode_arguments refuses a missing member for all those kinds, so only optional_string ever
  // sees null.
  switch (kind) {
    case ArgKind::string:
      return decode_string(*member);
    case ArgKind::optional_string: {
      // A missing member and an explicit null both decode to an empty optional.
      if (member == nullptr || member->is_null()) return ArgValue(std::optional<std::string>());
      if (!member->is_string()) return fail(invalid_type(*member, "a string"));
      return ArgValue(std::optional<std::string>(member->get<std::string>()));
    }
    case ArgKind::byte_list:
      return decode_byte_list(*member);
    case ArgKind::settings_record: {
      // The whole Settings record is read by settings_from_json; its error text passes through and
      // gets the argument prefix from the caller.
      Result<Settings> settings = settings_from_json(*member);
      if (!settings) return fail(settings.error());
      return ArgValue(std::move(*settings));
    }
    case ArgKind::optional_draft: {
      // Null gives no draft, but the member itself must still be present, because only
      // optional_string may be left out.
      if (member->is_null()) return ArgValue(std::optional<Draft>());
      Result<Draft> draft = draft_from_json(*member);
      if (!draft) return fail(draft.error());
      return ArgValue(std::optional<Draft>(std::move(*draft)));
    }
  }
  return fail("unknown argument kind");
}

// A carried argument gives its bytes as they came; only texts and byte lists travel that way.
Result<ArgValue> decode_carried(ArgKind kind, CarriedArg& carried) {
  switch (kind) {
    case ArgKind::string:
      if (!is_valid_utf8(carried.bytes)) return fail("stream did not contain valid UTF-8");
      return ArgValue(std::move(carried.bytes));
    case ArgKind::optional_string:
      if (!is_valid_utf8(carried.bytes)) return fail("stream did not contain valid UTF-8");
      return ArgValue(std::optional<std::string>(std::move(carried.bytes)));
    case ArgKind::byte_list:
      return ArgValue(std::vector<std::uint8_t>(carried.bytes.begin(), carried.bytes.end()));
    // Settings and draft arguments cannot travel as bytes; they must come as JSON.
    default:
      return fail("this argument cannot travel as bytes");
  }
}

Result<PreparedCall> decode_arguments(const CommandDef& command, Json& args, CarriedArg* carried = nullptr) {
  Json empty = Json::object();
  // A body that is not an object is treated as {}, so each required argument is then reported
  // missing.
  Json& object = args.is_object() ? args : empty;
  std::vector<ArgValue> values;
  for (const ArgSpec& wanted : command.args) {
    const std::string name(command.name);
    // The carried argument wins over any JSON member with the same key; that member is then never
    // read.
    if (carried != nullptr && carried->key == wanted.key) {
      Result<ArgValue> decoded = decode_carried(wanted.kind, *carried);
      if (!decoded) return fail(argument_prefix(wanted.key, name) + decoded.error());
      values.push_back(std::move(*decoded));
      continue;
    }
    const auto member = object.find(wanted.key);
    Json* value = member == object.end() ? nullptr : &*member;
    // Only optional_string may be left out; every other kind fails here with "missing required
    // key".
    if (value == nullptr && wanted.kind != ArgKind::optional_string) {
      return fail(argument_prefix(wanted.key, name) + "command " + name + " missing required key " +
                  std::string(wanted.key));
    }
    Result<ArgValue> decoded = decode(wanted.kind, value);
    if (!decoded) return fail(argument_prefix(wanted.key, name) + decoded.error());
    values.push_back(std::move(*decoded));
  }
  // The prepared call points into the index, which lasts for the rest of the program.
  return PreparedCall{&command, Args(std::move(values))};
}

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Result<PreparedCall> prepare_text(std::string_view name, std::string_view args_text,
                                  const std::vector<CommandDef>& index, CarriedArg* carried) {
  // The name is looked up before the text is parsed, so an unknown command is reported as not
  // found even when its arguments are not JSON.
  const CommandDef* command = find_command(name, index);
  if (command == nullptr) return fail(not_found(name));
  Result<Json> args = parse_json_text(args_text);
  if (!args) {
    return fail("invalid args for command `" + std::string(name) +
                "`: the arguments are not valid JSON: " + args.error());
  }
  return decode_arguments(*command, *args, carried);
}

}  // namespace

const std::vector<CommandDef>& command_index() {
  // Built once, on the first call, as a function-local static (initialised once even across
  // threads) and never changed afterwards. The pointers find_command returns into it therefore
  // stay valid.
  static const std::vector<CommandDef> index = [] {
    std::vector<CommandDef> all;
    // Each area function returns its list by value, and the commands are moved out of those
    // temporaries. The order here is the order find_command searches, so with a duplicated name
    // the earlier area wins.
    for (auto* part : {&file_commands, &own_file_commands, &settings_commands, &theme_commands, &skills_commands, &draft_commands}) {
      for (CommandDef& command : part()) all.push_back(std::move(command));
    }
    return all;
  }();
  return index;
}

// Searches the list in order for an exact, case-sensitive name and returns the first match.
const CommandDef* find_command(std::string_view name, const std::vector<CommandDef>& index) {
  for (const CommandDef& command : index) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Result<PreparedCall> prepare_call(std::string_view name, std::string_view args_text,
                                  const std::vector<CommandDef>& index) {
  return prepare_text(name, args_text, index, nullptr);
}

Result<PreparedCall> prepare_call(std::string_view name, std::string_view args_text, CarriedArg carried,
                                  const std::vector<CommandDef>& index) {
  return prepare_text(name, args_text, index, &carried);
}

Result<PreparedCall> prepare_call(std::string_view name, Json&& args, const std::vector<CommandDef>& index) {
  const CommandDef* command = find_command(name, index);
  if (command == nullptr) return fail(not_found(name));
  // No argument is carried here; strings are moved out of `args`, which is left holding emptied
  // members.
  return decode_arguments(*command, args);
}

Outcome run_prepared(PreparedCall& call, AppContext& context) { return call.command->run(call.args, context); }

Outcome start_command(std::string_view name, const Json& args, AppContext& context) {
  // Copies the caller's JSON, so decoding can move strings out of the copy while `args` stays
  // untouched.
  Result<PreparedCall> call = prepare_call(name, Json(args));
  if (!call) return Answer(fail(call.error()));
  return run_prepared(*call, context);
}

Answer null_or_error(const Status& status) {
  // A successful Status answers JSON null; a failed one keeps its text as the error.
  if (!status) return fail(status.error());
  return Json(nullptr);
}

Answer finish_inline(Outcome outcome) {
  if (auto* answer = std::get_if<Answer>(&outcome)) return std::move(*answer);
  auto& long_running = std::get<LongRunning>(outcome);
  // `work` and then `finish` run here on the calling thread; the progress callback is never
  // called.
  long_running.work();
  return long_running.finish();
}

Answer run_command(std::string_view name, const Json& args, AppContext& context) {
  return finish_inline(start_command(name, args, context));
}

Answer run_command_text(std::string_view name, std::string_view args_text, AppContext& context) {
  Result<PreparedCall> call = prepare_call(name, args_text);
  // A call that fails to prepare is answered with its error and never runs.
  if (!call) return fail(call.error());
  return finish_inline(run_prepared(*call, context));
}

std::string answer_envelope(const Answer& answer) {
  Json envelope = Json::object();
  if (answer.ok()) {
    envelope["ok"] = true;
    envelope["value"] = answer.value();
  } else {
    envelope["ok"] = false;
    envelope["error"] = answer.error();
  }
  // The output is compact with UTF-8 kept as is; invalid UTF-8 in a value or an error is replaced
  // instead of throwing.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace penwick
