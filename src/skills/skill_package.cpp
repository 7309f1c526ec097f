/*
 * Packs a skill folder into a zip archive at a target path, using libzip. package_skill checks
 * both paths, requires a SKILL.md, runs the profile's checks and stops on any error-severity
 * problem. list_entries then walks the folder into archive entries sorted by name, and
 * build_archive writes them into an in-memory zip. Those bytes go to the target in one atomic
 * replace. Every archive name starts with the skill folder's own name, so unpacking gives a single
 * top folder.
 */
#include "skills/skill_package.h"

#include <zip.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "skills/skill_checks.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

// Unix mode words, placed later in the high 16 bits of each entry's external attributes: folders
// get this fixed mode, and files get the regular-file type bits joined with their own permission
// bits.
constexpr std::uint32_t kUnixFolderMode = 0040755;
constexpr std::uint32_t kUnixFileType = 0100000;

struct PackEntry {
  std::string name;  // as in the archive: the top folder, "/", the path inside it
  fs::path path;
  bool is_folder = false;
  std::uint32_t mode = 0;
};

std::string zip_error_words(zip_error_t* error) { return zip_error_strerror(error); }

// The skill's entries in name order, or why it cannot be packed.
Result<std::vector<PackEntry>> list_entries(const fs::path& folder, const std::string& top, const fs::path& target) {
  // The top folder's own entry is always present, even for an empty skill.
  std::vector<PackEntry> entries = {{top + "/", folder, true, kUnixFolderMode}};
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    const fs::path relative = entry.path().lexically_relative(folder);
    if (!platform::is_text(relative)) {
      return fail("The skill holds a file whose name is not text: " + platform::path_text(relative) + ".");
    }
    std::string inside = platform::path_text(relative);
    // Archive names always use '/', whatever the platform's separator.
    std::replace(inside.begin(), inside.end(), platform::separator(), '/');
    // Links are rejected rather than followed, so nothing outside the folder gets packed.
    if (platform::is_link(entry)) return fail("The skill holds a link, which a package cannot carry: " + curly_quoted(inside) + ".");
    const bool is_folder = entry.is_directory(error);
    // The break leaves `error` set, and it is reported after the loop.
    if (error) break;
    if (left_out_of_package(inside, is_folder)) {
      // An omitted folder's contents are not walked at all; node_modules, for example, is skipped
      // whole.
      if (is_folder) walk.disable_recursion_pending();
      continue;
    }
    if (!is_folder && !entry.is_regular_file(error)) {
      return fail("The skill holds " + curly_quoted(inside) + ", which is neither a file nor a folder.");
    }
    std::error_code not_same;
    // When the target lies inside the skill folder, an existing archive there is not packed into
    // the new one; a failed comparison, such as a target not yet written, simply counts as
    // different.
    if (!is_folder && fs::equivalent(entry.path(), target, not_same)) continue;
    const fs::perms perms = entry.status(error).permissions() & fs::perms::mask;
    entries.push_back({top + "/" + inside + (is_folder ? "/" : ""), entry.path(), is_folder,
                       (is_folder ? kUnixFolderMode : kUnixFileType | static_cast<std::uint32_t>(perms))});
    // The count is checked after each push, so the first entry over the limit fails the packing.
    if (entries.size() > kMaxPackageEntries) {
      return fail("The skill holds more than " + std::to_string(kMaxPackageEntries) + " files and folders.");
    }
  }
  if (error) return fail(platform::os_error_text(error));
  // Sorting by archive name makes the entry order independent of directory listing order.
  std::sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });
  return entries;
}

using ZipSource = std::unique_ptr<zip_source_t, decltype(&zip_source_free)>;

// The archive's bytes, built in memory so that the file is written once, atomically.
Result<std::string> build_archive(const std::vector<PackEntry>& entries, std::vector<std::string>& files) {
  zip_error_t error;
  zip_error_init(&error);
  ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error), zip_source_free);
  if (!buffer) return fail(zip_error_words(&error));
  zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  if (archive == nullptr) return fail(zip_error_words(&error));
  // zip_close and zip_discard release the source the archive was opened on; the extra reference
  // keeps the buffer alive, so its bytes can be read back after closing.
  zip_source_keep(buffer.get());
  // Each file's bytes must live until the archive is closed.
  std::deque<std::string> contents;
  std::uint64_t total = 0;
  // Discarding leaves the target untouched, and the buffer is freed by the ZipSource.
  auto give_up = [&](std::string message) -> Result<std::string> {
    zip_discard(archive);
    return fail(std::move(message));
  };
  for (const PackEntry& entry : entries) {
    zip_int64_t index = 0;
    if (entry.is_folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      Result<platform::FileRead> read =
          platform::read_regular_file(platform::native_text(entry.path), kMaxPackageEntryBytes);
      if (!read) return give_up(read.error());
      // Each file is capped on reading by kMaxPackageEntryBytes, and the running total by
      // kMaxPackageBytes.
      total += read->bytes.size();
      if (total > kMaxPackageBytes) {
        return give_up("The skill holds more than " + platform::size_text(kMaxPackageBytes) + " of files.");
      }
      const std::string& bytes = contents.emplace_back(std::move(read->bytes));
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      if (source == nullptr) return give_up(zip_strerror(archive));
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      // libzip takes the source only when zip_file_add succeeds, so on failure it is freed here.
      if (index < 0) zip_source_free(source);
      // `files` lists only files, never folder entries.
      files.push_back(entry.name);
    }
    if (index < 0) return give_up(zip_strerror(archive));
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16);
  }
  // zip_close is what writes the archive into the buffer; on failure the archive is still open and
  // is discarded.
  if (zip_close(archive) != 0) return give_up(zip_strerror(archive));

  zip_stat_t stat;
  // The buffer must be stat'ed for its size and opened before its bytes can be read out.
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
    return fail(zip_error_words(zip_source_error(buffer.get())));
  }
  std::string bytes(stat.size, '\0');
  const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
  zip_source_close(buffer.get());
  // A short or failed read is treated as failure, so a partial archive is never returned.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) return fail("The package could not be put together.");
  return bytes;
}

// "The checks find …" with each error on a line of its own.
std::string checks_stop_words(const std::string& name, const std::vector<SkillProblem>& errors) {
  std::string words = "The checks find " + std::string(errors.size() == 1 ? "an error" : "errors") + " in " +
                      curly_quoted(name) + "; mend " + (errors.size() == 1 ? "it" : "them") + " before packaging:";
  for (const SkillProblem& problem : errors) {
    words += "\n\u2022 " + problem.message;
    // A line of 0 means the problem has no line, and none is shown.
    if (problem.line > 0) words += " (line " + std::to_string(problem.line) + ")";
  }
  return words;
}

}  // namespace

// Folder names are matched at any depth, except "evals", which is left out only at the top:
// "scripts/evals" is kept. Files named .DS_Store or ending in .pyc are left out anywhere.
bool left_out_of_package(std::string_view relative_path, bool is_folder) {
  const std::size_t slash = relative_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  if (is_folder) return name == "__pycache__" || name == "node_modules" || relative_path == "evals";
  return name == ".DS_Store" || name.ends_with(".pyc");
}

Result<PackedSkill> package_skill(const std::string& folder, const std::string& target, CheckProfile profile) {
  if (Status text = platform::check_path_text(folder); !text) return fail(text.error());
  if (Status text = platform::check_path_text(target); !text) return fail(text.error());
  // A trailing separator survives lexically_normal, so "skills/pdf/" has an empty filename; the
  // top name is then taken from the parent path, giving "pdf".
  const fs::path skill_folder = platform::native_path(folder).lexically_normal();
  if (!platform::is_folder(skill_folder)) return fail("Skill folder not found: " + folder);
  const fs::path skill_md = skill_folder / "SKILL.md";
  // Any entry named SKILL.md passes here; check_skill_file is what reads it.
  if (platform::own_type(skill_md) == platform::OwnType::missing) return fail("The folder holds no SKILL.md: " + folder);

  Result<std::vector<SkillProblem>> problems = check_skill_file(skill_md, profile);
  if (!problems) return fail(problems.error());
  std::vector<SkillProblem> errors;
  // Only error-severity problems stop the packing; warnings do not.
  std::copy_if(problems->begin(), problems->end(), std::back_inserter(errors),
               [](const SkillProblem& problem) { return problem.severity == Severity::error; });
  const fs::path top = skill_folder.filename().empty() ? skill_folder.parent_path().filename() : skill_folder.filename();
  const std::string name = platform::path_text(top);
  if (!errors.empty()) return fail(checks_stop_words(name, errors));

  Result<std::vector<PackEntry>> entries = list_entries(skill_folder, name, platform::native_path(target));
  if (!entries) return fail(entries.error());
  PackedSkill packed;
  Result<std::string> bytes = build_archive(*entries, packed.files);
  if (!bytes) return fail(bytes.error());
  // The target is written only once the whole archive has been built, so a failure earlier leaves
  // any existing file as it was.
  if (Status written = platform::replace_file_atomically(target, *bytes); !written) return fail(written.error());
  packed.path = target;
  packed.bytes = bytes->size();
  return packed;
}

}  // namespace penwick
