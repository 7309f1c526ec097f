#pragma once

#include <string>
#include <string_view>

#include "core/json.h"

namespace penwick {

// How a JSON reader names a value it did not expect: "integer `5`", "string \"x\"", "null", ...
std::string describe_unexpected(const Json& value);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(const Json& found, std::string_view expected);

// "invalid value: <found>, expected <expected>"
std::string invalid_value(const Json& found, std::string_view expected);

}  // namespace penwick
