#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace penwick {

// Deeper than any settings file or call of the program; deep enough values would exhaust the stack
// of the recursive code that copies, compares and writes JSON values.
inline constexpr int kMaxJsonDepth = 64;

// Whether arrays and objects in the text nest deeper than `limit`. A linear scan that knows only
// strings and brackets, so it holds for every text the JSON reader accepts.
bool json_nests_deeper_than(std::string_view text, int limit);

// Parses one JSON value (whitespace around it allowed). A text nested deeper than kMaxJsonDepth
// is refused before it is read; otherwise the error says what is wrong and where, in a few words.
Result<Json> parse_json_text(std::string_view text, const Json::parser_callback_t& callback = nullptr);

}  // namespace penwick
