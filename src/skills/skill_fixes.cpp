/*
 * Builds line-based fixes for a skill file's frontmatter and applies them as line edits that keep
 * every untouched byte, including each line's own break. Each fix builder reads the entry's lines
 * from the block lines of an already parsed SkillDocument and composes replacement lines. It then
 * runs apply_line_edits on the text and reads the result again with read_skill_document. A fix is
 * returned only when that reread shows the intended value and the other top-level keys unchanged.
 * yaml-cpp reading and emitting is wrapped so that a failure gives an undefined node or empty text
 * instead of an exception.
 */
#include "skills/skill_fixes.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace penwick {
namespace {

// Splits the text with line_at; a text ending in a break yields no empty last line, and an empty
// text yields no lines.
std::vector<TextLine> all_lines(std::string_view text) {
  std::vector<TextLine> lines;
  for (std::size_t start = 0; start < text.size();) {
    const TextLine line = line_at(text, start);
    lines.push_back(line);
    start = line.next();
  }
  return lines;
}

// The bytes of the line's break, which begin where its content ends; empty for a last line that
// has none.
std::string_view break_of(std::string_view text, const TextLine& line) {
  return text.substr(line.end(), line.break_length);
}

// Only spaces and tabs are trimmed; an all-blank string gives an empty view.
std::string_view trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A block line's text by its line number in the file.
std::string_view file_line(std::string_view text, const SkillDocument& document, int number) {
  const TextLine& line = document.block_lines.at(static_cast<std::size_t>(number - 2));
  return text.substr(line.start, line.length);
}

// The colon that ends the key at the start of a line: the first one followed by a space, a tab or
// the end of the line.
std::size_t key_colon(std::string_view line) {
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
    if (colon + 1 == line.size() || line[colon + 1] == ' ' || line[colon + 1] == '\t') return colon;
  }
  return std::string_view::npos;
}

// Where a comment begins after a value that starts at `from`: the white space before the first "#"
// that follows white space outside quotes; the end of the line when there is none.
std::size_t comment_start(std::string_view line, std::size_t from) {
  std::size_t i = line.find_first_not_of(" \t", from);
  if (i == std::string_view::npos) return line.size();
  // A quoted value is skipped first, so a "#" inside it is not taken for a comment; a backslash
  // escapes the next character only in double quotes, and a doubled quote stays inside a
  // single-quoted value.
  if (line[i] == '"' || line[i] == '\'') {
    const char quote = line[i];
    for (++i; i < line.size(); ++i) {
      if (quote == '"' && line[i] == '\\') {
        ++i;
      } else if (line[i] == quote) {
        if (quote == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
  }
  // An unclosed quote leaves i at the line's end, so no comment is found.
  for (; i < line.size(); ++i) {
    // "i > from" keeps a "#" at the very start of the value from counting. For "k: v # c" with
    // from 2, the "#" at 5 is found and the space at 4 is returned, so the caller keeps " # c"
    // with the comment.
    if (line[i] == '#' && i > from && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
      std::size_t start = i;
      while (start > from && (line[start - 1] == ' ' || line[start - 1] == '\t')) --start;
      return start;
    }
  }
  return line.size();
}

// Control bytes other than tab become \xHH escapes, which a double-quoted YAML scalar reads back;
// a newline becomes "\x0A".
std::string double_quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 && c != '\t') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Plain scalars that some YAML reader takes for something other than text: null, booleans of YAML
// 1.2 and 1.1, and anything made of number characters only.
bool reads_as_non_text(std::string_view value) {
  static constexpr std::array<std::string_view, 10> kWords = {"null", "~", "true", "false", "yes",
                                                              "no",   "on", "off",  "y",    "n"};
  // Letters are lowered by ASCII only, so "TRUE" and "Yes" match the word list too.
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (std::find(kWords.begin(), kWords.end(), lower) != kWords.end()) return true;
  if (lower == ".inf" || lower == "-.inf" || lower == "+.inf" || lower == ".nan") return true;
  // The allowed set covers digits, signs, dots, colons and the letters of hex, octal, binary and
  // exponent forms, so "0x1F", "1e3" and "12:30" count as numbers; a value with no digit at all,
  // such as "face", does not.
  const bool numeric = std::all_of(lower.begin(), lower.end(), [](char c) {
    return (c >= '0' && c <= '9') || std::string_view("+-._:eoxbabcdef").find(c) != std::string_view::npos;
  });
  return numeric && lower.find_first_of("0123456789") != std::string::npos;
}

// A parse error gives an undefined node, which the callers' IsMap checks then reject.
YAML::Node load_or_null(std::string_view yaml) {
  try {
    return YAML::Load(std::string(yaml));
  } catch (const YAML::Exception&) {
    return YAML::Node(YAML::NodeType::Undefined);
  }
}

// Emits a node as YAML text, so two values can be compared by their dumps; an emit error gives
// empty text.
std::string dumped(const YAML::Node& node) {
  try {
    YAML::Emitter out;
    out << node;
    return out.c_str();
  } catch (const YAML::Exception&) {
    return {};
  }
}

// The document's top-level keys in order, but for those named.
std::vector<std::string> keys_of(const SkillDocument& document, std::initializer_list<std::string_view> without) {
  std::vector<std::string> keys;
  for (const FrontmatterEntry& entry : document.entries) {
    if (std::find(without.begin(), without.end(), entry.key) == without.end()) keys.push_back(entry.key);
  }
  return keys;
}

// The frontmatter block between its start and end offsets, which is what YAML is asked to read.
std::string_view block_text(std::string_view text, const SkillDocument& document) {
  return text.substr(document.block.start, document.block.end - document.block.start);
}

// The lines of an entry, from its key to its last line.
std::string_view entry_text(std::string_view text, const SkillDocument& document, const FrontmatterEntry& entry) {
  // The entry's first and last file lines map to block_lines indexes as in file_line; the slice
  // includes the last line's break.
  const TextLine& first = document.block_lines.at(static_cast<std::size_t>(entry.place.line - 2));
  const TextLine& last = document.block_lines.at(static_cast<std::size_t>(entry.last_line - 2));
  return text.substr(first.start, last.next() - first.start);
}

// True when the entry starts at column 1 and no other entry begins on any of its lines, so its
// lines can be moved or replaced without taking another key along.
bool entry_spans_alone(const SkillDocument& document, const FrontmatterEntry& entry) {
  if (entry.place.column != 1) return false;
  return std::none_of(document.entries.begin(), document.entries.end(), [&](const FrontmatterEntry& other) {
    return &other != &entry && other.place.line >= entry.place.line && other.place.line <= entry.last_line;
  });
}

}  // namespace

Result<std::string> apply_line_edits(std::string_view text, const std::vector<LineEdit>& edits) {
  const std::vector<TextLine> lines = all_lines(text);
  const int count = static_cast<int>(lines.size());
  std::vector<LineEdit> sorted = edits;
  // A stable sort keeps edits on the same line in the given order, so they can be checked and
  // applied in one pass from the top.
  std::stable_sort(sorted.begin(), sorted.end(), [](const LineEdit& a, const LineEdit& b) { return a.line < b.line; });
  // free_from is the first line the next edit may touch. An insert still claims its line, so {3,0}
  // followed by {3,1} is refused, while {3,2} followed by {5,0} passes.
  int free_from = 1;
  for (const LineEdit& edit : sorted) {
    // Only an insert may name count + 1, to append after the last line.
    if (edit.line < free_from || edit.count < 0 || edit.line + edit.count - 1 > count || edit.line > count + 1) {
      return fail("The fix no longer fits the text.");
    }
    free_from = edit.line + std::max(edit.count, 1);
  }

  // New lines with no replaced break to copy take the text's first break, or "\n" when the text
  // has none.
  std::string_view default_break = "\n";
  for (const TextLine& line : lines) {
    if (line.break_length > 0) {
      default_break = break_of(text, line);
      break;
    }
  }
  std::string out;
  std::size_t position = 0;
  for (const LineEdit& edit : sorted) {
    const auto first = static_cast<std::size_t>(edit.line - 1);
    const std::size_t start = edit.line <= count ? lines[first].start : text.size();
    out.append(text.substr(position, start - position));
    // Appending after a last line that has no break needs a break before the new lines, and the
    // last new line then gets none, so the text still ends without one.
    const bool at_end_without_break = edit.line > count && count > 0 && lines.back().break_length == 0;
    if (at_end_without_break && !edit.lines.empty()) out.append(default_break);
    for (std::size_t k = 0; k < edit.lines.size(); ++k) {
      out.append(edit.lines[k]);
      const bool last_new = k + 1 == edit.lines.size();
      std::string_view line_break = default_break;
      if (edit.count > 0) {
        const std::size_t replaced = first + std::min<std::size_t>(k, static_cast<std::size_t>(edit.count) - 1);
        if (last_new) {
          line_break = break_of(text, lines[first + static_cast<std::size_t>(edit.count) - 1]);
        } else if (lines[replaced].break_length > 0) {
          line_break = break_of(text, lines[replaced]);
        }
      } else if (last_new && at_end_without_break) {
        line_break = {};
      }
      out.append(line_break);
    }
    // Copying resumes after the replaced lines, or at the text's end when they ran to it; an
    // insert resumes at its own start, so the line it stands before is copied next.
    const std::size_t after = first + static_cast<std::size_t>(edit.count);
    position = after < lines.size() ? lines[after].start : text.size();
    if (edit.count == 0) position = start;
  }
  out.append(text.substr(position));
  return out;
}

std::string yaml_text_value(std::string_view value) {
  // A bare value must have no outer spaces and no leading YAML indicator. It must hold no ": " or
  // " #" and must not end in ":". It must not read as null, a boolean or a number, and must have
  // no control bytes.
  const bool bare = !value.empty() && trim(value) == value &&
                    std::string_view("-?:,[]{}#&*!|>'\"%@`").find(value.front()) == std::string_view::npos &&
                    value.find(": ") == std::string_view::npos && value.find(" #") == std::string_view::npos &&
                    value.back() != ':' && !reads_as_non_text(value) &&
                    std::none_of(value.begin(), value.end(), [](char c) {
                      const auto byte = static_cast<unsigned char>(c);
                      return byte < 0x20 || byte == 0x7F;
                    });
  if (bare) {
    // The bare form is also read as "v: value" and kept only if it yields the same scalar, so a
    // case the tests above miss falls back to quotes: "pdf-tools" stays bare, "true" becomes
    // "\"true\"".
    const YAML::Node read = load_or_null("v: " + std::string(value) + "\n");
    if (read.IsMap() && read["v"].IsDefined() && read["v"].IsScalar() && read["v"].Scalar() == value)
      return std::string(value);
  }
  return double_quoted(value);
}

std::optional<SkillFix> quote_value_fix(std::string_view text, const SkillDocument& document,
                                        const FrontmatterEntry& entry) {
  // Only an unreadable entry whose key starts at column 1 and whose value sits on the key's own
  // line is quoted.
  if (entry.readable || entry.last_line != entry.place.line || entry.place.column != 1) return std::nullopt;
  const std::string_view line = file_line(text, document, entry.place.line);
  const std::size_t colon = key_colon(line);
  if (colon == std::string_view::npos) return std::nullopt;
  const std::size_t comment = comment_start(line, colon + 1);
  const std::string_view value = trim(line.substr(colon + 1, comment - colon - 1));
  // An empty value, or one starting with a quote, "|", ">", "[" or "{", is not wrapped.
  if (value.empty() || std::string_view("\"'|>[{").find(value.front()) != std::string_view::npos) return std::nullopt;

  // The key and colon stay as written and the comment keeps its leading white space: "desc: a: b #
  // note" becomes "desc: \"a: b\" # note".
  const std::string quoted = std::string(line.substr(0, colon + 1)) + " " + double_quoted(value) +
                             std::string(line.substr(comment));
  SkillFix fix{"quote:" + std::to_string(entry.place.line), "Put the value in quotes", {{entry.place.line, 1, {quoted}}}};
  const Result<std::string> fixed = apply_line_edits(text, fix.edits);
  if (!fixed) return std::nullopt;
  // The whole document is read again; a readable scalar entry with the same key on the same line
  // must hold exactly the unquoted text.
  const SkillDocument after = read_skill_document(*fixed);
  const bool reads_back = std::any_of(after.entries.begin(), after.entries.end(), [&](const FrontmatterEntry& e) {
    return e.place.line == entry.place.line && e.key == entry.key && e.readable &&
           e.value.kind == FrontmatterValue::Kind::scalar && e.value.text == value;
  });
  if (!reads_back) return std::nullopt;
  return fix;
}

std::optional<SkillFix> rename_fix(std::string_view text, const SkillDocument& document, const std::string& name) {
  // An unclosed block, or an empty name, gets no fix.
  if (!document.closed || name.empty()) return std::nullopt;
  const std::string value = yaml_text_value(name);
  SkillFix fix{"rename", "Rename to \u201C" + name + "\u201D", {}};
  const FrontmatterEntry* entry = document.find("name");
  if (entry != nullptr) {
    // A name entry that is indented or shares its lines with another key is not rewritten.
    if (!entry_spans_alone(document, *entry)) return std::nullopt;
    const std::string_view line = file_line(text, document, entry->place.line);
    const std::size_t colon = key_colon(line);
    if (colon == std::string_view::npos) return std::nullopt;
    // A comment after a one-line value stays; a value on further lines goes with them.
    const std::size_t comment = entry->last_line == entry->place.line ? comment_start(line, colon + 1) : line.size();
    std::string renamed = std::string(line.substr(0, colon + 1)) + " " + value + std::string(line.substr(comment));
    // Every line of the entry is replaced by the one new line.
    fix.edits.push_back({entry->place.line, entry->last_line - entry->place.line + 1, {std::move(renamed)}});
  } else {
    fix.label = "Add name: " + name;
    fix.edits.push_back({2, 0, {"name: " + value}});
  }
  const Result<std::string> fixed = apply_line_edits(text, fix.edits);
  if (!fixed) return std::nullopt;
  const SkillDocument after = read_skill_document(*fixed);
  const FrontmatterEntry* renamed = after.find("name");
  // Kept only when the reread name is readable and exactly the name asked for, and the other
  // top-level keys keep their order.
  if (renamed == nullptr || !renamed->readable || after.text_of("name") != name) return std::nullopt;
  if (keys_of(after, {"name"}) != keys_of(document, {"name"})) return std::nullopt;
  return fix;
}

std::optional<SkillFix> move_to_metadata_fix(std::string_view text, const SkillDocument& document,
                                             const FrontmatterEntry& entry) {
  // The block must read as valid YAML, and the entry must be readable, keyed, not metadata itself,
  // and alone on its lines.
  if (!document.valid_yaml() || !entry.readable || entry.key.empty() || entry.key == "metadata" ||
      !entry_spans_alone(document, entry)) {
    return std::nullopt;
  }
  const FrontmatterEntry* metadata = document.find("metadata");
  std::string indent = "  ";
  // block_lines.size() + 2 is the file line just past the last block line.
  int insert_at = static_cast<int>(document.block_lines.size()) + 2;  // before the closing fence
  std::vector<std::string> moved;
  if (metadata != nullptr) {
    // An existing metadata must be a block mapping or empty, alone on its lines, with nothing but
    // a comment after its colon, so the entry can join it as one more child.
    const bool block_mapping = metadata->value.kind == FrontmatterValue::Kind::mapping ||
                               metadata->value.kind == FrontmatterValue::Kind::null;
    if (!block_mapping || !entry_spans_alone(document, *metadata)) return std::nullopt;
    const std::string_view key_line = file_line(text, document, metadata->place.line);
    const std::size_t colon = key_colon(key_line);
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view rest = trim(key_line.substr(colon + 1));
    if (!rest.empty() && rest.front() != '#') return std::nullopt;  // a value on the key's own line
    // The first child line that is not blank or a comment sets the indent, so the moved lines line
    // up with metadata's other children. A child at column 0 gives no fix, and with no such child
    // two spaces are used. Only spaces are counted.
    for (int number = metadata->place.line + 1; number <= metadata->last_line; ++number) {
      const std::string_view child = file_line(text, document, number);
      const std::size_t first = child.find_first_not_of(' ');
      if (first == std::string_view::npos || child[first] == '#') continue;
      if (first == 0) return std::nullopt;
      indent.assign(first, ' ');
      break;
    }
    // The entry is appended after metadata's last line.
    insert_at = metadata->last_line + 1;
  } else {
    // A new metadata key heads the moved lines.
    moved.emplace_back("metadata:");
  }
  for (int number = entry.place.line; number <= entry.last_line; ++number) {
    const std::string_view line = file_line(text, document, number);
    // Blank lines stay empty so the indent adds no trailing white space.
    moved.push_back(trim(line).empty() ? std::string() : indent + std::string(line));
  }

  const int count = entry.last_line - entry.place.line + 1;
  SkillFix fix{"move:" + std::to_string(entry.place.line), "Move under metadata", {}};
  // If metadata ends just before the entry, insert_at equals the entry's first line; a delete and
  // an insert there would both claim that line and be refused, so one replacing edit is used.
  if (insert_at == entry.place.line || insert_at == entry.last_line + 1) {
    // The key already stands where it goes: only its indentation changes.
    fix.edits.push_back({entry.place.line, count, std::move(moved)});
  } else {
    fix.edits.push_back({entry.place.line, count, {}});
    fix.edits.push_back({insert_at, 0, std::move(moved)});
  }
  const Result<std::string> fixed = apply_line_edits(text, fix.edits);
  if (!fixed) return std::nullopt;

  // Safe only when the value reads back the same under metadata and nothing else changed.
  const SkillDocument after = read_skill_document(*fixed);
  // The top-level keys after the move must be those before it, minus the entry and metadata, in
  // the same order, and the entry's key must no longer stand at the top level.
  if (!after.valid_yaml() || keys_of(after, {"metadata"}) != keys_of(document, {"metadata", entry.key}) ||
      std::count_if(after.entries.begin(), after.entries.end(),
                    [&](const FrontmatterEntry& e) { return e.key == entry.key; }) != 0) {
    return std::nullopt;
  }
  // The entry's own lines are read alone as a one-key map, and the new block as a whole, so the
  // value can be compared before and after the move.
  const YAML::Node before = load_or_null(entry_text(text, document, entry));
  const YAML::Node root = load_or_null(block_text(*fixed, after));
  // A missing key of a const node reads as an invalid node, which throws when asked its type.
  if (!before.IsMap() || !root.IsMap() || !root["metadata"].IsDefined() || !root["metadata"].IsMap())
    return std::nullopt;
  // The key must appear exactly once among metadata's children.
  int found = 0;
  YAML::Node moved_value;
  for (const auto& member : root["metadata"]) {
    if (member.first.IsScalar() && member.first.Scalar() == entry.key) {
      ++found;
      moved_value = member.second;
    }
  }
  // before.begin()->second is the value of the entry's only key; equal dumps compare content
  // rather than layout.
  if (found != 1 || dumped(moved_value) != dumped(before.begin()->second)) return std::nullopt;
  return fix;
}

// Each edit becomes an object with line, count and lines, under the fix's id and label.
Json to_json(const SkillFix& fix) {
  Json edits = Json::array();
  for (const LineEdit& edit : fix.edits) {
    edits.push_back(Json{{"line", edit.line}, {"count", edit.count}, {"lines", edit.lines}});
  }
  Json object = Json::object();
  object["id"] = fix.id;
  object["label"] = fix.label;
  object["edits"] = std::move(edits);
  return object;
}

}  // namespace penwick
