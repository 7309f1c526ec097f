#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "skills/frontmatter.h"

namespace penwick {

// A frontmatter value as YAML reads it.
struct FrontmatterValue {
  enum class Kind { null, scalar, sequence, mapping };
  Kind kind = Kind::null;
  // A scalar's text: quotes removed, escapes decoded, block scalars folded, comments left out.
  std::string text;
  // The scalar was written bare (no quotes, no block indicator, no tag), so `true` is a boolean.
  bool plain = false;
  std::vector<std::string> items;  // a sequence's items that are scalars, in order
  bool items_are_text = true;      // every item of a sequence is a scalar

  bool operator==(const FrontmatterValue&) const = default;
};

// Where something stands in the file: a line (the opening fence is line 1) and a column in
// characters, both from 1.
struct TextPlace {
  int line = 0;
  int column = 0;

  bool operator==(const TextPlace&) const = default;
};

// One key at the top level of the frontmatter.
struct FrontmatterEntry {
  std::string key;
  TextPlace place;        // the key
  TextPlace value_place;  // the value's first character, or just after the colon when it is empty
  int last_line = 0;      // the last line of its value, trailing blank and comment lines left out
  FrontmatterValue value;
  // False when not even a tolerant reading of its lines is valid YAML: the value is then the rest of
  // the key's line (and its continuation lines) with one pair of quotes and a comment removed.
  bool readable = true;

  bool operator==(const FrontmatterEntry&) const = default;
};

// The error that stands where a broken block has too many keys to read each on its own: from
// there on, keys are taken line by line.
extern const char* const kNotReadMessage;

// The error of a block too large to read as YAML: its keys are all taken line by line.
extern const char* const kTooLargeMessage;

// A part of the block that YAML refuses, in the YAML reader's own words.
struct FrontmatterError {
  std::string message;
  TextPlace place;
  bool too_deep = false;  // nested deeper than the reader follows

  bool operator==(const FrontmatterError&) const = default;
};

// A SKILL.md as the host reads it, for the catalogue, the checks, the repair and the editor page
// alike. Offsets count from the start of the text given, byte order mark included.
struct SkillDocument {
  bool bom = false;     // the text starts with a byte order mark
  bool opened = false;  // its first line (after the mark) is a fence
  bool closed = false;  // a later fence closes the block
  FrontmatterBlock block;
  std::vector<TextLine> block_lines;  // the lines between the fences
  int body_line = 1;                  // the body's first line
  bool mapping = true;                // false when the block is valid YAML but not keys with values
  // Empty when the block is valid YAML. Otherwise each top-level key that is not valid on its own
  // gives one error, or the block gives one when every key alone is.
  std::vector<FrontmatterError> errors;
  std::vector<FrontmatterEntry> entries;  // top-level keys in file order, a repeated key each time

  bool operator==(const SkillDocument&) const = default;

  bool valid_yaml() const { return errors.empty(); }
  std::size_t body_start() const { return closed ? block.body : 0; }
  // The last entry of the key: the one a reader that lets a later key replace an earlier one takes.
  const FrontmatterEntry* find(std::string_view key) const;
  // The scalar text of that entry; empty when there is none or it is not a scalar.
  std::string text_of(std::string_view key) const;
};

// Reads the text's frontmatter. A block is opened by a first line "---" (after at most a byte
// order mark) and closed by the next line "---"; either may carry trailing spaces or tabs.
SkillDocument read_skill_document(std::string_view text);

// The same reading with every block given to the YAML reader, for tests that compare it with the
// quicker reading of simple blocks.
SkillDocument read_skill_document_by_yaml(std::string_view text);

// The line (1-based) of the text that holds the byte at `offset`, and its column in characters.
TextPlace place_of(std::string_view text, const TextLine& line, int number, std::size_t offset);

// {"bom","opened","closed","block_lines","closing_line","body_line","valid_yaml","mapping","errors":[…],
// "entries":[{"key","line","column","value_line","value_column","last_line","readable","value"}],
// "name","description"}; a value is {"kind":"scalar","text","plain"}, {"kind":"sequence","items",
// "items_are_text"}, {"kind":"mapping"} or {"kind":"null"}.
Json to_json(const SkillDocument& document);

// Number of characters (code points) in UTF-8 text.
std::size_t char_count(std::string_view utf8);

}  // namespace penwick
