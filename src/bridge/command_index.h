#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/host.h"
#include "core/json.h"
#include "core/result.h"
#include "drafts/draft.h"
#include "files/pending_file.h"
#include "settings/settings.h"

namespace penwick {

class OwnFiles;

// What a command may reach besides its arguments.
struct AppContext {
  Host& host;
  PendingFile& pending;
  DraftStore* drafts = nullptr;  // the shell's unsaved documents; none where nothing keeps them
  std::string caller;            // the label of the window whose page made the call
  // Replaces every scan scope's time limit; only tests set it, to see a scan stop early.
  std::optional<std::chrono::milliseconds> scan_time_limit = std::nullopt;
  // The documents whose own files the pages may show; none where no page shows any.
  OwnFiles* own_files = nullptr;
};

enum class ArgKind { string, optional_string, byte_list, settings_record, optional_draft };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

using ArgValue =
    std::variant<std::string, std::optional<std::string>, std::vector<std::uint8_t>, Settings, std::optional<Draft>>;

// Decoded arguments, in the order of the command's signature.
class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : m_values(std::move(values)) {}
  std::string& string(std::size_t i) { return std::get<std::string>(m_values.at(i)); }
  std::optional<std::string>& optional_string(std::size_t i) {
    return std::get<std::optional<std::string>>(m_values.at(i));
  }
  std::vector<std::uint8_t>& bytes(std::size_t i) { return std::get<std::vector<std::uint8_t>>(m_values.at(i)); }
  Settings& settings(std::size_t i) { return std::get<Settings>(m_values.at(i)); }
  std::optional<Draft>& optional_draft(std::size_t i) { return std::get<std::optional<Draft>>(m_values.at(i)); }

 private:
  std::vector<ArgValue> m_values;
};

// A command's answer: one JSON value, or an error text.
using Answer = Result<Json>;

// A command that must not hold the UI thread: `work` runs elsewhere, then `finish` runs on the
// UI thread and gives the answer. Later calls wait until it has finished.
struct LongRunning {
  std::function<void()> work;
  std::function<Answer()> finish;
  // When set, called on the UI thread a few times a second while `work` runs, to report progress.
  std::function<void()> progress = {};
};

using Outcome = std::variant<Answer, LongRunning>;

// The answer of a command that gives nothing back: null, or the failure's text.
Answer null_or_error(const Status& status);

// Where a command runs. Most commands reach the settings, the windows or the menu, so they run on
// the UI thread in the order the calls arrive. A `files` command touches nothing but the file it
// is given and never the host: it runs off the UI thread and need not wait for a scan.
enum class Lane { ui, files };

struct CommandDef {
  std::string_view name;
  std::vector<ArgSpec> args;
  std::function<Outcome(Args&, AppContext&)> run;
  Lane lane = Lane::ui;
};

// Every command the pages may invoke.
const std::vector<CommandDef>& command_index();

// The command of that exact name, or null.
const CommandDef* find_command(std::string_view name, const std::vector<CommandDef>& index = command_index());

// A call whose arguments are decoded, ready to run.
struct PreparedCall {
  const CommandDef* command;
  Args args;
};

// Finds the command and decodes its arguments from the JSON text that the page sent. Unknown
// names, text that is not JSON (or nests too deeply) and bad arguments are answered with the
// bridge's own error texts before any work starts. Safe on any thread.
Result<PreparedCall> prepare_call(std::string_view name, std::string_view args_text,
                                  const std::vector<CommandDef>& index = command_index());

// As above, from arguments already parsed; a large argument is moved out of `args`.
Result<PreparedCall> prepare_call(std::string_view name, Json&& args,
                                  const std::vector<CommandDef>& index = command_index());

// Starts a prepared call: the answer, or the long-running work.
Outcome run_prepared(PreparedCall& call, AppContext& context);

// The outcome's answer, with any long-running work done on the calling thread.
Answer finish_inline(Outcome outcome);

// Finds the command, decodes its arguments and starts it.
Outcome start_command(std::string_view name, const Json& args, AppContext& context);

// As start_command, with any long-running work done inline (for tests and benchmarks).
Answer run_command(std::string_view name, const Json& args, AppContext& context);

// The same for the arguments' JSON text, as a page sends it.
Answer run_command_text(std::string_view name, std::string_view args_text, AppContext& context);

// The answer envelope that travels back to the page: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string answer_envelope(const Answer& answer);

}  // namespace penwick
