#pragma once

#include <any>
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

// What a command is: the types each area builds its own command list from. The bridge that finds
// and decodes calls (bridge/command_call.h) knows no area; the program's wiring lists them all.
namespace penwick {

// What a call may reach besides its arguments: the host, and which page made the call. Services
// an area needs (the pending file, the draft store) are given to it when its list is built.
struct CallContext {
  Host& host;
  std::string caller;  // the label of the window whose page made the call
};

enum class ArgKind {
  string,           // a JSON string
  path,             // a JSON string naming an absolute path: nothing is resolved against a working folder
  optional_string,  // a JSON string, null, or the member left out
  optional_path,    // an absolute path as for `path`, null, or the member left out
  byte_list,        // a JSON array of integers 0 to 255
  record,           // any JSON value, read by the argument's own reader; the member is required
};

// Reads a record argument from its JSON value; the error text follows the argument prefix.
using RecordReader = std::function<Result<std::any>(const Json& value)>;

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  // A large string or byte list may travel beside the call's JSON as raw bytes; the page's bridge
  // script is told which arguments may (at most one per command).
  bool as_bytes = false;
  RecordReader read = {};  // for ArgKind::record
};

// A record argument read by `read` into a T.
template <class T>
ArgSpec record_arg(std::string_view key, Result<T> (*read)(const Json&)) {
  return {key, ArgKind::record, false, [read](const Json& value) -> Result<std::any> {
            Result<T> record = read(value);
            if (!record) return fail(record.error());
            return std::any(std::move(*record));
          }};
}

using ArgValue = std::variant<std::string, std::optional<std::string>, std::vector<std::uint8_t>, std::any>;

// Decoded arguments, in the order of the command's signature.
class Args {
 public:
  explicit Args(std::vector<ArgValue> values) : m_values(std::move(values)) {}
  std::string& string(std::size_t i) { return std::get<std::string>(m_values.at(i)); }
  std::optional<std::string>& optional_string(std::size_t i) {
    return std::get<std::optional<std::string>>(m_values.at(i));
  }
  std::vector<std::uint8_t>& bytes(std::size_t i) { return std::get<std::vector<std::uint8_t>>(m_values.at(i)); }
  template <class T>
  T& record(std::size_t i) {
    return std::any_cast<T&>(std::get<std::any>(m_values.at(i)));
  }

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
inline Answer null_or_error(const Status& status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

// Where a command runs. A `ui` command may reach the host and the settings: it runs on the UI
// thread, one at a time in arrival order, and waits while long-running work runs. A `files`
// command reaches neither: it works on what it is given (files, texts) and on services that guard
// themselves (the draft store); it runs on one worker thread, in arrival order among its lane,
// and goes on while long-running work runs.
enum class Lane { ui, files };

struct CommandDef {
  std::string_view name;
  std::vector<ArgSpec> args;
  std::function<Outcome(Args&, CallContext&)> run;
  Lane lane = Lane::ui;
};

}  // namespace penwick
