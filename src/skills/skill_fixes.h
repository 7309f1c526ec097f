#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "skills/skill_document.h"

namespace penwick {

// Replaces `count` lines from `line` (1-based) with `lines`; a count of 0 inserts them before
// `line`. Each new line takes the line break of the line it replaces (or of the text), so that
// the rest of the file keeps its bytes.
struct LineEdit {
  int line = 0;
  int count = 0;
  std::vector<std::string> lines;

  bool operator==(const LineEdit&) const = default;
};

// A change that mends one problem and touches no other line.
struct SkillFix {
  std::string id;     // names the fix among the text's problems: "quote:3", "rename", "move:5"
  std::string label;  // what it does, as a button says it
  std::vector<LineEdit> edits;

  bool operator==(const SkillFix&) const = default;
};

// The text with the edits made; they must not overlap and must lie within the text (a line just
// past the last may be inserted before).
Result<std::string> apply_line_edits(std::string_view text, const std::vector<LineEdit>& edits);

// Puts the value of a key that YAML refuses in double quotes, when that makes it read back as
// exactly the text that was written (a trailing comment stays a comment).
std::optional<SkillFix> quote_value_fix(std::string_view text, const SkillDocument& document,
                                        const FrontmatterEntry& entry);

// Declares the name `name`: the name key's lines are replaced, or a first line added to the block.
std::optional<SkillFix> rename_fix(std::string_view text, const SkillDocument& document, const std::string& name);

// Moves a top-level key, with its value's lines, to the end of `metadata` (made when missing), when
// it then reads back as the same value there and every other key stays as it was.
std::optional<SkillFix> move_to_metadata_fix(std::string_view text, const SkillDocument& document,
                                             const FrontmatterEntry& entry);

// The value written after "key: " so that YAML reads back exactly `value` as text: bare when that
// holds, else in double quotes.
std::string yaml_text_value(std::string_view value);

Json to_json(const SkillFix& fix);

}  // namespace penwick
