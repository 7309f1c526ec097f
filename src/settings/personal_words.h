#pragma once

#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/result.h"

namespace penwick {

// The words the person added to the dictionary: one a line in "personal-words.txt" in the program's
// state folder, in the order they were added. The editor pages stop marking them as misspelt.
Result<std::string> personal_words_path();

// The kept words; none when the file is missing or cannot be read. Lines that are no word are skipped.
std::vector<std::string> load_personal_words();

// Adds one word (kept once). A word is one to sixty-four characters of text with no space, line
// break or control character; anything else is refused with the reason and nothing is written.
Status add_personal_word(const std::string& word);

// get_personal_words, and add_personal_word, which tells every page the new list ("personal-words").
std::vector<CommandDef> personal_word_commands();

}  // namespace penwick
