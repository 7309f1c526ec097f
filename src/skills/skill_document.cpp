#include "skills/skill_document.h"

#include "skills/simple_frontmatter.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdint>

namespace penwick {

const char* const kNotReadMessage = "too many keys to read one by one";
const char* const kTooLargeMessage = "too large to read as YAML";

namespace {

// A YAML text read whole, or the reader's error with its place counted within that text.
struct Parsed {
  YAML::Node root;
  std::optional<FrontmatterError> error;
};

Parsed parse(std::string_view yaml) {
  Parsed parsed;
  try {
    parsed.root = YAML::Load(std::string(yaml));
  } catch (const YAML::DeepRecursion& error) {
    parsed.error = FrontmatterError{error.msg, {error.mark.line, error.mark.column}, true};
  } catch (const YAML::Exception& error) {
    parsed.error = FrontmatterError{error.msg, {error.mark.line, error.mark.column}, false};
  }
  return parsed;
}

// Only the top level and a sequence's own items are read, so that aliases repeated into a huge
// tree cost nothing.
FrontmatterValue value_of(const YAML::Node& node) {
  FrontmatterValue value;
  if (node.IsScalar()) {
    value.kind = FrontmatterValue::Kind::scalar;
    value.text = node.Scalar();
    value.plain = node.Tag() == "?";
  } else if (node.IsSequence()) {
    value.kind = FrontmatterValue::Kind::sequence;
    for (const YAML::Node& item : node) {
      if (item.IsScalar()) {
        value.items.push_back(item.Scalar());
      } else {
        value.items_are_text = false;
      }
    }
  } else if (node.IsMap()) {
    value.kind = FrontmatterValue::Kind::mapping;
  }
  return value;
}

bool is_blank_or_comment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

// A line that begins a key at the top level: not indented, not a comment, not a sequence entry
// nor the end of a flow collection that a key above began.
bool starts_top_level(std::string_view line) {
  if (line.empty()) return false;
  const char c = line[0];
  if (c == ' ' || c == '\t' || c == '#' || c == ']' || c == '}' || c == ',') return false;
  if (c == '-' && (line.size() == 1 || line[1] == ' ' || line[1] == '\t')) return false;
  return true;
}

// What a tolerant reader takes a value to be that YAML refuses: the rest of the line, trimmed, with
// a trailing comment and one pair of enclosing quotes removed.
std::string tolerant_text(std::string_view rest) {
  const auto trim = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
  };
  rest = trim(rest);
  const bool quoted = !rest.empty() && (rest.front() == '"' || rest.front() == '\'');
  if (!quoted) {
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == '#' && (rest[i - 1] == ' ' || rest[i - 1] == '\t')) {
        rest = trim(rest.substr(0, i));
        break;
      }
    }
  } else if (rest.size() >= 2 && rest.back() == rest.front()) {
    rest = rest.substr(1, rest.size() - 2);
  }
  return std::string(rest);
}

// Each key of a broken block is read on its own, which costs a YAML reader's start each time; past
// this many, keys are only taken line by line.
constexpr std::size_t kMostPartsRead = 1000;

// Real frontmatter is a few kilobytes; the YAML reader takes seconds for a megabyte of keys or
// brackets, so a larger block is taken line by line.
constexpr std::size_t kMostYamlBlockBytes = 256 * 1024;

class Reader {
 public:
  Reader(std::string_view text, SkillDocument& document, bool by_yaml_alone)
      : m_text(text), m_document(document), m_by_yaml_alone(by_yaml_alone) {}

  void read() {
    std::size_t offset = 0;
    if (m_text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      m_document.bom = true;
      offset = kByteOrderMark.size();
    }
    const std::optional<FrontmatterBlock> block = find_frontmatter_block(m_text.substr(offset), &m_document.opened);
    if (!block) return;
    m_document.closed = true;
    m_document.block = {block->start + offset, block->end + offset, block->body + offset, block->closing_line};
    m_document.body_line = block->closing_line + 1;
    for (std::size_t start = m_document.block.start; start < m_document.block.end;) {
      const TextLine line = line_at(m_text, start);
      m_document.block_lines.push_back(line);
      start = line.next();
    }
    read_block();
  }

 private:
  std::string_view line_text(std::size_t index) const {
    const TextLine& line = m_document.block_lines[index];
    return m_text.substr(line.start, line.length);
  }

  // The block's line at an offset into the text, by its index among the block's lines.
  std::size_t line_index_at(std::size_t offset) const {
    const auto& lines = m_document.block_lines;
    const auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                        [](std::size_t value, const TextLine& line) { return value < line.start; });
    return after == lines.begin() ? 0 : static_cast<std::size_t>(after - lines.begin()) - 1;
  }

  TextPlace place_at(std::size_t base, int yaml_pos) const {
    const std::size_t offset = base + static_cast<std::size_t>(std::max(yaml_pos, 0));
    const std::size_t index = line_index_at(offset);
    return place_of(m_text, m_document.block_lines[index], static_cast<int>(index) + 2, offset);
  }

  void read_block() {
    const std::size_t start = m_document.block.start;
    if (m_document.block.end - start > kMostYamlBlockBytes) {
      read_tolerantly({kTooLargeMessage, {0, 0}, false}, 0);
      finish_spans();
      return;
    }
    if (!m_by_yaml_alone) {
      if (std::optional<std::vector<FrontmatterEntry>> simple = read_simple_block(m_text, m_document.block_lines)) {
        m_document.entries = std::move(*simple);
        finish_spans();
        return;
      }
    }
    const Parsed whole = parse(m_text.substr(start, m_document.block.end - start));
    if (!whole.error) {
      if (whole.root.IsMap()) {
        add_entries(whole.root, start);
      } else if (!whole.root.IsNull()) {
        m_document.mapping = false;
      }
      finish_spans();
      return;
    }
    // A block nested too deeply costs the reader much time to refuse; it is not read again in parts.
    read_tolerantly(*whole.error, whole.error->too_deep ? 0 : kMostPartsRead);
    finish_spans();
  }

  void add_entries(const YAML::Node& map, std::size_t base) {
    for (const auto& member : map) {
      FrontmatterEntry entry;
      entry.key = member.first.IsScalar() ? member.first.Scalar() : std::string();
      entry.place = place_at(base, member.first.Mark().pos);
      entry.value = value_of(member.second);
      if (member.second.IsNull()) {
        entry.value_place = after_colon(entry.place);
      } else {
        entry.value_place = place_at(base, member.second.Mark().pos);
      }
      m_document.entries.push_back(std::move(entry));
    }
  }

  // An empty value's place: just after the colon that follows the key on its line.
  TextPlace after_colon(TextPlace key) const {
    const std::size_t index = static_cast<std::size_t>(key.line - 2);
    const std::string_view line = line_text(index);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return key;
    return place_of(m_text, m_document.block_lines[index], key.line, m_document.block_lines[index].start + colon + 1);
  }

  // Each top-level key is read on its own with the lines that follow it, so that one broken value
  // costs only its own key.
  // Reads at most `most_parts` keys as YAML on their own; the rest line by line.
  void read_tolerantly(const FrontmatterError& whole, std::size_t most_parts) {
    const std::size_t count = m_document.block_lines.size();
    if (most_parts == 0) push_error(whole);
    std::size_t first = 0;
    std::size_t parts = 0;
    while (first < count) {
      std::size_t next = first + 1;
      while (next < count && !starts_top_level(line_text(next))) ++next;
      if (parts == most_parts && most_parts > 0) {
        m_document.errors.push_back({kNotReadMessage, shifted({0, 0}, first, next), false});
      }
      if (parts++ < most_parts) {
        read_part(first, next);
      } else {
        add_unreadable(first, next);
      }
      first = next;
    }
    // Every part is valid alone but not together: the block's own error is the one to show.
    if (m_document.errors.empty()) push_error(whole);
  }

  void push_error(FrontmatterError error) {
    error.place = shifted(error.place, 0);
    m_document.errors.push_back(std::move(error));
  }

  // A place that the YAML reader counted from 0 within a part that starts at block line `first` and
  // ends before `next` (an error found at the part's end is on its last line).
  TextPlace shifted(TextPlace yaml_place, std::size_t first, std::size_t next = SIZE_MAX) const {
    const std::size_t count = std::min(m_document.block_lines.size(), next);
    if (count == 0) return {2, 1};
    const std::size_t index = std::min(first + static_cast<std::size_t>(std::max(yaml_place.line, 0)), count - 1);
    const TextLine& line = m_document.block_lines[index];
    const std::size_t column = static_cast<std::size_t>(std::max(yaml_place.column, 0));
    return place_of(m_text, line, static_cast<int>(index) + 2, line.start + std::min(column, line.length));
  }

  void read_part(std::size_t first, std::size_t next) {
    const auto& lines = m_document.block_lines;
    const std::size_t start = lines[first].start;
    const Parsed part = parse(m_text.substr(start, lines[next - 1].next() - start));
    if (!part.error) {
      if (part.root.IsMap()) {
        add_entries(part.root, start);
      } else if (!part.root.IsNull()) {
        m_document.errors.push_back({"not a key with a value", shifted({0, 0}, first, next), false});
      }
      return;
    }
    FrontmatterError error = *part.error;
    error.place = shifted(part.error->place, first, next);
    m_document.errors.push_back(std::move(error));
    add_unreadable(first, next);
  }

  // The key of a line that YAML refuses, with the rest of its line as the value.
  void add_unreadable(std::size_t first, std::size_t next) {
    const std::string_view line = line_text(first);
    if (!starts_top_level(line)) return;
    std::size_t colon = 0;
    while (true) {
      colon = line.find(':', colon);
      if (colon == std::string_view::npos) return;
      if (colon + 1 == line.size() || line[colon + 1] == ' ' || line[colon + 1] == '\t') break;
      ++colon;
    }
    FrontmatterEntry entry;
    std::string_view key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    entry.key = std::string(key);
    entry.place = {static_cast<int>(first) + 2, 1};
    const TextLine& text_line = m_document.block_lines[first];
    std::size_t value_start = colon + 1;
    while (value_start < line.size() && (line[value_start] == ' ' || line[value_start] == '\t')) ++value_start;
    entry.value_place = place_of(m_text, text_line, entry.place.line, text_line.start + value_start);
    entry.value.kind = FrontmatterValue::Kind::scalar;
    std::string value = tolerant_text(line.substr(colon + 1));
    for (std::size_t i = first + 1; i < next; ++i) {
      const std::string_view more = line_text(i);
      if (is_blank_or_comment(more)) continue;
      const std::string joined = tolerant_text(more);
      if (value.empty() || value == "|" || value == ">" || value == "|-" || value == ">-") {
        value = joined;
      } else {
        value += ' ' + joined;
      }
    }
    entry.value.text = std::move(value);
    entry.readable = false;
    m_document.entries.push_back(std::move(entry));
  }

  // Each entry reaches to the line before the next top-level key, short of trailing blank and
  // comment lines. Entries that share a line (a flow mapping) share their end, worked out once.
  void finish_spans() {
    auto& entries = m_document.entries;
    int following = static_cast<int>(m_document.block_lines.size()) + 2;
    int trimmed_for = 0;
    int trimmed = 0;
    for (std::size_t i = entries.size(); i-- > 0;) {
      const int line = entries[i].place.line;
      if (i + 1 < entries.size() && entries[i + 1].place.line > line) following = entries[i + 1].place.line;
      if (trimmed_for != following) {
        trimmed_for = following;
        trimmed = following - 1;
        while (trimmed > line && is_blank_or_comment(line_text(static_cast<std::size_t>(trimmed - 2)))) --trimmed;
      }
      entries[i].last_line = std::max(trimmed, line);
    }
  }

  std::string_view m_text;
  SkillDocument& m_document;
  bool m_by_yaml_alone;
};

}  // namespace

std::size_t char_count(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TextPlace place_of(std::string_view text, const TextLine& line, int number, std::size_t offset) {
  const std::size_t end = std::clamp(offset, line.start, line.end());
  return {number, static_cast<int>(char_count(text.substr(line.start, end - line.start))) + 1};
}

const FrontmatterEntry* SkillDocument::find(std::string_view key) const {
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->key == key) return &*it;
  }
  return nullptr;
}

std::string SkillDocument::text_of(std::string_view key) const {
  const FrontmatterEntry* entry = find(key);
  if (entry == nullptr || entry->value.kind != FrontmatterValue::Kind::scalar) return {};
  return entry->value.text;
}

namespace {

Json value_json(const FrontmatterValue& value) {
  Json out = Json::object();
  switch (value.kind) {
    case FrontmatterValue::Kind::null:
      out["kind"] = "null";
      break;
    case FrontmatterValue::Kind::scalar:
      out["kind"] = "scalar";
      out["text"] = value.text;
      out["plain"] = value.plain;
      break;
    case FrontmatterValue::Kind::sequence:
      out["kind"] = "sequence";
      out["items"] = value.items;
      out["items_are_text"] = value.items_are_text;
      break;
    case FrontmatterValue::Kind::mapping:
      out["kind"] = "mapping";
      break;
  }
  return out;
}

}  // namespace

Json to_json(const SkillDocument& document) {
  Json errors = Json::array();
  for (const FrontmatterError& error : document.errors) {
    errors.push_back(Json{{"message", error.message}, {"line", error.place.line}, {"column", error.place.column}});
  }
  Json entries = Json::array();
  for (const FrontmatterEntry& entry : document.entries) {
    Json item = Json::object();
    item["key"] = entry.key;
    item["line"] = entry.place.line;
    item["column"] = entry.place.column;
    item["value_line"] = entry.value_place.line;
    item["value_column"] = entry.value_place.column;
    item["last_line"] = entry.last_line;
    item["readable"] = entry.readable;
    item["value"] = value_json(entry.value);
    entries.push_back(std::move(item));
  }
  Json out = Json::object();
  out["bom"] = document.bom;
  out["opened"] = document.opened;
  out["closed"] = document.closed;
  out["block_lines"] = document.block_lines.size();
  out["closing_line"] = document.closed ? Json(document.block.closing_line) : Json();
  out["body_line"] = document.body_line;
  out["valid_yaml"] = document.valid_yaml();
  out["mapping"] = document.mapping;
  out["errors"] = std::move(errors);
  out["entries"] = std::move(entries);
  out["name"] = document.text_of("name");
  out["description"] = document.text_of("description");
  return out;
}

SkillDocument read_skill_document(std::string_view text) {
  SkillDocument document;
  Reader(text, document, false).read();
  return document;
}

SkillDocument read_skill_document_by_yaml(std::string_view text) {
  SkillDocument document;
  Reader(text, document, true).read();
  return document;
}

}  // namespace penwick
