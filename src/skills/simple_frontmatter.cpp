#include "skills/simple_frontmatter.h"

#include <algorithm>
#include <string>

namespace penwick {
namespace {

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Bytes YAML may refuse or read apart, which only the YAML reader judges: controls (a tab too), C1
// controls and the byte order mark.
bool is_control_at(std::string_view line, std::size_t i) {
  const auto byte = static_cast<unsigned char>(line[i]);
  if (byte < 0x20 || byte == 0x7F) return true;
  if (byte == 0xC2) return i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0;
  return byte == 0xEF && line.substr(i, 3) == "\xEF\xBB\xBF";
}

bool holds_control(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (is_control_at(line, i)) return true;
  }
  return false;
}

// Characters YAML gives a meaning somewhere in a value, and bytes it may refuse: a line holding
// one is left to the YAML reader.
bool needs_the_yaml_reader(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' || c == '[' || c == ']' || c == '{' || c == '}' || is_control_at(line, i)) return true;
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

// A literal (|) or folded (>) value, with - or + chomping and no indentation indicator, whose
// lines follow the key's line `index`: its text, and the index of its last line.
struct BlockScalar {
  std::string text;
  std::size_t last = 0;
};

// Only the plain forms are read here: leading or space-only lines, lines less indented than the
// first but not at the margin, a folded value's more indented lines, and a kept value ended by a
// comment are the YAML reader's.
std::optional<BlockScalar> block_scalar(std::string_view text, const std::vector<TextLine>& lines, std::size_t index,
                                        std::string_view header) {
  if (header.size() > 2 || (header.size() == 2 && header[1] != '-' && header[1] != '+')) return std::nullopt;
  const bool folded = header[0] == '>';
  const char chomping = header.size() == 2 ? header[1] : ' ';
  // The YAML reader keeps one break fewer than written after a folded value that keeps its breaks.
  if (folded && chomping == '+') return std::nullopt;
  std::vector<std::string_view> content;  // each line without the value's indentation; empty for an empty line
  std::size_t indent = 0;
  std::size_t next = index + 1;
  for (; next < lines.size(); ++next) {
    const std::string_view line = text.substr(lines[next].start, lines[next].length);
    if (line.empty()) {
      if (indent == 0) return std::nullopt;
      content.emplace_back();
      continue;
    }
    if (line.front() != ' ') break;
    const std::size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string_view::npos || holds_control(line)) return std::nullopt;
    if (indent == 0) indent = spaces;
    if (spaces < indent || (folded && spaces > indent)) return std::nullopt;
    content.push_back(line.substr(indent));
  }
  if (indent == 0) return std::nullopt;
  if (chomping == '+' && next < lines.size() && text[lines[next].start] == '#') return std::nullopt;

  std::size_t trailing = 0;
  while (content.back().empty()) {
    content.pop_back();
    ++trailing;
  }
  BlockScalar scalar;
  scalar.last = next - 1;
  std::size_t size = 0;
  for (const std::string_view line : content) size += line.size() + 1;
  scalar.text.reserve(size + trailing + 1);
  for (std::size_t i = 0; i < content.size(); ++i) {
    // Folding joins two lines with a space; each empty line between them stands for one break.
    if (i > 0 && (!folded || content[i].empty())) {
      scalar.text += '\n';
    } else if (i > 0 && !content[i - 1].empty()) {
      scalar.text += ' ';
    }
    scalar.text += content[i];
  }
  if (chomping != '-') scalar.text += '\n';
  if (chomping == '+') scalar.text.append(trailing, '\n');
  return scalar;
}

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
    } else if (value.front() == '|' || value.front() == '>') {
      std::optional<BlockScalar> scalar = block_scalar(text, lines, index, value);
      if (!scalar) return std::nullopt;
      entry.value.kind = FrontmatterValue::Kind::scalar;
      entry.value.text = std::move(scalar->text);
      index = scalar->last;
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
