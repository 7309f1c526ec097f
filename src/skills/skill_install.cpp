#include "skills/skill_install.h"

#include <algorithm>
#include <filesystem>

#include "core/os_error.h"
#include "files/regular_file.h"
#include "skills/skills_folder.h"

namespace penwick {

namespace fs = std::filesystem;

std::optional<std::string> validate_skill_name(const std::string& name) {
  if (name.empty()) return "Name cannot be empty.";
  if (name.size() > 64) return "Name is too long (max 64 characters).";
  const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!allowed) return "Use only letters, numbers, hyphens and underscores.";
  if (name.front() == '-' || name.front() == '_') return "Name must start with a letter or number.";
  return std::nullopt;
}

Status install_skill(const std::string& dir, const std::string& name) {
  if (auto problem = validate_skill_name(name)) return fail(*problem);
  if (Status text = check_path_text(dir); !text) return text;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return fail("Source folder not found.");
#if defined(_WIN32)
  return fail("Installing skills via symlink is supported on macOS/Linux only.");
#else
  const fs::path folder = skills_dir();
  fs::create_directories(folder, error);
  if (error) return fail(os_error_text(error));

  const fs::path target = folder / name;
  const fs::file_status existing = fs::symlink_status(target, error);
  if (!error && fs::exists(existing)) {
    if (!fs::is_symlink(existing)) {
      return fail("'" + name + "' already exists in ~/.claude/skills and is not a symlink \u2014 not overwriting.");
    }
    fs::remove(target, error);
    if (error) return fail(os_error_text(error));
  }
  // An absolute target keeps the link valid whatever the current folder was when `dir` was written.
  const fs::path source = fs::absolute(dir, error);
  if (error) return fail(os_error_text(error));
  fs::create_directory_symlink(source, target, error);
  if (error) return fail(os_error_text(error));
  return ok();
#endif
}

Status uninstall_skill(const std::string& name) {
  if (auto problem = validate_skill_name(name)) return fail(*problem);
  const fs::path target = skills_dir() / name;
  std::error_code error;
  const fs::file_status existing = fs::symlink_status(target, error);
  if (error || !fs::exists(existing)) return ok();
  if (!fs::is_symlink(existing)) return fail("Not a symlink \u2014 refusing to remove.");
  fs::remove(target, error);
  if (error) return fail(os_error_text(error));
  return ok();
}

}  // namespace penwick
