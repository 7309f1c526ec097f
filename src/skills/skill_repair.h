#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace penwick {

// The file's text with the frontmatter declaring `name`: the lines of the name key that the reader
// takes (the last one) become one line "name: " and the name, or a first line of the block says it
// when there is none. Every other byte of the file stays as it was: each line keeps its own line
// break, and a new line takes the text's.
Result<std::string> with_skill_name(std::string_view text, const std::string& name);

// Rewrites the name: line of a SKILL.md so that it declares `name`; answers the text written.
Result<std::string> fix_skill_name(const std::string& path, const std::string& name);

}  // namespace penwick
