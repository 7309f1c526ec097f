/*
 * Reads a SKILL.md into a SkillRecord and SkillFacts. skill_text turns a platform read into text
 * only when the bytes are valid UTF-8. read_skill_with_facts checks the path, derives the folder
 * name, parses the frontmatter and fills both structures. read_skill_file keeps only the record.
 * read_skill then fills the installation members by looking the folder's canonical path up in a
 * skills-folder listing, either one it is given or one read at that moment.
 */
#include "skills/skill_reader.h"

#include <utility>

#include "core/text.h"
#include "platform/path.h"
#include "skills/skill_document.h"

namespace penwick {

namespace fs = std::filesystem;

std::optional<SkillFileText> skill_text(Result<platform::FileRead> file) {
  // A failed read and invalid UTF-8 both give nothing, so callers cannot tell them apart.
  if (!file || !is_valid_utf8(file->bytes)) return std::nullopt;
  return SkillFileText{std::move(file->bytes), file->modified};
}

std::optional<SkillFileText> read_skill_text(const std::string& skill_md) {
  // A named pipe called SKILL.md is refused without waiting for a writer, and a huge file without
  // reading it: one such skill must never cost the others.
  return skill_text(platform::read_regular_file(skill_md, platform::kMaxReadBytes));
}

std::optional<SkillFileText> read_skill_text(const fs::path& skill_md) {
  return read_skill_text(platform::path_text(skill_md));
}

std::optional<std::string> skill_folder_name(const fs::path& folder) {
  fs::path current = folder;
  // "a/" and "a/." name the folder a.
  while (current.has_relative_path() && (current.filename().empty() || current.filename() == ".")) {
    current = current.parent_path();
  }
  const fs::path name = current.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return platform::path_text(name);
}

std::optional<ReadSkill> read_skill_with_facts(const fs::path& skill_md) {
  // A path that is not text could only be shown and stored changed, and then no longer found; one
  // holding a NUL would name a shorter path to the system.
  if (!skill_md.has_parent_path() || !platform::is_text(skill_md)) return std::nullopt;
  std::string path = platform::path_text(skill_md);
  if (!platform::check_path_text(path)) return std::nullopt;
  const fs::path folder = skill_md.parent_path();
  std::optional<std::string> folder_name = skill_folder_name(folder);
  if (!folder_name) return std::nullopt;
  std::optional<SkillFileText> file = read_skill_text(path);
  if (!file) return std::nullopt;

  const SkillDocument document = read_skill_document(file->text);
  ReadSkill read;
  SkillRecord& record = read.record;
  // The displayed name is always the folder's name, and the frontmatter name is kept beside it:
  // folder "pdf" with name "pdf-tools" sets name_mismatch, while a missing name: key never does.
  record.name = *folder_name;
  record.folder_name = std::move(*folder_name);
  record.fm_name = document.text_of("name");
  record.name_mismatch = !record.fm_name.empty() && record.fm_name != record.folder_name;
  record.description = document.text_of("description");
  record.dir = platform::path_text(folder);
  record.path = std::move(path);
  record.modified = file->modified;

  // A file without an opening frontmatter line reports no frontmatter error.
  read.facts.frontmatter_error =
      document.opened && (!document.closed || !document.valid_yaml() || !document.mapping);
  read.facts.when_to_use = document.text_of("when_to_use");
  if (const FrontmatterEntry* hidden = document.find("disable-model-invocation")) {
    const std::string& value = hidden->value.text;
    // Only a plain scalar true, True or TRUE hides the skill. A quoted "true", "yes" or a missing
    // key leaves it model-invocable.
    read.facts.model_invocable =
        !(hidden->value.plain && (value == "true" || value == "True" || value == "TRUE"));
  }
  return read;
}

std::optional<SkillRecord> read_skill_file(const fs::path& skill_md) {
  std::optional<ReadSkill> read = read_skill_with_facts(skill_md);
  if (!read) return std::nullopt;
  return std::move(read->record);
}

void mark_installation(SkillRecord& record, const SkillsFolderEntry* entry) {
  record.installed = entry != nullptr;
  record.installed_as = entry ? entry->name : std::string();
  record.install_path = entry ? platform::path_text(entry->path) : std::string();
  // The kind is "none" without an entry, "symlink" for a link entry, and "copy" otherwise.
  record.install_kind = entry == nullptr ? "none" : entry->is_link ? "symlink" : "copy";
}

namespace {

void look_up_installation(SkillRecord& record, const fs::path& folder, const SkillsFolderListing& installed) {
  // When the folder cannot be canonicalized, for example because it is gone, the skill reads as
  // not installed.
  const std::optional<fs::path> canonical = platform::canonical(folder);
  mark_installation(record, canonical ? installed.find(*canonical) : nullptr);
}

}  // namespace

std::optional<SkillRecord> read_skill(const fs::path& skill_md, const SkillsFolderListing& installed) {
  std::optional<SkillRecord> record = read_skill_file(skill_md);
  if (record) look_up_installation(*record, skill_md.parent_path(), installed);
  return record;
}

std::optional<SkillRecord> read_skill(const fs::path& skill_md) {
  std::optional<SkillRecord> record = read_skill_file(skill_md);
  // The skills folder is listed afresh on every call. When reading many skills, pass one listing
  // to the other overload instead.
  if (record) look_up_installation(*record, skill_md.parent_path(), SkillsFolderListing::read(skills_dir()));
  return record;
}

}  // namespace penwick
