/*
 * Keeps the words a person adds to the spelling dictionary in a text file in the program's state
 * folder, one word per line. Loading reads the file with a size limit, removes CRLF endings, and
 * skips lines that are no word or that repeat an earlier one. Adding a word checks it, reloads the
 * list, appends the word when it is new, and rewrites the whole file atomically. The add command
 * then announces the new list to the pages.
 */
#include "settings/personal_words.h"

#include <algorithm>
#include <sstream>

#include "core/text.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"

namespace penwick {

namespace {

// Counted in code points, not bytes.
constexpr std::size_t kLongestWordCharacters = 64;
// Far more words than a person adds by hand; a larger file is not this program's.
constexpr std::size_t kMostWordsFileBytes = 1024 * 1024;

// Counts every byte that is not a continuation byte (10xxxxxx), which in valid UTF-8 is one per
// code point: "café" is five bytes but four characters.
std::size_t character_count(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Why `word` cannot be a dictionary word, or nothing when it can.
std::optional<std::string> word_problem(std::string_view word) {
  if (word.empty()) return "An empty word cannot be added to the dictionary.";
  // Validity is checked before the count, because the count is only a code-point count for valid
  // UTF-8.
  if (!is_valid_utf8(word)) return "The word is not valid text.";
  if (character_count(word) > kLongestWordCharacters)
    return "A word of more than " + std::to_string(kLongestWordCharacters) + " characters cannot be added to the dictionary.";
  // Bytes up to 0x20 cover the space, tab, line breaks and the other ASCII controls, and 0x7F is
  // DEL.
  const bool spaced = std::any_of(word.begin(), word.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
  if (spaced) return "Only a single word, without spaces or line breaks, can be added to the dictionary.";
  return std::nullopt;
}

}  // namespace

Result<std::string> personal_words_path() {
  const Result<std::string> folder = program_state_folder();
  if (!folder) return folder;
  return platform::native_text(platform::native_path(*folder) / "personal-words.txt");
}

std::vector<std::string> load_personal_words() {
  std::vector<std::string> words;
  const Result<std::string> path = personal_words_path();
  if (!path) return words;
  // Any read failure, under the size limit or otherwise, gives an empty list.
  const Result<platform::FileRead> file = platform::read_regular_file(*path, kMostWordsFileBytes);
  if (!file) return words;
  std::istringstream lines(file->bytes);
  for (std::string line; std::getline(lines, line);) {
    // Removes the CR of a CRLF ending, so a file edited with Windows line breaks still matches.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Keeps the first copy of a repeated word, in file order.
    if (!word_problem(line) && std::find(words.begin(), words.end(), line) == words.end()) words.push_back(line);
  }
  return words;
}

Status add_personal_word(const std::string& word) {
  if (std::optional<std::string> problem = word_problem(word)) return fail(*problem);
  const Result<std::string> path = personal_words_path();
  if (!path) return fail(path.error());
  // The file is rebuilt from the loaded list, so lines that failed to load and repeated words are
  // dropped from it by any add.
  std::vector<std::string> words = load_personal_words();
  // A word already kept succeeds without writing.
  if (std::find(words.begin(), words.end(), word) != words.end()) return ok();
  words.push_back(word);
  std::string text;
  for (const std::string& kept : words) text += kept + "\n";
  // The state folder may not exist yet for the first word.
  if (Status folder = platform::create_folders(platform::native_path(*path).parent_path()); !folder) return folder;
  return platform::replace_file_atomically(*path, text);
}

std::vector<CommandDef> personal_word_commands() {
  return {
      {"get_personal_words", {}, [](Args&, CallContext&) -> Outcome { return Answer(Json(load_personal_words())); }},
      {"add_personal_word",
       {{"word", ArgKind::string}},
       [](Args& args, CallContext& context) -> Outcome {
         if (Status added = add_personal_word(args.string(0)); !added) return fail(added.error());
         // Reloaded, so the answer and the event show the list as written.
         const Json words(load_personal_words());
         if (Status told = context.host.emit("personal-words", words); !told) return fail(told.error());
         return Answer(words);
       }},
  };
}

}  // namespace penwick
