/*
 * Validates a skill name and installs or removes a skill as a folder link inside the skills
 * folder. install_skill checks the name, the path text, and that the source is a folder, then
 * stops before any change when the platform makes no links. Only then does it create the skills
 * folder and look at what already stands at the target name. uninstall_skill removes only a link
 * and never a real folder or file.
 */
#include "skills/skill_install.h"

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "skills/skills_folder.h"

namespace penwick {

namespace fs = std::filesystem;

std::optional<std::string> validate_skill_name(const std::string& name) {
  if (name.empty()) return "Name cannot be empty.";
  // Length counts bytes. Only ASCII letters, digits, "-" and "_" pass, so a name can hold no path
  // separator and cannot be "." or "..".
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
  if (Status text = platform::check_path_text(dir); !text) return text;
  const fs::path source_folder = platform::native_path(dir);
  if (!platform::is_folder(source_folder)) return fail("Source folder not found.");
  // Where installing makes no links, nothing is created or removed.
  if (!platform::kInstallMakesLinks) return fail(kInstallNeedsLinks);
  const fs::path folder = skills_dir();
  if (Status created = platform::create_folders(folder); !created) return created;

  const fs::path target = folder / name;
  const platform::OwnType existing = platform::own_type(target);
  // A real folder or file of that name is never touched.
  if (existing == platform::OwnType::other)
    return fail("'" + name + "' already exists in ~/.claude/skills and is not a symlink \u2014 not overwriting.");
  // An absolute target keeps the link valid whatever the current folder was when `dir` was written.
  std::error_code error;
  const fs::path source = fs::absolute(source_folder, error);
  if (error) return fail(platform::os_error_text(error));
  if (existing == platform::OwnType::link) {
    // Another skill installed under this name is never replaced unseen; the same skill, or a link
    // whose folder is gone, is linked anew.
    const std::optional<fs::path> linked = platform::canonical(target);
    // When the link resolves to a folder other than the source, the install stops. The message
    // shows the link's own text when it can be read, else its resolved path. A link that does not
    // resolve is replaced.
    if (linked && *linked != platform::canonical(source)) {
      const std::optional<fs::path> written = platform::read_link(target);
      return fail("'" + name + "' already exists in ~/.claude/skills and links to " +
                  platform::path_text(written ? *written : *linked) + " \u2014 not overwriting.");
    }
    // The old link is removed first because make_folder_link is asked to create the target anew.
    if (Status removed = platform::remove_link(target); !removed) return removed;
  }
  return platform::make_folder_link(source, target);
}

Status uninstall_skill(const std::string& name) {
  if (auto problem = validate_skill_name(name)) return fail(*problem);
  const fs::path target = skills_dir() / name;
  const platform::OwnType existing = platform::own_type(target);
  // Removing a name that is absent counts as success.
  if (existing == platform::OwnType::missing) return ok();
  if (existing != platform::OwnType::link) return fail("Not a symlink \u2014 refusing to remove.");
  return platform::remove_link(target);
}

}  // namespace penwick
