/*
 * Finds a path in an existing folder for a new file whose name names nothing yet, adding "-2",
 * "-3" and so on before the extension.
 */
#include "files/free_file_name.h"

#include "platform/files.h"
#include "platform/path.h"

namespace penwick {

namespace {

// After this many taken names the search fails instead of looping on.
constexpr int kMostTries = 10000;

// Rejects ".", "..", either separator and NUL, so the name can never lead out of the folder.
bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

Result<std::string> free_file_name(const std::string& folder, const std::string& name) {
  if (!is_plain_name(name)) return fail("not a plain file name: " + name);
  if (!platform::is_folder(platform::native_path(folder))) return fail("No such folder: " + folder);
  const std::filesystem::path wanted = platform::native_path(name);
  const std::string stem = platform::native_text(wanted.stem());
  const std::string extension = platform::native_text(wanted.extension());
  for (int n = 1; n <= kMostTries; ++n) {
    // The extension is the last dot's part: "archive.tar.gz" tries "archive.tar-2.gz", and
    // ".bashrc" has no extension so it tries ".bashrc-2".
    const std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + extension;
    const std::string path = platform::join(folder, candidate);
    // A dangling link names something too: writing there would follow it.
    if (platform::own_type(platform::native_path(path)) == platform::OwnType::missing) return path;
  }
  return fail("no free name for " + name + " in " + folder);
}

}  // namespace penwick
