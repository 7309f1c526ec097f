#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"

// A page's call on its way to a command of the list it is given: the command found by name, its
// arguments decoded once, generically, with the bridge's own error texts, and its answer encoded.
namespace penwick {

using CommandList = std::vector<CommandDef>;

// The command of that exact name, or null.
const CommandDef* find_command(const CommandList& commands, std::string_view name);

// The argument that each command lets travel as raw bytes beside its JSON: {"write_file": "contents", …}.
Json bytes_arguments(const CommandList& commands);

// One argument that travelled beside the JSON text as raw bytes: a string argument's UTF-8 text,
// or a byte list's bytes. It stands in for the member of that key, in the signature's order.
struct CarriedArg {
  std::string key;
  std::string bytes;
};

// A call whose arguments are decoded, ready to run.
struct PreparedCall {
  const CommandDef* command;
  Args args;
};

// Finds the command and decodes its arguments from the JSON text that the page sent. Unknown
// names, text that is not JSON (or nests too deeply) and bad arguments are answered with the
// bridge's own error texts before any work starts. Safe on any thread.
Result<PreparedCall> prepare_call(const CommandList& commands, std::string_view name, std::string_view args_text);

// As above, with one argument carried beside the text as bytes.
Result<PreparedCall> prepare_call(const CommandList& commands, std::string_view name, std::string_view args_text,
                                  CarriedArg carried);

// As above, from arguments already parsed; a large argument is moved out of `args`.
Result<PreparedCall> prepare_call(const CommandList& commands, std::string_view name, Json&& args);

// Starts a prepared call: the answer, or the long-running work.
Outcome run_prepared(PreparedCall& call, CallContext& context);

// The outcome's answer, with any long-running work done on the calling thread.
Answer finish_inline(Outcome outcome);

// Finds the command, decodes its arguments and starts it (for tests and benchmarks; the program's
// own calls go through its command runner).
Outcome start_command(const CommandList& commands, std::string_view name, const Json& args, CallContext& context);

// As start_command, with any long-running work done inline.
Answer run_command(const CommandList& commands, std::string_view name, const Json& args, CallContext& context);

// The same for the arguments' JSON text, as a page sends it.
Answer run_command_text(const CommandList& commands, std::string_view name, std::string_view args_text,
                        CallContext& context);

// The answer envelope that travels back to the page: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string answer_envelope(const Answer& answer);

}  // namespace penwick
