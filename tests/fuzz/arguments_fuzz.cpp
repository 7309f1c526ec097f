// The argument decoder on any text a page could send: every command's arguments are decoded or
// refused with a text, never a crash, and JSON that is accepted reads back the same once written.
// The input is a command name, a line break, then the arguments' text. No command is run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/program_commands.h"
#include "core/json_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const std::string_view name = line == std::string_view::npos ? std::string_view("write_file") : input.substr(0, line);
  const std::string_view args = line == std::string_view::npos ? input : input.substr(line + 1);

  static penwick::PendingFile pending;
  static penwick::DraftStore drafts;
  static penwick::OwnFiles own_files;
  static penwick::OwnFiles remote_grants;
  static const penwick::CommandList commands = penwick::program_commands({pending, drafts, own_files, remote_grants});
  const penwick::Result<penwick::PreparedCall> call = penwick::prepare_call(commands, name, args);
  FUZZ_CHECK(call.ok() || !call.error().empty(), "a refusal without a reason");

  const penwick::Result<penwick::Json> parsed = penwick::parse_json_text(args);
  if (parsed) {
    const penwick::Result<penwick::Json> again = penwick::parse_json_text(parsed->dump());
    FUZZ_CHECK(again.ok() && *again == *parsed, "accepted JSON read back differently once written");
  }
  return 0;
}
