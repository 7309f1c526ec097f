#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penwick {

// The files a line of a skill's body points to, each once, in the order of their first mention:
// targets of inline links and images ("[text](target)", "![alt](<target> "title")"), of link
// definitions ("[label]: target"), and bare paths into the folders skills bundle
// ("references/…", "./scripts/…", "assets/…") that stand after white space, a quote, a backtick, a
// bracket or at the start of the line. Every scan is linear in the line's length.
std::vector<std::string> link_targets(std::string_view line);

// Whether the text begins with a URI scheme ("https:", "mailto:"): a letter, then letters, digits,
// "+", "." or "-", then ":".
bool starts_with_scheme(std::string_view text);

}  // namespace penwick
