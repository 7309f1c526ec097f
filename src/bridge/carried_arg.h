#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_index.h"

namespace penwick {

// One argument that travelled beside the JSON text as raw bytes: a string argument's UTF-8 text,
// or a byte list's bytes. It stands in for the member of that key, in the signature's order.
struct CarriedArg {
  std::string key;
  std::string bytes;
};

// As prepare_call from the JSON text, with the carried argument.
Result<PreparedCall> prepare_call(std::string_view name, std::string_view args_text, CarriedArg carried,
                                  const std::vector<CommandDef>& index = command_index());

}  // namespace penwick
