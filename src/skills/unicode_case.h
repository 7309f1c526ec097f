#pragma once

#include <string>
#include <string_view>

namespace penwick {

// The Unicode default lower-case mapping of UTF-8 text, including the final-sigma rule and the
// full mapping of U+0130, for every capital letter of Unicode 14 (Latin, Greek,
// Cyrillic, Armenian, Georgian, Cherokee, Glagolitic, Coptic, Deseret, Osage, Vithkuqi, Adlam, ...).
// The final-sigma rule judges its neighbours with an approximation of the Cased and Case_Ignorable
// properties that covers those scripts. Invalid UTF-8 bytes pass through unchanged.
std::string lower_case(std::string_view text);

// The text without leading and trailing Unicode White_Space characters.
std::string_view trim_white_space(std::string_view text);

// The text without leading Unicode White_Space characters.
std::string_view trim_start_white_space(std::string_view text);

}  // namespace penwick
