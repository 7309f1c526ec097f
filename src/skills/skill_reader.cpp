#include "skills/skill_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text.h"
#include "files/regular_file.h"
#include "skills/frontmatter.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

std::int64_t milliseconds_since_epoch(const struct stat& info) {
#if defined(__APPLE__)
  const struct timespec& time = info.st_mtimespec;
#else
  const struct timespec& time = info.st_mtim;
#endif
  if (time.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace

std::optional<SkillFileText> read_skill_text_at(int folder_fd, const char* name, bool follow_links) {
  // A named pipe called SKILL.md is refused without waiting for a writer, and a huge file without
  // reading it: one such skill must never cost the others.
  Result<int> fd = open_regular_file_at(folder_fd, name, name, follow_links);
  if (!fd) return std::nullopt;
  SkillFileText file;
  struct stat info {};
  if (::fstat(*fd, &info) == 0) file.modified = milliseconds_since_epoch(info);
  Result<std::string> text = read_open_file(*fd, name);
  ::close(*fd);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  file.text = std::move(*text);
  return file;
}

std::optional<std::string> skill_folder_name(const fs::path& folder) {
  fs::path current = folder;
  // "a/" and "a/." name the folder a.
  while (current.has_relative_path() && (current.filename().empty() || current.filename() == ".")) {
    current = current.parent_path();
  }
  const fs::path name = current.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return path_text(name);
}

std::optional<SkillRecord> read_skill_file(const fs::path& skill_md) {
  // A path that is not text could only be shown and stored changed, and then no longer found; one
  // holding a NUL would name a shorter path to the system.
  if (!skill_md.has_parent_path() || !is_valid_utf8(skill_md.native()) || !check_path_text(skill_md.native()))
    return std::nullopt;
  const fs::path folder = skill_md.parent_path();
  std::optional<std::string> folder_name = skill_folder_name(folder);
  if (!folder_name) return std::nullopt;
  std::optional<SkillFileText> file = read_skill_text_at(AT_FDCWD, skill_md.c_str(), true);
  if (!file) return std::nullopt;

  std::string_view text = file->text;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Frontmatter frontmatter = read_frontmatter(text);

  SkillRecord record;
  record.name = *folder_name;
  record.folder_name = std::move(*folder_name);
  record.name_mismatch = !frontmatter.name.empty() && frontmatter.name != record.folder_name;
  record.fm_name = std::move(frontmatter.name);
  record.description = std::move(frontmatter.description);
  record.dir = path_text(folder);
  record.path = path_text(skill_md);
  record.modified = file->modified;
  return record;
}

void mark_installation(SkillRecord& record, const SkillsFolderEntry* entry) {
  record.installed = entry != nullptr;
  record.installed_as = entry ? entry->name : std::string();
  record.install_path = entry ? path_text(entry->path) : std::string();
  record.install_kind = entry == nullptr ? "none" : entry->is_link ? "symlink" : "copy";
}

namespace {

void look_up_installation(SkillRecord& record, const fs::path& folder, const SkillsFolderListing& installed) {
  std::error_code error;
  const fs::path canonical = fs::canonical(folder, error);
  mark_installation(record, error ? nullptr : installed.find(canonical));
}

}  // namespace

std::optional<SkillRecord> read_skill(const fs::path& skill_md, const SkillsFolderListing& installed) {
  std::optional<SkillRecord> record = read_skill_file(skill_md);
  if (record) look_up_installation(*record, skill_md.parent_path(), installed);
  return record;
}

std::optional<SkillRecord> read_skill(const fs::path& skill_md) {
  std::optional<SkillRecord> record = read_skill_file(skill_md);
  if (record) look_up_installation(*record, skill_md.parent_path(), SkillsFolderListing::read(skills_dir()));
  return record;
}

}  // namespace penwick
