#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace penwick {

// The file's text with the frontmatter's name line set to `name`: the top-level "name:" line that
// the reader takes (the last one), or a new first line of the block when there is none; indented
// lines are never touched. Every other byte stays as it was: each line keeps its own line break, a
// new line takes the opening line's, and a byte order mark and everything from the closing line on
// are kept.
Result<std::string> with_skill_name(std::string_view text, const std::string& name);

// Rewrites the name: line of a SKILL.md so that it declares `name`; answers the text written.
Result<std::string> fix_skill_name(const std::string& path, const std::string& name);

}  // namespace penwick
