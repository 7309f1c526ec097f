#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace penwick {

using platform::is_temporary_name;
using platform::WriteOptions;

// Replaces the file at `path` with `bytes` atomically (see platform::replace_file_atomically):
// a reader sees either the old or the new contents, never a mix.
inline Status write_file_atomically(const std::string& path, std::string_view bytes, WriteOptions options = {}) {
  return platform::replace_file_atomically(path, bytes, options);
}

}  // namespace penwick
