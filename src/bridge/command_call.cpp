/*
 * Carries a page's call to a command in the list it is given. The name is matched exactly, the
 * JSON text is parsed, and each argument of the signature is decoded in turn, so that value i of
 * Args is argument i. At most one argument may instead arrive as raw bytes beside the text, and
 * then it takes the place of the JSON member of that key. Every failure is returned as text before
 * the command runs. An outcome is either answered at once or, for long-running work, finished
 * inline on the calling thread, and the answer is wrapped in an ok/value or ok/error envelope.
 */
#include "bridge/command_call.h"

#include <algorithm>

#include "core/json_mismatch.h"
#include "core/json_text.h"
#include "core/text.h"
#include "platform/path.h"

namespace penwick {
namespace {

// Every argument error starts with this; for key `contents` and command `write_file` the text is
// "invalid args `contents` for command `write_file`: ", followed by the decoder's own message.
std::string argument_prefix(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
}

Result<ArgValue> decode_string(Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  // Moved, not copied: a document's text can be tens of megabytes.
  return ArgValue(std::move(value.get_ref<std::string&>()));
}

Result<ArgValue> decode_path(Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  const std::string& path = value.get_ref<const std::string&>();
  // An empty string is refused before it is converted, so the absolute-path check below only sees
  // non-empty text.
  if (path.empty()) return fail("the path is empty");
  // From the root down (on Windows a rooted path without a drive names the current drive's root).
  const std::filesystem::path native = platform::native_path(path);
  // A path passes if it is absolute or rooted. On POSIX "/home/a.md" passes and "notes/a.md"
  // fails. On Windows "C:\a.md" and "\a.md" pass, while "C:a.md", which has a drive but no root,
  // fails.
  if (!native.is_absolute() && !native.has_root_directory()) return fail("`" + path + "` is not an absolute path");
  return ArgValue(std::move(value.get_ref<std::string&>()));
}

Result<ArgValue> decode_byte_list(const Json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_number_integer()) return fail(invalid_type(element, "u8"));
    // Unsigned and signed integers are checked separately: 255 passes, while 256 and -1 fail as
    // invalid values. 2.5 or "7" fail one step earlier, as the wrong type.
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

// Reads one argument; a missing member is reported by the caller.
Result<ArgValue> decode(const ArgSpec& spec, Json* member) {
  // The string, path, byte-list and record cases dereference the member without a null check.
  // decode_arguments has already refused a missing member for those kinds, so only the two
  // optional kinds ever see null.
  switch (spec.kind) {
    case ArgKind::string:
      return decode_string(*member);
    case ArgKind::path:
      return decode_path(*member);
    case ArgKind::optional_path: {
      // A missing member and an explicit null both decode to an empty optional; any other value
      // must pass the same checks as a required path.
      if (member == nullptr || member->is_null()) return ArgValue(std::optional<std::string>());
      Result<ArgValue> path = decode_path(*member);
      if (!path) return path;
      return ArgValue(std::optional<std::string>(std::move(std::get<std::string>(*path))));
    }
    case ArgKind::optional_string: {
      if (member == nullptr || member->is_null()) return ArgValue(std::optional<std::string>());
      if (!member->is_string()) return fail(invalid_type(*member, "a string"));
      return ArgValue(std::optional<std::string>(member->get<std::string>()));
    }
    case ArgKind::byte_list:
      return decode_byte_list(*member);
    case ArgKind::record: {
      // The record's own reader decides which JSON it accepts. Its error text passes through
      // unchanged and gets the argument prefix from the caller.
      Result<std::any> record = spec.read(*member);
      if (!record) return fail(record.error());
      return ArgValue(std::move(*record));
    }
  }
  // Reached only for a value outside the enumerators, since every listed kind returns inside the
  // switch.
  return fail("unknown argument kind");
}

// A carried argument gives its bytes as they came; only the texts and byte lists that the command
// lets travel as bytes come that way.
Result<ArgValue> decode_carried(const ArgSpec& spec, CarriedArg& carried) {
  // The command must have marked this argument as_bytes; otherwise even a string argument is
  // refused here.
  if (!spec.as_bytes) return fail("this argument cannot travel as bytes");
  switch (spec.kind) {
    case ArgKind::string:
      // Text bytes must be valid UTF-8 before they become a string argument; after the check they
      // are moved, not copied.
      if (!is_valid_utf8(carried.bytes)) return fail("stream did not contain valid UTF-8");
      return ArgValue(std::move(carried.bytes));
    case ArgKind::optional_string:
      if (!is_valid_utf8(carried.bytes)) return fail("stream did not contain valid UTF-8");
      return ArgValue(std::optional<std::string>(std::move(carried.bytes)));
    case ArgKind::byte_list:
      // A byte list takes every byte as it came, with no check, copying each char into a uint8.
      return ArgValue(std::vector<std::uint8_t>(carried.bytes.begin(), carried.bytes.end()));
    default:
      return fail("this argument cannot travel as bytes");
  }
}

// Stops at the first argument that fails and returns only that argument's error, prefixed with its
// key and the command name.
Result<PreparedCall> decode_arguments(const CommandDef& command, Json& args, CarriedArg* carried = nullptr) {
  Json empty = Json::object();
  // A body that is not an object (null, an array, a number) is treated as {}. Each required
  // argument is then reported missing, while a command whose arguments are all optional still
  // runs.
  Json& object = args.is_object() ? args : empty;
  std::vector<ArgValue> values;
  for (const ArgSpec& wanted : command.args) {
    const std::string name(command.name);
    // The carried argument wins over any JSON member with the same key; that member is then never
    // read.
    if (carried != nullptr && carried->key == wanted.key) {
      Result<ArgValue> decoded = decode_carried(wanted, *carried);
      if (!decoded) return fail(argument_prefix(wanted.key, name) + decoded.error());
      values.push_back(std::move(*decoded));
      continue;
    }
    const auto member = object.find(wanted.key);
    Json* value = member == object.end() ? nullptr : &*member;
    // Only the two optional kinds may be left out. A missing required `path`, for example, fails
    // with "... missing required key path".
    const bool optional = wanted.kind == ArgKind::optional_string || wanted.kind == ArgKind::optional_path;
    if (value == nullptr && !optional) {
      return fail(argument_prefix(wanted.key, name) + "command " + name + " missing required key " +
                  std::string(wanted.key));
    }
    Result<ArgValue> decoded = decode(wanted, value);
    if (!decoded) return fail(argument_prefix(wanted.key, name) + decoded.error());
    values.push_back(std::move(*decoded));
  }
  // A carried key that matches no argument of the signature fails the call, even when every
  // argument decoded.
  if (carried != nullptr && std::none_of(command.args.begin(), command.args.end(),
                                         [carried](const ArgSpec& arg) { return arg.key == carried->key; }))
    return fail(argument_prefix(carried->key, command.name) + "the command has no such argument");
  // The prepared call points into the command list, so that list must outlive it.
  return PreparedCall{&command, Args(std::move(values))};
}

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Result<PreparedCall> prepare_text(const CommandList& commands, std::string_view name, std::string_view args_text,
                                  CarriedArg* carried) {
  // The name is looked up before the text is parsed, so an unknown command is reported as not
  // found even when its arguments are not JSON.
  const CommandDef* command = find_command(commands, name);
  if (command == nullptr) return fail(not_found(name));
  Result<Json> args = parse_json_text(args_text);
  if (!args) {
    return fail("invalid args for command `" + std::string(name) +
                "`: the arguments are not valid JSON: " + args.error());
  }
  return decode_arguments(*command, *args, carried);
}

}  // namespace

// Searches the list in order for an exact, case-sensitive name; if two commands share a name, the
// first one wins.
const CommandDef* find_command(const CommandList& commands, std::string_view name) {
  for (const CommandDef& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

Json bytes_arguments(const CommandList& commands) {
  Json carried = Json::object();
  for (const CommandDef& command : commands) {
    for (const ArgSpec& arg : command.args) {
      // Only the first as_bytes argument of each command is listed, and commands with no such
      // argument are left out of the object.
      if (!arg.as_bytes) continue;
      carried[std::string(command.name)] = std::string(arg.key);
      break;
    }
  }
  return carried;
}

Result<PreparedCall> prepare_call(const CommandList& commands, std::string_view name, std::string_view args_text) {
  return prepare_text(commands, name, args_text, nullptr);
}

Result<PreparedCall> prepare_call(const CommandList& commands, std::string_view name, std::string_view args_text,
                                  CarriedArg carried) {
  return prepare_text(commands, name, args_text, &carried);
}

Result<PreparedCall> prepare_call(const CommandList& commands, std::string_view name, Json&& args) {
  const CommandDef* command = find_command(commands, name);
  if (command == nullptr) return fail(not_found(name));
  // No argument is carried here. Strings and paths are moved out of `args`, which is left holding
  // emptied members.
  return decode_arguments(*command, args);
}

Outcome run_prepared(PreparedCall& call, CallContext& context) { return call.command->run(call.args, context); }

Outcome start_command(const CommandList& commands, std::string_view name, const Json& args, CallContext& context) {
  // Copies the caller's JSON, so decoding can move strings out of the copy without changing
  // `args`.
  Result<PreparedCall> call = prepare_call(commands, name, Json(args));
  // A decoding failure becomes an ordinary error answer, and the command never runs.
  if (!call) return Answer(fail(call.error()));
  return run_prepared(*call, context);
}

Answer finish_inline(Outcome outcome) {
  if (auto* answer = std::get_if<Answer>(&outcome)) return std::move(*answer);
  auto& long_running = std::get<LongRunning>(outcome);
  // `work` and then `finish` both run here on the calling thread, in that order; the progress
  // callback is never called.
  long_running.work();
  return long_running.finish();
}

Answer run_command(const CommandList& commands, std::string_view name, const Json& args, CallContext& context) {
  return finish_inline(start_command(commands, name, args, context));
}

Answer run_command_text(const CommandList& commands, std::string_view name, std::string_view args_text,
                        CallContext& context) {
  Result<PreparedCall> call = prepare_call(commands, name, args_text);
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
  // The output is compact, and non-ASCII text stays as UTF-8 rather than being escaped. Invalid
  // UTF-8 in a value or an error is replaced instead of throwing.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace penwick
