/*
 * Builds the short phrases that name an unexpected JSON value by its kind and, for scalars, by its
 * text. It then wraps them in "invalid type" or "invalid value" messages that name what was
 * expected.
 */
#include "core/json_mismatch.h"

#include <sstream>

namespace penwick {

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      std::ostringstream text;
      // Default stream formatting writes 5.0 as "5", so ".0" is added to keep it reading as a
      // float. Text such as "1e+20", "inf" or "nan" stays as written.
      text << value.get<double>();
      std::string number = text.str();
      if (number.find_first_of(".eE") == std::string::npos && number.find("inf") == std::string::npos &&
          number.find("nan") == std::string::npos)
        number += ".0";
      return "floating point `" + number + "`";
    }
    case Json::value_t::string:
      // Dumping through Json adds the quotes and escapes, so a value holding a quote or a newline
      // shows escaped.
      return "string " + Json(value.get<std::string>()).dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Binary and discarded values land here.
    default:
      return "unknown value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

}  // namespace penwick
