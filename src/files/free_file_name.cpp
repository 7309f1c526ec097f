#include "files/free_file_name.h"

#include <filesystem>
#include <system_error>

namespace penwick {
namespace fs = std::filesystem;

namespace {

constexpr int kMostTries = 10000;

bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

Result<std::string> free_file_name(const std::string& folder, const std::string& name) {
  if (!is_plain_name(name)) return fail("not a plain file name: " + name);
  std::error_code error;
  if (!fs::is_directory(fs::path(folder), error)) return fail("No such folder: " + folder);
  const fs::path wanted(name);
  const std::string stem = wanted.stem().string();
  const std::string extension = wanted.extension().string();
  for (int n = 1; n <= kMostTries; ++n) {
    const std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + extension;
    const fs::path path = fs::path(folder) / candidate;
    // A dangling link names something too: writing there would follow it.
    if (!fs::exists(fs::symlink_status(path, error))) return path.string();
  }
  return fail("no free name for " + name + " in " + folder);
}

}  // namespace penwick
