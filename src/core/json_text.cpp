/*
 * Parses JSON text into a Json or a short error message. A bracket scan first refuses texts nested
 * past kMaxJsonDepth. The reader then parses, and any reader exception becomes its message with
 * the tag and the input echo cut off and the length capped.
 */
#include "core/json_text.h"

namespace penwick {
namespace {

// The reader's own message without its exception tag, and without the "last read" echo, which
// can hold a whole large string of the input.
std::string reader_message(const std::exception& error) {
  std::string_view message = error.what();
  if (message.starts_with("[json.exception.")) {
    const std::size_t close = message.find("] ");
    // Drops everything up to and including the first "] ", leaving only the reader's own words.
    if (close != std::string_view::npos) message.remove_prefix(close + 2);
  }
  if (const std::size_t echo = message.find("; last read:"); echo != std::string_view::npos)
    message = message.substr(0, echo);
  constexpr std::size_t kLongest = 200;
  std::string text(message.substr(0, kLongest));
  if (message.size() > kLongest) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    text += "\u2026";
  }
  return text;
}

}  // namespace

bool json_nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // "[[1]]" with a limit of 1 reaches depth 2 and returns true; brackets inside strings are
        // never counted.
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

Result<Json> parse_json_text(std::string_view text, const Json::parser_callback_t& callback) {
  if (json_nests_deeper_than(text, kMaxJsonDepth))
    return fail("arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    return Json::parse(text.begin(), text.end(), callback);
  } catch (const Json::exception& error) {
    return fail(reader_message(error));
  }
}

}  // namespace penwick
