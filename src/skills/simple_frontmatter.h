#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "skills/frontmatter.h"
#include "skills/skill_document.h"

namespace penwick {

// Reads a block made only of blank lines, comment lines and keys whose values are bare words,
// simply quoted text, plain literal or folded text, or nothing, as the YAML reader reads it, many
// times faster: the catalogue reads every skill each time it lists them, and most skills' blocks
// are of this kind.
// Nothing for any other block, which the YAML reader then reads. `lines` are the block's lines,
// the first of them line 2 of `text`; the entries' last lines are left for the caller to set.
std::optional<std::vector<FrontmatterEntry>> read_simple_block(std::string_view text,
                                                               const std::vector<TextLine>& lines);

}  // namespace penwick
