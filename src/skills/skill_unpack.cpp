/*
 * Unpacks a zip skill package into a new folder under a parent folder, checking the whole archive
 * before writing anything. unpack_skill reads the file into memory and opens it with libzip.
 * checked_entries then validates every entry's name, type, encryption and sizes against the
 * package limits, and top_folder finds where SKILL.md sits. The entries are written into a
 * temporary staging folder beside the target, with any single top folder stripped from their
 * names. The staging folder is renamed onto the target only after every write succeeds; on any
 * failure it is removed.
 */
#include <zip.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "core/text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/temporary_names.h"
#include "skills/skill_package.h"

namespace penwick {

namespace fs = std::filesystem;

namespace {

// Unix mode bits as zip keeps them in the upper 16 bits of the external attributes: the file-type
// mask, its link, regular-file and folder values, and the owner's execute bit.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::uint32_t kUnixFile = 0100000;
constexpr std::uint32_t kUnixFolder = 0040000;
constexpr std::uint32_t kUnixExecutable = 0100;

// One entry as checked before anything is written.
struct ArchiveEntry {
  // The entry's position in the archive, used again to open it for reading.
  zip_uint64_t index = 0;
  std::string name;
  // Set from a trailing slash in the name.
  bool is_folder = false;
  // Taken from the owner's execute bit; false for entries made on a system other than Unix, which
  // carry no mode.
  bool executable = false;
  // The declared uncompressed size; unpack_file holds the bytes actually read to exactly this.
  zip_uint64_t size = 0;
};

// Why an entry's name could land outside the folder it unpacks into, or nothing.
std::optional<std::string> name_problem(std::string_view name) {
  if (name.empty()) return "The package holds an entry with no name.";
  if (name.front() == '/') return "The package holds an entry with an absolute path: " + curly_quoted(name) + ".";
  // A name such as C:foo or c:/x would be read as a drive path on Windows.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return "The package holds an entry with a drive letter: " + curly_quoted(name) + ".";
  }
  if (name.find('\\') != std::string_view::npos) {
    return "The package holds an entry whose name has a backslash, which Windows reads as a folder: " + curly_quoted(name) + ".";
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return "The package holds an entry whose name has a control character.";
  }
  // One trailing slash marks a folder and is dropped; every other empty step is refused below. For
  // example, "a/b/" splits into "a" and "b" and passes, while "a//" leaves "a/", whose second step
  // is empty and fails.
  std::string_view rest = name.ends_with('/') ? name.substr(0, name.size() - 1) : name;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "..") return "The package holds an entry that would land outside its folder: " + curly_quoted(name) + ".";
    if (part.empty() || part == ".") return "The package holds an entry with an empty or \u201C.\u201D step: " + curly_quoted(name) + ".";
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return std::nullopt;
}

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// Every entry, checked against the bounds and the names' rules; nothing is unpacked yet.
Result<std::vector<ArchiveEntry>> checked_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // A negative count means libzip could not read the entry list.
  if (count < 0) return fail(zip_strerror(archive));
  if (static_cast<std::uint64_t>(count) > kMaxPackageEntries) {
    return fail("The package holds more than " + std::to_string(kMaxPackageEntries) + " entries.");
  }
  std::vector<ArchiveEntry> entries;
  std::uint64_t total = 0;
  // The first bad entry fails the whole package, so nothing partial is ever accepted.
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) return fail(zip_strerror(archive));
    // A missing name becomes empty, which name_problem refuses.
    const std::string name = stat.name == nullptr ? std::string() : std::string(stat.name);
    if (auto problem = name_problem(name)) return fail(*problem);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return fail(zip_strerror(archive));
    // Only Unix-made entries carry a mode; others get 0, which passes as an unrecorded type and as
    // not executable.
    const std::uint32_t mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
    const std::uint32_t type = mode & kUnixTypeMask;
    if (type == kUnixLink) return fail("The package holds a link, which could point outside its folder: " + curly_quoted(name) + ".");
    // Type 0 means no type was recorded; any other type besides file and folder, such as a device
    // or pipe, is refused.
    if (type != 0 && type != kUnixFile && type != kUnixFolder) {
      return fail("The package holds " + curly_quoted(name) + ", which is neither a file nor a folder.");
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      return fail("The package entry " + curly_quoted(name) + " is encrypted.");
    }
    // Both sizes are needed, the compressed one for the ratio check below.
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
      return fail("The package entry " + curly_quoted(name) + " does not say how large it is.");
    }
    if (stat.size > kMaxPackageEntryBytes) {
      return fail("The package entry " + curly_quoted(name) + " would unpack to more than " +
                  platform::size_text(kMaxPackageEntryBytes) + ".");
    }
    total += stat.size;
    if (total > kMaxPackageBytes) {
      return fail("The package would unpack to more than " + platform::size_text(kMaxPackageBytes) + ".");
    }
    // Entries no larger than kCompressionRatioFloor are exempt, because small files can pack at
    // high ratios. Above it, the uncompressed size may not exceed comp_size times
    // kMaxCompressionRatio.
    if (stat.size > kCompressionRatioFloor && stat.size > stat.comp_size * kMaxCompressionRatio) {
      return fail("The package entry " + curly_quoted(name) + " is packed more than " + std::to_string(kMaxCompressionRatio) +
                  " to 1, as zip bombs are.");
    }
    const bool is_folder = name.ends_with('/');
    // A folder entry must be empty, since it is never written as a file.
    if (is_folder && stat.size > 0) return fail("The package entry " + curly_quoted(name) + " is a folder with contents.");
    entries.push_back({index, name, is_folder, (mode & kUnixExecutable) != 0, stat.size});
  }
  return entries;
}

// The skill's folder name in the archive ("" when SKILL.md stands at the top), or why there is none.
Result<std::string> top_folder(const std::vector<ArchiveEntry>& entries) {
  // common ends as the first step shared by every name. It becomes empty when any name has no
  // slash or two first steps differ, and once empty it stays empty, because "" differs from any
  // first step.
  bool top_skill_md = false;
  std::optional<std::string> common;
  for (const ArchiveEntry& entry : entries) {
    if (entry.name == "SKILL.md") top_skill_md = true;
    const std::string first = entry.name.substr(0, entry.name.find('/'));
    if (entry.name.find('/') == std::string::npos || (common && *common != first)) {
      common = std::string();
    } else if (!common) {
      common = first;
    }
  }
  // SKILL.md at the top wins even if the other entries share a folder.
  if (top_skill_md) return std::string();
  if (common && !common->empty()) {
    for (const ArchiveEntry& entry : entries) {
      // With one shared top folder, that folder must hold SKILL.md directly: entries "lint/" and
      // "lint/SKILL.md" give "lint".
      if (entry.name == *common + "/SKILL.md") return *common;
    }
  }
  return fail("The package holds no SKILL.md at its top or in its one top folder.");
}

// Writes one entry's bytes, reading no more than it declared.
Status unpack_file(zip_t* archive, const ArchiveEntry& entry, const fs::path& path) {
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, entry.index, 0), zip_fclose);
  if (!file) return fail("The package entry " + curly_quoted(entry.name) + " cannot be read: " + zip_strerror(archive));
  // Sized from the declared size, which checked_entries has already bounded.
  std::string bytes(entry.size, '\0');
  zip_uint64_t filled = 0;
  while (true) {
    char probe = 0;
    // Once the buffer is full, reads go into a one-byte probe, so an extra byte is detected rather
    // than written. A read of 0 then ends the loop.
    char* into = filled < entry.size ? bytes.data() + filled : &probe;
    const zip_uint64_t room = filled < entry.size ? entry.size - filled : 1;
    const zip_int64_t read = zip_fread(file.get(), into, room);
    if (read < 0) {
      return fail("The package entry " + curly_quoted(entry.name) + " cannot be read: " + zip_file_strerror(file.get()));
    }
    if (read == 0) break;
    if (filled >= entry.size) return fail("The package entry " + curly_quoted(entry.name) + " holds more than it declares.");
    filled += static_cast<zip_uint64_t>(read);
  }
  if (filled != entry.size) return fail("The package entry " + curly_quoted(entry.name) + " holds less than it declares.");
  // The file is written in one piece only after all its bytes are read and counted.
  if (Status written = platform::replace_file_atomically(platform::native_text(path), bytes); !written) return written;
  std::error_code ignored;
  // Execute bits are added on top of the written file's mode, and a failure to add them is
  // ignored.
  if (entry.executable) {
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ignored);
  }
  return ok();
}

// Writes each entry under `into` with its first `strip` characters cut off, creating folders as it
// goes. It collects the written files' names as they appear inside the skill folder.
Status unpack_entries(zip_t* archive, const std::vector<ArchiveEntry>& entries, std::size_t strip,
                      const fs::path& into, std::vector<std::string>& files) {
  for (const ArchiveEntry& entry : entries) {
    // strip is the top folder's length plus its slash, such as 5 for "lint/". The top folder's own
    // entry "lint/" then becomes empty and is skipped.
    const std::string inside = entry.name.substr(std::min(strip, entry.name.size()));
    if (inside.empty()) continue;
    const fs::path path = into / platform::native_path(inside);
    // Parent folders are created even when the archive lists no folder entry for them.
    const fs::path folder = entry.is_folder ? path : path.parent_path();
    if (Status created = platform::create_folders(folder); !created) return created;
    if (entry.is_folder) continue;
    if (Status written = unpack_file(archive, entry, path); !written) return written;
    files.push_back(inside);
  }
  return ok();
}

std::string folder_taken(const std::string& name, const std::string& parent) {
  return "A folder named " + curly_quoted(name) + " is already in " + parent + "; nothing was unpacked.";
}

// The archive's file name without its last extension: lint.zip gives lint and lint.v2.zip gives
// lint.v2.
std::string file_stem(const std::string& archive) {
  return platform::path_text(platform::native_path(archive).stem());
}

}  // namespace

Result<UnpackedSkill> unpack_skill(const std::string& archive_path, const std::string& parent) {
  if (Status text = platform::check_path_text(archive_path); !text) return fail(text.error());
  if (Status text = platform::check_path_text(parent); !text) return fail(text.error());
  // The whole archive is read into memory, capped at kMaxPackageArchiveBytes, and libzip reads
  // from that buffer.
  Result<platform::FileRead> read = platform::read_regular_file(archive_path, kMaxPackageArchiveBytes);
  if (!read) return fail(read.error());

  zip_error_t error;
  zip_error_init(&error);
  // A freep of 0 leaves the bytes owned by `read`, which lives until this function returns, past
  // the archive.
  zip_source_t* source = zip_source_buffer_create(read->bytes.data(), read->bytes.size(), 0, &error);
  if (source == nullptr) return fail(zip_error_strerror(&error));
  // On success the archive takes the source; on failure the source is still ours and is freed just
  // below.
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error), zip_discard);
  if (!archive) {
    zip_source_free(source);
    const std::string words = "This file is not a zip archive that can be read: " + std::string(zip_error_strerror(&error)) + ".";
    zip_error_fini(&error);
    return fail(words);
  }
  Result<std::vector<ArchiveEntry>> entries = checked_entries(archive.get());
  if (!entries) return fail(entries.error());
  Result<std::string> top = top_folder(*entries);
  if (!top) return fail(top.error());
  // When SKILL.md is at the top, the folder is named after the archive file.
  const std::string name = top->empty() ? file_stem(archive_path) : *top;
  // A file stem is unchecked, so the name is run through the entry rules again. A slash is refused
  // so the target stays one level below parent.
  if (auto problem = name_problem(name); problem || name.find('/') != std::string::npos) {
    return fail("The package's folder name cannot be used: " + curly_quoted(name) + ".");
  }

  const fs::path parent_folder = platform::native_path(parent);
  const fs::path target = parent_folder / platform::native_path(name);
  // Anything already at the target, of any type, stops the unpack before anything is written.
  if (platform::own_type(target) != platform::OwnType::missing) {
    return fail(folder_taken(name, parent));
  }
  if (Status created = platform::create_folders(parent_folder); !created) return fail(created.error());
  // Unpacked beside the target first and moved into place whole, so that a failure leaves nothing.
  const fs::path staging = parent_folder / platform::temporary_name();
  std::error_code fs_error;
  // create_directory also returns false when the name already exists, so a clash with the
  // temporary name stops here too.
  if (!fs::create_directory(staging, fs_error)) return fail(platform::os_error_text(fs_error));
  UnpackedSkill unpacked;
  Status done = unpack_entries(archive.get(), *entries, top->empty() ? 0 : top->size() + 1, staging, unpacked.files);
  // Checked again after unpacking, because the target may have appeared while the files were
  // written.
  if (done && platform::own_type(target) != platform::OwnType::missing) {
    done = fail(folder_taken(name, parent));
  }
  if (done) {
    fs::rename(staging, target, fs_error);
    if (fs_error) done = fail(platform::os_error_text(fs_error));
  }
  if (!done) {
    // The cleanup's own error is dropped; the failure reported is the earlier one.
    fs::remove_all(staging, fs_error);
    return fail(done.error());
  }
  unpacked.folder = platform::path_text(target);
  return unpacked;
}

}  // namespace penwick
