#pragma once

#include <vector>

#include "bridge/command_index.h"

namespace penwick {

// keep_draft: the calling page reports its unsaved document (null when it holds none).
// take_draft: the calling page asks for the document it last reported and how often it was lost.
std::vector<CommandDef> draft_commands();

}  // namespace penwick
