/*
 * Checks a skill's declared name against a profile's rules and returns each problem found, each
 * with a code and a message. For the agent_skills profile, the trimmed name and the folder are
 * NFKC-normalized first, falling back to the unnormalized text when normalization gives nothing,
 * and letters and digits of any script count. The other profiles take ASCII lower-case letters and
 * digits only. next_code_point walks the UTF-8 so that hyphenated_words tests characters rather
 * than bytes.
 */
#include "skills/skill_names.h"

#include <array>

#include "core/text.h"
#include "platform/unicode_text.h"
#include "skills/skill_document.h"
#include "skills/unicode_case.h"

namespace penwick {
namespace {

constexpr std::array<std::string_view, 2> kReservedWords = {"anthropic", "claude"};

// Decodes one well-formed UTF-8 sequence at `i` (the text is valid UTF-8), advancing `i`.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte gives the length, and the mask keeps its payload bits: for "é" (C3 A9), 0xC3
  // gives length 2 and mask 0x1F, so 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  // The bound keeps reads inside `text` when a sequence is cut short at the end.
  for (std::size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (byte(i + k) & 0x3F);
  i += length;
  return code;
}

// Letters, digits and single hyphens, with no hyphen at either end; `letter` says which
// characters count as letters and digits.
template <typename Letter>
bool hyphenated_words(std::string_view name, Letter letter) {
  // The hyphen rules are checked on the bytes before any decoding, since '-' is a single ASCII
  // byte; an empty name fails here.
  if (name.empty() || name.front() == '-' || name.back() == '-' || name.find("--") != std::string_view::npos) {
    return false;
  }
  for (std::size_t i = 0; i < name.size();) {
    const char32_t code = next_code_point(name, i);
    if (code != U'-' && !letter(code)) return false;
  }
  return true;
}

bool ascii_lower_or_digit(char32_t code) { return (code >= U'a' && code <= U'z') || (code >= U'0' && code <= U'9'); }

}  // namespace

std::vector<NameProblem> name_rule_problems(std::string_view name, std::string_view folder, CheckProfile profile) {
  std::vector<NameProblem> problems;
  const bool standard = profile == CheckProfile::agent_skills;
  std::string compared(name);
  std::string folder_compared(folder);
  if (standard) {
    // Only this profile trims white space, so in the others a padded name fails the format check.
    compared = platform::nfkc(trim_white_space(name)).value_or(std::string(trim_white_space(name)));
    folder_compared = platform::nfkc(folder).value_or(std::string(folder));
  }

  const std::size_t length = char_count(compared);
  if (length > 64) {
    problems.push_back({"name-too-long", "The name is " + std::to_string(length) +
                                             " characters long; at most 64 are allowed."});
  }
  const bool letters_ok =
      standard ? lower_case(compared) == compared && hyphenated_words(compared, platform::is_letter_or_number)
               : hyphenated_words(compared, ascii_lower_or_digit);
  if (!letters_ok) {
    problems.push_back(
        {"name-format", standard ? "The name may hold only lower-case letters (of any script), digits and single "
                                   "hyphens, with no hyphen at either end."
                                 : "The name may hold only lower-case letters, digits and single hyphens, with no "
                                   "hyphen at either end."});
  }
  // Only the claude_apps profile checks reserved words. Each word is searched as a substring of
  // the lower-cased name, and each word found adds its own problem.
  if (profile == CheckProfile::claude_apps) {
    const std::string lower = lower_case(compared);
    for (std::string_view word : kReservedWords) {
      if (lower.find(word) != std::string::npos) {
        problems.push_back({"name-reserved", "The name may not contain the reserved word " + curly_quoted(word) + "."});
      }
    }
  }
  // In the standard profile both sides are normalized before comparing, while the message shows
  // the folder as given; an empty `folder` skips the comparison.
  if (!folder.empty() && folder_compared != compared) {
    problems.push_back({"name-folder-mismatch", "The name " + curly_quoted(compared) + " differs from the folder's name " +
                                                    curly_quoted(folder) +
                                                    "; Claude identifies the skill by its folder."});
  }
  return problems;
}

}  // namespace penwick
