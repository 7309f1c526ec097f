#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace penwick {

struct WriteOptions {
  // A link at the path is followed to the file it names (and stays a link); when false, a link at
  // the path is itself replaced by the new file, so nothing is ever written through it.
  bool follow_links = true;
  // The new file is readable and writable by its owner alone, whatever it replaces.
  bool owner_only = false;
};

// Replaces the file at `path` with `bytes` so that a reader sees either the old or the new
// contents, never a mix: a temporary file with a short name beside the real target is written,
// flushed and renamed over it. Only regular files are written: a named pipe, a device or a link
// loop is refused. An existing file keeps its permission bits, and a file the user may not write
// stays unwritten. When the folder refuses the temporary file, an existing file is rewritten in
// place, and only once the space for the new bytes is sure. The folder is never created.
// Temporary files left behind by a write that was killed are removed. Errors read as the system's
// message followed by " (os error N)".
Status write_file_atomically(const std::string& path, std::string_view bytes, WriteOptions options = {});

// Whether a file name is one of the program's temporary names (".penwick-<letters>.tmp", or the
// longer ".<name>.penwick-<digits>.tmp" of earlier versions).
bool is_temporary_name(std::string_view name);

}  // namespace penwick
