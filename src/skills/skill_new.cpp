/*
 * Creates a new skill folder holding a starter SKILL.md, and checks the proposed name first.
 * new_skill_name_problem applies the skills-folder entry rule, then the profile's name rule, then
 * looks for anything already at parent/name. create_skill runs that check again and then makes the
 * parent folders, the skill folder and the file. If the file cannot be written, it removes the
 * skill folder. new_skill_parent picks the default parent from the settings.
 */
#include "skills/skill_new.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "settings/settings.h"
#include "skills/skill_install.h"
#include "skills/skill_names.h"
#include "skills/skills_folder.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

std::string folder_taken(const std::string& name, const std::string& parent) {
  return "A folder named \u201C" + name + "\u201D is already in " + parent + "; choose another name.";
}

}  // namespace

std::string new_skill_parent() {
  const Settings settings = load_settings();
  if (!settings.sources.empty()) return settings.sources.front();
  return platform::path_text(skills_dir());
}

std::optional<std::string> new_skill_name_problem(const std::string& name, const std::string& parent,
                                                  CheckProfile profile) {
  // The checks stop at the first one that fails, and only its message is given.
  if (auto problem = validate_skill_name(name)) return problem;
  // An empty folder skips the folder-name comparison, and only the first of the profile's problems
  // is reported.
  const std::vector<NameProblem> problems = name_rule_problems(name, {}, profile);
  if (!problems.empty()) return problems.front().message;
  // When the parent is empty or not usable as path text, only the name is judged and nothing on
  // disk is looked at.
  if (parent.empty() || !platform::check_path_text(parent)) return std::nullopt;
  // Any entry that is not missing counts as taken, whether it is a folder, a file or a link.
  if (platform::own_type(platform::native_path(parent) / name) != platform::OwnType::missing) {
    return folder_taken(name, parent);
  }
  return std::nullopt;
}

std::string new_skill_text(const std::string& name) {
  return "---\n"
         "name: " + name + "\n"
         "description:\n"
         "---\n"
         "\n"
         "# " + name + "\n"
         "\n"
         "Write above, in the description, what this skill does and when Claude should use it.\n"
         "\n"
         "## Instructions\n"
         "\n"
         "1. \n"
         "\n"
         "## Examples\n"
         "\n";
}

Result<NewSkill> create_skill(const std::string& parent, const std::string& name, CheckProfile profile) {
  if (Status text = platform::check_path_text(parent); !text) return fail(text.error());
  if (parent.empty()) return fail("Choose a folder for the new skill.");
  if (auto problem = new_skill_name_problem(name, parent, profile)) return fail(*problem);
  const fs::path parent_folder = platform::native_path(parent);
  // Missing parent folders are created before the skill folder, so a parent that does not exist
  // yet is accepted.
  if (Status created = platform::create_folders(parent_folder); !created) return fail(created.error());
  const fs::path folder = parent_folder / name;
  std::error_code error;
  // create_directory answers false when something is already there, so a folder made meanwhile is left alone.
  if (!fs::create_directory(folder, error)) {
    // An OS error is reported as such; a false result without an error means the entry already
    // exists.
    if (error) return fail(platform::os_error_text(error));
    return fail(folder_taken(name, parent));
  }
  const std::string skill_md = platform::path_text(folder / "SKILL.md");
  if (Status written = platform::replace_file_atomically(skill_md, new_skill_text(name)); !written) {
    // Only the folder just made is removed, and the outcome of that removal is not checked.
    fs::remove(folder, error);
    return fail(written.error());
  }
  return NewSkill{platform::path_text(folder), skill_md};
}

}  // namespace penwick
