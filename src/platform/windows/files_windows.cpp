// Files on Windows: wide paths, handles, and the system's own error codes.
#include <windows.h>
// Kept after windows.h, which they need.
#include <winioctl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/read_limit.h"
#include "platform/temporary_names.h"
#include "platform/windows/handles.h"
#include "platform/windows/wide.h"

namespace penwick::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The reparse tag of a path's own entry, 0 when it is no reparse point or cannot be read.
DWORD reparse_tag(const fs::path& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE found = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(found);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
}

std::int64_t milliseconds_since_epoch(const FILETIME& time) {
  // FILETIME counts 100-nanosecond steps from 1601-01-01.
  const std::int64_t steps = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr std::int64_t kEpoch = 116444736000000000;
  if (steps < kEpoch) return 0;
  return (steps - kEpoch) / 10000;
}

}  // namespace

bool is_link_tag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

Result<FileRead> read_open_handle(HANDLE handle, const std::string& path, std::size_t limit) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return fail(last_error_text());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(handle) != FILE_TYPE_DISK)
    return fail(path + " is not a regular file");
  FileRead file;
  file.modified = milliseconds_since_epoch(info.ftLastWriteTime);
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return fail(too_large_to_open(path, size, limit));
  file.bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == file.bytes.size()) {
      // The file is longer than it said (it grows meanwhile).
      if (used > limit) return fail(too_large_to_open(path, 0, limit));
      file.bytes.resize(std::min(limit + 1, std::max<std::size_t>(used * 2, used + 65536)));
    }
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(file.bytes.size() - used, 1u << 30));
    if (!::ReadFile(handle, file.bytes.data() + used, wanted, &count, nullptr)) return fail(last_error_text());
    if (count == 0) break;
    used += count;
  }
  if (used > limit) return fail(too_large_to_open(path, 0, limit));
  file.bytes.resize(used);
  return file;
}

Result<FileRead> read_regular_file(const std::string& path, std::size_t limit, bool follow_links) {
  if (Status text = check_path_text(path); !text) return fail(text.error());
  const fs::path native = native_path(path);
  // Read in binary, as stored: no line ending is converted and ^Z is no end.
  const Handle handle(::CreateFileW(native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return fail(last_error_text());
  if (!follow_links) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_tag(tag.ReparseTag))
      return fail(path + " is a link, not a regular file");
  }
  return read_open_handle(handle.get(), path, limit);
}

namespace {

Status write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return fail(last_error_text());
    bytes.remove_prefix(written);
  }
  return ok();
}

// The file a link finally names (which need not exist yet); the path itself when it is no link.
fs::path final_target(const fs::path& path) {
  if (!is_link_tag(reparse_tag(path))) return path;
  if (std::optional<fs::path> resolved = platform::canonical(path)) return *resolved;
  return path;
}

// Whether a file's last write is recent enough for a left-behind temporary file of ours.
bool is_recent(const FILETIME& written) {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  // File times count 100-nanosecond ticks.
  const std::uint64_t limit = std::chrono::duration_cast<std::chrono::seconds>(kStaleTemporaryAge).count() * 10'000'000ULL;
  return ticks(now) < ticks(written) + limit;
}

// Removes the program's recent temporary files that no write holds open any more: one still being
// written is open without sharing, so the system refuses to delete it.
void remove_stale_temporaries(const fs::path& folder) {
  WIN32_FIND_DATAW data{};
  const HANDLE found =
      ::FindFirstFileExW((folder / L".*.tmp").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return;
  do {
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        is_temporary_name(to_utf8(data.cFileName)) && is_recent(data.ftLastWriteTime))
      ::DeleteFileW((folder / data.cFileName).c_str());
  } while (::FindNextFileW(found, &data));
  ::FindClose(found);
}

std::string held_by_another_program(const std::string& path, DWORD code) {
  return "Cannot replace " + path +
         " while another program holds it open; close it there and try again: " + windows_error_text(code);
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view bytes, WriteOptions options) {
  if (Status text = check_path_text(path); !text) return text;
  fs::path target = native_path(path);
  if (options.follow_links) target = final_target(target);

  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES &&
                      !(options.follow_links == false && (attributes & FILE_ATTRIBUTE_REPARSE_POINT));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return fail(windows_error_text(error));
  } else if (exists) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(windows_error_text(ERROR_ACCESS_DENIED));
    // A file we may not write must stay unwritten, exactly as a direct write would refuse it.
    if (attributes & FILE_ATTRIBUTE_READONLY) return fail(windows_error_text(ERROR_ACCESS_DENIED));
    const Handle probe(::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!probe) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return fail(held_by_another_program(path, error));
      return fail(windows_error_text(error));
    }
    if (::GetFileType(probe.get()) != FILE_TYPE_DISK) return fail(path + " is not a regular file");
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
  fs::path temporary;
  Handle handle;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16 && !handle; ++attempt) {
    temporary = folder / to_wide(temporary_name());
    // No sharing while it is written: a cleaner cannot take it, and nobody reads a half. An
    // owner-only file needs nothing more: it inherits the folder's access, and the folders in the
    // user's profile where such files are kept already admit the user alone.
    handle = Handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
      error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (!handle) return fail(windows_error_text(error));

  Status status = write_all(handle.get(), bytes);
  if (status && !::FlushFileBuffers(handle.get())) status = fail(last_error_text());
  handle.reset();
  if (status && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD move_error = ::GetLastError();
    status = move_error == ERROR_SHARING_VIOLATION || move_error == ERROR_LOCK_VIOLATION ||
                     (move_error == ERROR_ACCESS_DENIED && exists)
                 ? fail(held_by_another_program(path, move_error))
                 : fail(windows_error_text(move_error));
  }
  if (!status) {
    ::DeleteFileW(temporary.c_str());
    return status;
  }
  remove_stale_temporaries(folder);
  return ok();
}

Status create_folders(const fs::path& folder) {
  if (folder.empty() || is_folder(folder)) return ok();
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && parent != folder.root_path()) {
    if (Status made = create_folders(parent); !made) return made;
  }
  if (::CreateDirectoryW(folder.c_str(), nullptr)) return ok();
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS && is_folder(folder)) return ok();
  return fail(windows_error_text(error));
}

Status create_private_folder(const std::string& folder) { return create_folders(native_path(folder)); }

namespace {

// Whether nothing stands at the path because a folder on the way to it is missing, rather than a
// file standing where a folder should be.
bool missing_on_the_way(const fs::path& path) {
  for (fs::path at = path;; at = at.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return at != path && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (at.parent_path() == at || !at.has_relative_path()) return true;
  }
}

}  // namespace

Result<std::vector<std::string>> folder_names(const std::string& folder) {
  const fs::path native = native_path(folder);
  WIN32_FIND_DATAW data{};
  const HANDLE found =
      ::FindFirstFileExW((native / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return fail(windows_error_text(error));
    if (missing_on_the_way(native)) return std::vector<std::string>();
    return fail(windows_error_text(ERROR_DIRECTORY));
  }
  std::vector<std::string> names;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(to_utf8(name));
  } while (::FindNextFileW(found, &data));
  ::FindClose(found);
  return names;
}

Status remove_file(const std::string& path) {
  if (::DeleteFileW(native_path(path).c_str())) return ok();
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) return ok();
  return fail(windows_error_text(error));
}

bool is_folder(const fs::path& path) {
  // Opening the folder follows links and junctions to what they name.
  const Handle handle(
      ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<bool> file_exists(const std::string& path) {
  const fs::path native = native_path(path);
  const Handle handle(
      ::CreateFileW(native.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return false;
    return fail(windows_error_text(error));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) return fail(last_error_text());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(windows_error_text(ERROR_ACCESS_DENIED));
  return true;
}

OwnType own_type(const fs::path& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE found = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return OwnType::missing;
  ::FindClose(found);
  const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_tag(data.dwReserved0);
  return link ? OwnType::link : OwnType::other;
}

bool is_link(const fs::directory_entry& entry) { return is_link_tag(reparse_tag(entry.path())); }

namespace {

// The reparse data of a symbolic link or a junction (a mount point): the tag, then the offsets and
// lengths in bytes of the two names within `names` (a symbolic link has its flags before them).
struct ReparseHeader {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};

constexpr std::size_t kMostReparseBytes = 16 * 1024;
constexpr std::wstring_view kNtPrefix = L"\\??\\";

Status make_junction(const fs::path& target, const fs::path& link) {
  const std::wstring print = target.native();
  const std::wstring substitute = std::wstring(kNtPrefix) + print;
  const std::size_t names_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(ReparseHeader) + names_bytes, 0);
  ReparseHeader header{};
  header.tag = IO_REPARSE_TAG_MOUNT_POINT;
  header.data_length = static_cast<WORD>(buffer.size() - 8);
  header.substitute_offset = 0;
  header.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  header.print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
  header.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data(), &header, sizeof header);
  char* names = buffer.data() + sizeof header;
  std::memcpy(names, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(names + header.print_offset, print.c_str(), (print.size() + 1) * sizeof(wchar_t));

  if (!::CreateDirectoryW(link.c_str(), nullptr)) return fail(last_error_text());
  const Handle handle(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD returned = 0;
  if (!handle || !::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr)) {
    const DWORD error = ::GetLastError();
    ::RemoveDirectoryW(link.c_str());
    return fail(windows_error_text(error));
  }
  return ok();
}

// Whether a link just made reads back as a link to the target.
bool reads_back(const fs::path& link, const fs::path& target) {
  const std::optional<fs::path> held = read_link(link);
  return own_type(link) == OwnType::link && held && held->native() == target.native();
}

// Takes away whatever a failed attempt left at the path: a link to a folder is removed as a folder.
void remove_leftover(const fs::path& link) {
  if (!::RemoveDirectoryW(link.c_str())) ::DeleteFileW(link.c_str());
}

}  // namespace

std::optional<fs::path> read_link(const fs::path& link) {
  const Handle handle(::CreateFileW(link.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) return std::nullopt;
  std::vector<char> buffer(kMostReparseBytes);
  DWORD returned = 0;
  if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
      returned < sizeof(ReparseHeader))
    return std::nullopt;
  ReparseHeader header{};
  std::memcpy(&header, buffer.data(), sizeof header);
  // A symbolic link keeps four bytes of flags between the lengths and its names.
  std::size_t names = sizeof header;
  if (header.tag == IO_REPARSE_TAG_SYMLINK)
    names += sizeof(ULONG);
  else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT)
    return std::nullopt;
  const auto name_at = [&](WORD offset, WORD length) -> std::optional<std::wstring> {
    if (names + offset + length > returned || length % sizeof(wchar_t) != 0) return std::nullopt;
    std::wstring text(length / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), buffer.data() + names + offset, length);
    return text;
  };
  std::optional<std::wstring> target = name_at(header.print_offset, header.print_length);
  if (!target || target->empty()) {
    // Without a name to show, the name the system follows, less its prefix.
    target = name_at(header.substitute_offset, header.substitute_length);
    if (!target) return std::nullopt;
    if (target->starts_with(kNtPrefix)) target->erase(0, kNtPrefix.size());
  }
  return fs::path(*target);
}

Status make_folder_link(const fs::path& target, const fs::path& link) {
  // Developer mode lets a user make symbolic links; without it a junction does the same for a
  // folder. Some systems (Wine among them) report a link made that does not read back as one: it
  // is taken away, and a junction made instead.
  if (::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    if (reads_back(link, target)) return ok();
    remove_leftover(link);
  }
  if (Status junction = make_junction(target, link); junction) {
    if (reads_back(link, target)) return ok();
    remove_leftover(link);
  }
  return fail("A link to the folder cannot be made on this system.");
}

Status remove_link(const fs::path& link) {
  // A link to a folder and a junction are removed as folders; the folder they name is untouched.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (folder ? ::RemoveDirectoryW(link.c_str()) : ::DeleteFileW(link.c_str())) return ok();
  return fail(last_error_text());
}

}  // namespace penwick::platform
