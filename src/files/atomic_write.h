#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace penwick {

// Replaces the file at `path` with `bytes` so that a reader sees either the old or the new
// contents, never a mix: a temporary file beside the real target (a link is followed and stays a
// link) is written, flushed and renamed over it. An existing file keeps its permission bits, and a
// file the user may not write stays unwritten. The folder is never created. Errors read as the
// system's message followed by " (os error N)".
Status write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace penwick
