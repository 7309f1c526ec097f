#include "skills/skills_folder.h"

#include <cstdlib>

#include "core/os_error.h"
#include "core/text.h"
#include "files/file_commands.h"

namespace penwick {

std::filesystem::path skills_dir() {
  std::filesystem::path home;
  const char* value = std::getenv("HOME");
  if (value != nullptr && is_valid_utf8(value)) home = value;
  return home / ".claude" / "skills";
}

Status reveal_skills_folder(Host& host) {
  const std::filesystem::path folder = skills_dir();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(os_error_text(error));
  return host.start_detached(system_opener(), {folder.string()});
}

}  // namespace penwick
