#include "skills/simple_frontmatter.h"

#include <algorithm>

namespace penwick {
namespace {

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Characters YAML gives a meaning somewhere in a value, and bytes it may refuse: a line holding
// one is left to the YAML reader.
bool needs_the_yaml_reader(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (line[i] == '\\' || line[i] == '[' || line[i] == ']' || line[i] == '{' || line[i] == '}') return true;
    // C1 controls and the byte order mark.
    if (byte == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0) return true;
    if (line.substr(i, 3) == "\xEF\xBB\xBF") return true;
  }
  return false;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A quoted value that ends on its line with nothing after it but spaces; its text, or nothing.
std::optional<std::string> quoted_text(std::string_view value) {
  const char quote = value.front();
  std::string text;
  std::size_t i = 1;
  for (; i < value.size(); ++i) {
    if (value[i] != quote) {
      text += value[i];
    } else if (quote == '\'' && i + 1 < value.size() && value[i + 1] == '\'') {
      text += '\'';
      ++i;
    } else {
      break;
    }
  }
  if (i >= value.size() || !trim_end(value.substr(i + 1)).empty()) return std::nullopt;
  return text;
}

// A bare value that YAML reads as the words written: it starts with no indicator and holds no
// ": ", " #" or final ":".
bool is_plain_text(std::string_view value) {
  if (std::string_view("-?:,#&*!|>'\"%@`").find(value.front()) != std::string_view::npos) return false;
  if (value.find(": ") != std::string_view::npos || value.find(" #") != std::string_view::npos) return false;
  return value.back() != ':';
}

bool is_null_word(std::string_view word) { return word == "~" || word == "null" || word == "Null" || word == "NULL"; }

}  // namespace

std::optional<std::vector<FrontmatterEntry>> read_simple_block(std::string_view text,
                                                               const std::vector<TextLine>& lines) {
  std::vector<FrontmatterEntry> entries;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const TextLine& text_line = lines[index];
    const std::string_view line = text.substr(text_line.start, text_line.length);
    if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == '#') continue;
    if (needs_the_yaml_reader(line)) return std::nullopt;
    std::size_t colon = 0;
    while (colon < line.size() && is_key_char(line[colon])) ++colon;
    const std::string_view key = line.substr(0, colon);
    // "-" and "." may begin a list item or a document's end marker: such keys are the YAML reader's.
    if (key.empty() || key.front() == '-' || key.front() == '.' || colon == line.size() || line[colon] != ':' ||
        is_null_word(key)) {
      return std::nullopt;
    }
    if (colon + 1 < line.size() && line[colon + 1] != ' ') return std::nullopt;
    const int number = static_cast<int>(index) + 2;

    FrontmatterEntry entry;
    entry.key = std::string(key);
    entry.place = {number, 1};
    std::size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    const std::string_view value = trim_end(line.substr(start));
    if (value.empty()) {
      entry.value_place = place_of(text, text_line, number, text_line.start + colon + 1);
      entries.push_back(std::move(entry));
      continue;
    }
    entry.value_place = place_of(text, text_line, number, text_line.start + start);
    if (value.front() == '\'' || value.front() == '"') {
      std::optional<std::string> quoted = quoted_text(value);
      if (!quoted) return std::nullopt;
      entry.value.kind = FrontmatterValue::Kind::scalar;
      entry.value.text = std::move(*quoted);
    } else if (is_null_word(value)) {
      entry.value_place = place_of(text, text_line, number, text_line.start + colon + 1);
    } else if (is_plain_text(value)) {
      entry.value.kind = FrontmatterValue::Kind::scalar;
      entry.value.text = std::string(value);
      entry.value.plain = true;
    } else {
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace penwick
