/*
 * Checks one SKILL.md text against a check profile and returns its problems with the length of its
 * listing text. run_skill_checks builds a Checker. The Checker reads the document once in its
 * constructor, then run checks the byte order mark, whether the frontmatter opens and closes, its
 * YAML errors, keys, name, description, listing length and compatibility note, and finally the
 * body's length and relative links. Every problem passes through add, which drops any code the
 * profile gives no severity. Fixes are offered only within a shared attempt count and block size.
 * check_skill_file reads the text from disk first, and to_json shapes problems for the editor.
 */
#include "skills/skill_checks.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "platform/path.h"
#include "skills/skill_document.h"
#include "skills/skill_links.h"
#include "skills/skill_names.h"
#include "skills/skill_reader.h"

namespace penwick {
namespace {

// Puts a comma before each group of three digits counted from the right. For 1234567 (7 digits),
// i=1 leaves 6 digits, which divides by 3, so a comma goes there and the result is "1,234,567".
// i=0 never gets one.
std::string thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Empty text counts as blank, because all_of holds on an empty range, so an empty value and one of
// only spaces are treated alike.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// What a broken frontmatter costs, by profile.
std::string_view yaml_error_cost(CheckProfile profile) {
  // Indexed by the profile's underlying value, so the order of these entries must follow the order
  // of CheckProfile's values.
  static constexpr std::string_view kCosts[] = {
      "Claude Code will not read this skill's name and description.",
      "Tools that follow the Agent Skills standard will refuse this skill.",
      "An upload to Claude's apps or API will be refused.",
  };
  return kCosts[static_cast<std::size_t>(profile)];
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What is wrong in a YAML error and what to do, in words; `line` is the line the error is on.
std::string yaml_error_words(const FrontmatterError& error, std::string_view line) {
  const std::string_view message = error.message;
  if (error.too_deep) return "The frontmatter is nested too deeply to read.";
  if (message == kTooLargeMessage) {
    return "The frontmatter is larger than 256 KiB, too large to read as YAML; its keys were taken line by line.";
  }
  if (message == kNotReadMessage) {
    return "The frontmatter has too many keys that YAML refuses; from here on it was read line by line.";
  }
  // For an all-whitespace line indent_end is npos and substr takes the whole line, so a blank line
  // holding a tab also counts as tab-indented.
  const std::size_t indent_end = line.find_first_not_of(" \t");
  const bool tab_indented = line.substr(0, indent_end).find('\t') != std::string_view::npos;
  if (contains(message, "tab") || tab_indented) return "Indent with spaces: YAML does not allow tabs in indentation.";
  if (contains(message, "illegal map value")) {
    const std::size_t colon = line.find(": ");
    // A second ": " after the first key's colon means the value itself holds a colon and space, as
    // in "description: Use: when asked", so the advice names quoting directly.
    if (colon != std::string_view::npos && contains(line.substr(colon + 2), ": ")) {
      return "Put the value in quotes: a colon followed by a space starts a new key.";
    }
    return "A colon followed by a space stands where no new key can start; put the value in quotes.";
  }
  if (contains(message, "flow")) {
    return "A list or mapping in brackets is not closed where YAML expects it; put the value in quotes if the "
           "brackets are text.";
  }
  if (contains(message, "escape") || contains(message, "unicode") || contains(message, "hex")) {
    return "A backslash in double quotes starts an escape such as \\n; write \\\\ for a backslash, or use single "
           "quotes.";
  }
  if (contains(message, "EOF in scalar")) return "A quote is never closed; close it, or remove it.";
  if (contains(message, "document indicator")) {
    return "A line \u201C---\u201D or \u201C...\u201D inside a value ends the frontmatter; indent it, or put the value "
           "in quotes.";
  }
  if (contains(message, "block entry")) {
    return "A \u201C- \u201D starts a list item where none can stand; put the value in quotes.";
  }
  if (contains(message, "end of map") || contains(message, "end of sequence")) {
    return "The indentation does not line up: a key or list item is indented differently from those around it.";
  }
  if (contains(message, "not a key with a value")) {
    return "This line is not a key with a value: indent it if it continues the value above, or write "
           "\u201Ckey: \u201D before it.";
  }
  // Last resort before the raw message: a value whose first character is one of these YAML
  // indicator characters. The bound check makes sure a character follows ": ".
  const std::size_t value = line.find(": ");
  if (value != std::string_view::npos && value + 2 < line.size() &&
      std::string_view("@`%&*!").find(line[value + 2]) != std::string_view::npos) {
    return "A value may not start with " + curly_quoted(line.substr(value + 2, 1)) + "; put it in quotes.";
  }
  return "This is not valid YAML (" + std::string(message) + ").";
}

std::string value_type_words(ValueType type) {
  switch (type) {
    case ValueType::text:
      return "text, not a list or keys with values";
    case ValueType::boolean:
      return "true or false, without quotes";
    case ValueType::text_or_list:
      return "text or a list of text";
    case ValueType::mapping:
      return "keys with values, indented below it";
  }
  return {};
}

// A null value, a key written with nothing after it, passes every type. A boolean must be an
// unquoted scalar in one of six spellings, so "yes" or "'true'" fail. A list passes as
// text_or_list only when its items are all text.
bool has_type(const FrontmatterValue& value, ValueType type) {
  using Kind = FrontmatterValue::Kind;
  if (value.kind == Kind::null) return true;  // not set
  switch (type) {
    case ValueType::text:
      return value.kind == Kind::scalar;
    case ValueType::boolean:
      return value.kind == Kind::scalar && value.plain &&
             (value.text == "true" || value.text == "false" || value.text == "True" || value.text == "False" ||
              value.text == "TRUE" || value.text == "FALSE");
    case ValueType::text_or_list:
      return value.kind == Kind::scalar || (value.kind == Kind::sequence && value.items_are_text);
    case ValueType::mapping:
      return value.kind == Kind::mapping;
  }
  return false;
}

// Joins with commas and a final "and": {a, b, c} gives "a, b and c", a single value stands alone,
// and no values give an empty string.
std::string joined_values(std::span<const std::string_view> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += i + 1 == values.size() ? " and " : ", ";
    out += values[i];
  }
  return out;
}

// What follows an unknown key's name in its message.
std::string unknown_key_words(CheckProfile profile) {
  // Indexed by profile like kCosts above. The whole message reads: the key, this phrase, the
  // profile's keys in parentheses, then the advice to move it under metadata.
  static constexpr std::string_view kReaders[] = {
      "is not a key that Claude Code reads",
      "is not a key of the Agent Skills standard",
      "is not a key that uploads to Claude's apps and API accept",
  };
  return " " + std::string(kReaders[static_cast<std::size_t>(profile)]) + " (" + profile_keys(profile) +
         "). Keep it under metadata instead.";
}

// Each fix is tried on a copy of the text that is read again whole, so fixes are tried only so many
// times, and only in a block no larger than real ones are: the check stays quick while typing.
constexpr std::size_t kMostFixAttempts = 8;
constexpr std::size_t kMostFixableBlockBytes = 16 * 1024;

// Holds a view of the text, so the text must outlive the Checker. run moves the problems out, so
// it is meant to be called once.
class Checker {
 public:
  // The folder name stays empty when skill_folder_name gives none, and an empty name turns off
  // every rename fix.
  Checker(std::string_view text, const std::filesystem::path& folder, CheckProfile profile)
      : m_text(text), m_folder(folder), m_profile(profile), m_document(read_skill_document(text)) {
    if (const std::optional<std::string> name = skill_folder_name(folder)) m_folder_name = *name;
  }

  SkillCheck run() {
    if (m_document.bom) check_bom();
    if (!m_document.opened) {
      add("frontmatter-missing",
          "The file does not start with a frontmatter block (a line \"---\", the name and description, and "
          "another \"---\").",
          {1, 0});
      check_body(0, 1);
    } else if (!m_document.closed) {
      add("frontmatter-unclosed", "The frontmatter block is never closed by a line \"---\".", {1, 0});
    } else {
      check_frontmatter();
      check_body(m_document.body_start(), m_document.body_line);
    }
    return {std::move(m_problems), m_listing};
  }

 private:
  // Each check calls add without asking first. A code with no severity in this profile is dropped
  // here, fix and all.
  void add(std::string code, std::string message, TextPlace place, std::string field = {},
           std::optional<SkillFix> fix = std::nullopt) {
    const std::optional<Severity> severity = severity_in(code, m_profile);
    if (!severity) return;
    m_problems.push_back(
        {std::move(code), *severity, std::move(message), place.line, place.column, std::move(field), std::move(fix)});
  }

  bool checks(std::string_view code) const { return severity_in(code, m_profile).has_value(); }

  // One count covers every kind of fix, and it grows only when an attempt is allowed. The block
  // size is measured in bytes between the block's start and end offsets.
  bool may_try_fix(std::string_view code) {
    if (m_fix_attempts >= kMostFixAttempts || !checks(code)) return false;
    if (m_document.block.end - m_document.block.start > kMostFixableBlockBytes) return false;
    ++m_fix_attempts;
    return true;
  }

  std::string_view block_line(int number) const {
    const TextLine& line = m_document.block_lines.at(static_cast<std::size_t>(number - 2));
    return m_text.substr(line.start, line.length);
  }

  void check_bom() {
    const TextLine first = line_at(m_text, 0);
    const std::string_view rest = m_text.substr(kByteOrderMark.size(), first.length - kByteOrderMark.size());
    std::optional<SkillFix> fix;
    if (m_document.opened) fix = SkillFix{"bom", "Remove the byte order mark", {{1, 1, {std::string(rest)}}}};
    add("file-bom",
        "The file starts with a byte order mark, so the frontmatter is not the first thing in it; some readers then "
        "miss it.",
        {1, 1}, {}, std::move(fix));
  }

  // Unreadable entries are indexed by line so that a YAML error on the same line can offer to
  // quote that entry's value. If two entries share a line, emplace keeps the first.
  void check_frontmatter() {
    std::unordered_map<int, const FrontmatterEntry*> unreadable;
    for (const FrontmatterEntry& entry : m_document.entries) {
      if (!entry.readable) unreadable.emplace(entry.place.line, &entry);
    }
    for (const FrontmatterError& error : m_document.errors) {
      const std::string_view line = error.place.line >= 2 ? block_line(error.place.line) : std::string_view();
      std::optional<SkillFix> fix;
      const auto entry = unreadable.find(error.place.line);
      if (entry != unreadable.end() && may_try_fix("frontmatter-invalid")) {
        fix = quote_value_fix(m_text, m_document, *entry->second);
      }
      add("frontmatter-invalid", yaml_error_words(error, line) + " " + std::string(yaml_error_cost(m_profile)),
          error.place, {}, std::move(fix));
    }
    if (!m_document.mapping) {
      add("frontmatter-not-mapping", "The frontmatter must be a list of keys with values.",
          {m_document.block_lines.empty() ? 1 : 2, 1});
      return;
    }
    check_keys();
    check_name();
    // The description is read once and passed to both later checks. It is empty when missing, not
    // text or blank, and check_description then does nothing.
    const std::string description = check_text_key("description");
    check_description(description);
    check_listing(description);
    check_compatibility();
  }

  // A duplicate key is reported at its second and later places, and those get no further checks.
  // Unreadable entries are skipped because their YAML error is already reported. Name and
  // description are judged by check_text_key.
  void check_keys() {
    std::unordered_set<std::string> seen;
    for (const FrontmatterEntry& entry : m_document.entries) {
      if (!seen.insert(entry.key).second) {
        add("frontmatter-duplicate-key",
            "The key " + curly_quoted(entry.key) + " appears more than once; YAML readers refuse this or keep only one.",
            entry.place, entry.key);
        continue;
      }
      const KeyRule* rule = key_rule(entry.key, m_profile);
      if (rule == nullptr) {
        std::optional<SkillFix> fix;
        if (may_try_fix("unknown-key")) fix = move_to_metadata_fix(m_text, m_document, entry);
        // The tail of the unknown-key message depends only on the profile, so it is built at most
        // once per Checker.
        if (m_unknown_key_words.empty()) m_unknown_key_words = unknown_key_words(m_profile);
        add("unknown-key", curly_quoted(entry.key) + m_unknown_key_words, entry.place, entry.key, std::move(fix));
        continue;
      }
      if (!entry.readable || entry.key == "name" || entry.key == "description") continue;
      if (!has_type(entry.value, rule->type)) {
        add("value-type", curly_quoted(entry.key) + " must be " + value_type_words(rule->type) + ".",
            entry.value_place, entry.key);
      } else if (!rule->known_values.empty() && entry.value.kind == FrontmatterValue::Kind::scalar &&
                 std::find(rule->known_values.begin(), rule->known_values.end(), entry.value.text) ==
                     rule->known_values.end()) {
        add("value-unknown",
            curly_quoted(entry.key) + " is " + curly_quoted(entry.value.text) + "; " +
                std::string(profile_name(m_profile)) + " knows " + joined_values(rule->known_values) + ".",
            entry.value_place, entry.key);
      }
    }
  }

  // The scalar text of `name` or `description`, or empty with the problem reported.
  std::string check_text_key(std::string_view key) {
    const std::string field(key);
    const FrontmatterEntry* entry = m_document.find(key);
    if (entry == nullptr) {
      std::optional<SkillFix> fix;
      if (key == "name") fix = folder_rename_fix();
      add(field + "-missing", missing_words(key), {1, 0}, field, std::move(fix));
      return {};
    }
    using Kind = FrontmatterValue::Kind;
    if (entry->value.kind == Kind::sequence || entry->value.kind == Kind::mapping) {
      add(field + "-not-text", "The " + field + " must be text.", entry->value_place, field);
      return {};
    }
    if (is_blank(entry->value.text)) {
      std::optional<SkillFix> fix;
      if (key == "name") fix = folder_rename_fix();
      std::string message = "The " + field + " is empty.";
      if (key == "name" && m_profile == CheckProfile::claude_code) message += " Claude Code then uses the folder's name.";
      add(field + "-empty", std::move(message), entry->value_place, field, std::move(fix));
      return {};
    }
    return entry->value.text;
  }

  std::string missing_words(std::string_view key) const {
    if (key == "description" && m_profile == CheckProfile::claude_code) {
      return "The frontmatter has no description; Claude decides when to use a skill from its description.";
    }
    return "The frontmatter has no " + std::string(key) + ".";
  }

  // The attempt is counted before the folder's name is judged. The name is checked against itself
  // as the folder name, so only its own form can fail, never a mismatch.
  std::optional<SkillFix> folder_rename_fix() {
    if (m_folder_name.empty() || !may_try_fix("name-folder-mismatch") ||
        !name_rule_problems(m_folder_name, m_folder_name, m_profile).empty()) {
      return std::nullopt;
    }
    return rename_fix(m_text, m_document, m_folder_name);
  }

  // A non-empty name means the entry was found, so `entry` is not null below. The one fix is
  // copied onto every name problem.
  void check_name() {
    const std::string name = check_text_key("name");
    if (name.empty()) return;
    const FrontmatterEntry* entry = m_document.find("name");
    const std::vector<NameProblem> problems = name_rule_problems(name, m_folder_name, m_profile);
    std::optional<SkillFix> fix;
    if (!problems.empty()) fix = folder_rename_fix();
    for (const NameProblem& problem : problems) add(problem.code, problem.message, entry->value_place, "name", fix);
  }

  void check_description(const std::string& description) {
    if (description.empty()) return;
    const TextPlace place = m_document.find("description")->value_place;
    // The length is counted with char_count and compared with the limit. Over it, the message
    // shows both numbers with thousands separators.
    const std::size_t length = char_count(description);
    if (length > kSkillDescriptionMaxChars) {
      add("description-too-long",
          "The description is " + thousands(length) + " characters long; at most " +
              thousands(kSkillDescriptionMaxChars) + " are allowed.",
          place, "description");
    }
    if (description.find_first_of("<>") != std::string::npos) {
      add("description-angle-brackets", "The description may not contain \u201C<\u201D or \u201C>\u201D.", place,
          "description");
    }
  }

  // The listing length is recorded even when this profile does not report it, so the editor can
  // show it. A description that is not text adds nothing, and only when_to_use counts.
  void check_listing(const std::string& description) {
    const std::string when_to_use = m_document.text_of("when_to_use");
    m_listing.chars = char_count(description) + char_count(when_to_use);
    if (m_listing.chars <= kSkillListingMaxChars || !checks("listing-too-long")) return;
    const FrontmatterEntry* entry = m_document.find("description");
    // The problem goes on the description, or on when_to_use when there is no description entry.
    // One of the two exists whenever the count is above zero.
    if (entry == nullptr) entry = m_document.find("when_to_use");
    add("listing-too-long",
        "Description and when_to_use together are " + thousands(m_listing.chars) +
            " characters; Claude Code cuts them at " + thousands(kSkillListingMaxChars) + " in its list of skills.",
        entry->value_place, entry->key);
  }

  // Only a scalar note is measured; a note of another kind is left alone here.
  void check_compatibility() {
    const FrontmatterEntry* entry = m_document.find("compatibility");
    if (entry == nullptr || entry->value.kind != FrontmatterValue::Kind::scalar) return;
    const std::size_t length = char_count(entry->value.text);
    if (length > kSkillCompatibilityMaxChars) {
      add("compatibility-too-long",
          "The compatibility note is " + thousands(length) + " characters long; at most " +
              std::to_string(kSkillCompatibilityMaxChars) + " are allowed.",
          entry->value_place, "compatibility");
    }
  }

  void check_body(std::size_t start, int first_line) {
    std::vector<TextLine> lines;
    for (std::size_t offset = start; offset < m_text.size();) {
      const TextLine line = line_at(m_text, offset);
      lines.push_back(line);
      offset = line.next();
    }
    if (lines.size() > kSkillBodyMaxLines) {
      add("body-too-long",
          "The body has " + thousands(lines.size()) + " lines; keep it under " + std::to_string(kSkillBodyMaxLines) +
              " and move detail into reference files.",
          {first_line + static_cast<int>(kSkillBodyMaxLines), 0});
    }
    // Links are checked only when a folder is known, since targets are looked up in it.
    if (!m_folder.empty()) check_links(lines, first_line);
  }

  // A line indented fewer than four spaces and starting with ``` or ~~~ opens a fence, and only
  // the same marker closes it. Fence lines and the lines inside a fence are not searched for
  // links.
  void check_links(const std::vector<TextLine>& lines, int first_line) {
    std::string_view fence;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = m_text.substr(lines[i].start, lines[i].length);
      const std::size_t indent = line.find_first_not_of(' ');
      const std::string_view trimmed = indent == std::string_view::npos ? std::string_view() : line.substr(indent);
      if (indent != std::string_view::npos && indent < 4 &&
          (trimmed.substr(0, 3) == "```" || trimmed.substr(0, 3) == "~~~")) {
        if (fence.empty()) {
          fence = trimmed.substr(0, 3);
        } else if (trimmed.substr(0, 3) == fence) {
          fence = {};
        }
        continue;
      }
      if (!fence.empty()) continue;
      for (const std::string& target : link_targets(line)) check_target(target, first_line + static_cast<int>(i));
    }
  }

  // Anchors and links with a scheme are skipped. The query or fragment and any trailing slashes
  // are cut, so "docs/guide.md#setup" is looked up as "docs/guide.md".
  void check_target(const std::string& written, int line) {
    if (written.empty() || written[0] == '#' || starts_with_scheme(written)) return;
    // Placeholders and patterns name no one file.
    if (written.find_first_of("*?{}$<>|") != std::string::npos) return;
    std::string target = written.substr(0, written.find_first_of("#?"));
    while (!target.empty() && target.back() == '/') target.pop_back();
    if (target.empty()) return;
    const std::filesystem::path relative(percent_decoded(target));
    const std::filesystem::path normal = relative.lexically_normal();
    // Normalising turns "a/../../x" into "../x", which leaves the folder just as "../x" does. A
    // leading '/' or an absolute path is reported too.
    if (relative.is_absolute() || target[0] == '/' || (!normal.empty() && *normal.begin() == "..")) {
      add("link-outside", curly_quoted(written) + " points outside the skill's folder.", {line, 0});
      return;
    }
    // With an error code, exists reports a filesystem error as false instead of throwing, so an
    // unreadable target is reported as missing.
    std::error_code error;
    if (!std::filesystem::exists(m_folder / normal, error)) {
      add("link-missing", curly_quoted(written) + " points to nothing in the skill's folder.", {line, 0});
    }
  }

  std::string_view m_text;
  std::filesystem::path m_folder;
  std::string m_folder_name;
  CheckProfile m_profile;
  SkillDocument m_document;
  std::vector<SkillProblem> m_problems;
  ListingLength m_listing;
  // Shared by every fix kind and checked against kMostFixAttempts.
  std::size_t m_fix_attempts = 0;
  // Empty until the first unknown key, then reused.
  std::string m_unknown_key_words;
};

}  // namespace

SkillCheck run_skill_checks(std::string_view text, const std::filesystem::path& folder, CheckProfile profile) {
  return Checker(text, folder, profile).run();
}

std::vector<SkillProblem> check_skill_text(std::string_view text, const std::filesystem::path& folder,
                                           CheckProfile profile) {
  return run_skill_checks(text, folder, profile).problems;
}

// The skill's folder, used for link checks and the folder name, is the file's parent.
Result<std::vector<SkillProblem>> check_skill_file(const std::filesystem::path& skill_md, CheckProfile profile) {
  const std::optional<SkillFileText> file = read_skill_text(skill_md);
  if (!file) return fail("Could not read " + platform::path_text(skill_md) + " as UTF-8 text.");
  return check_skill_text(file->text, skill_md.parent_path(), profile);
}

// Severity is written only as "error" or "warning", and a problem without a fix gets a null "fix".
Json to_json(const std::vector<SkillProblem>& problems) {
  Json list = Json::array();
  for (const SkillProblem& problem : problems) {
    Json item = Json::object();
    item["code"] = problem.code;
    item["severity"] = problem.severity == Severity::error ? "error" : "warning";
    item["message"] = problem.message;
    item["line"] = problem.line;
    item["column"] = problem.column;
    item["field"] = problem.field;
    item["fix"] = problem.fix ? to_json(*problem.fix) : Json();
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace penwick
