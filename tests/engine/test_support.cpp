/*
 * Supplies the helpers the engine tests share: throwaway folders under the system temp folder,
 * byte-exact file reads and writes, file identity, modification times and sparse resizing,
 * environment guards that put the old value back, and a fake host that records what it is sent or
 * fails on demand. On POSIX it also mounts tmpfs or loop-backed ext4 file systems inside a private
 * mount namespace entered once per process, locks folders in a way that also binds root, runs a
 * check as an unprivileged child and caps the size of written files. IsolatedHome points the home
 * and config variables at a fresh TempDir, and both are restored when it goes away.
 */
#include "test_support.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
// Kept after windows.h, which it needs.
#include <winioctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "core/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"

namespace penwick::testing {

// Tries up to 100 random names. create_directory returns false when the name already exists, so a
// clash just moves on to the next name, while other failures throw from the call itself.
TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("penwick-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      m_path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

// Every call here takes an error_code, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write permission first, so that a test that locked a folder still cleans up.
  for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are skipped so that a folder outside the TempDir never has its permissions changed.
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(m_path, ignored);
}

// Missing parent folders are made first, and binary mode writes the bytes untranslated. The full
// path is returned for the caller to use.
fs::path TempDir::write(const fs::path& relative, std::string_view bytes) const {
  const fs::path target = m_path / relative;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return target;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives one number per file. On Windows the high and low halves of the file index are joined, so
// high 1 and low 2 give 0x100000002. On POSIX it is the inode, and stat follows links to their
// target. 0 means the file could not be opened or read.
std::uint64_t file_identity(const fs::path& path) {
#if defined(_WIN32)
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too, and no access rights are needed to read
  // the index.
  const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  return read ? (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#else
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
#endif
}

void set_modified(const fs::path& path, std::chrono::sys_time<std::chrono::nanoseconds> when) {
#if defined(_WIN32)
  // FILETIME counts 100-nanosecond steps from 1601-01-01.
  const std::int64_t steps = when.time_since_epoch().count() / 100 + 116444736000000000LL;
  // FILETIME holds the 64-bit count as two 32-bit halves, low first.
  const FILETIME time{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + platform::path_text(path));
  const bool set = ::SetFileTime(handle, nullptr, nullptr, &time);
  ::CloseHandle(handle);
  if (!set) throw std::runtime_error("cannot set the time of " + platform::path_text(path));
#else
  // file_clock::from_sys moves the system time onto the clock that the file system uses.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
#endif
}

// Grows or shrinks the file without writing its contents, so a test can make a terabyte file
// cheaply. The POSIX extension reads back as zeros.
void resize_file(const fs::path& path, std::uint64_t bytes) {
#if defined(_WIN32)
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + platform::path_text(path));
  DWORD returned = 0;
  (void)::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(bytes);
  const bool sized = ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
  ::CloseHandle(handle);
  if (!sized) throw std::runtime_error("cannot resize " + platform::path_text(path));
#else
  fs::resize_file(path, bytes);
#endif
}

namespace {

// On Windows a value that is not valid UTF-8 is rebuilt piece by piece. At each byte the shortest
// valid sequence of one to four bytes is converted. A byte that starts no such sequence becomes
// the lone surrogate 0xDC00 plus its value, so "/h\xFFome" keeps '/', 'h' and "ome", and 0xFF
// becomes U+DCFF. Both the C runtime's copy and the process environment are set.
void set_environment_bytes(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  if (value && !is_valid_utf8(*value)) {
    std::wstring wide;
    const std::string_view bytes = *value;
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t length = 1;
      while (length <= 4 && !is_valid_utf8(bytes.substr(i, length))) ++length;
      if (length <= 4 && i + length <= bytes.size()) {
        wide += platform::native_path(bytes.substr(i, length)).native();
        i += length;
      } else {
        wide += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
        ++i;
      }
    }
    ::_wputenv((platform::native_path(name).native() + L"=" + wide).c_str());
    ::SetEnvironmentVariableW(platform::native_path(name).c_str(), wide.c_str());
    return;
  }
#endif
  platform::set_environment(name.c_str(), value);
}

}  // namespace

// m_old stays empty when the variable was unset, and the destructor hands back whatever was saved.
EnvGuard::EnvGuard(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
  if (const platform::EnvironmentValue old = platform::environment(m_name.c_str()); old.set) m_old = old.value;
  set_environment_bytes(m_name, value);
}

EnvGuard::~EnvGuard() { platform::set_environment(m_name.c_str(), m_old); }

IsolatedHome::IsolatedHome()
    : m_home(platform::home_variable(), platform::path_text(m_dir.path())),
      m_config(kConfigVariable, platform::path_text(m_dir.path() / ".config")) {}

#if !defined(_WIN32)

namespace {

// Mounts made by this test process stay in a namespace of its own, so that nothing outlives it.
std::optional<std::string> own_mount_namespace() {
  static bool own_namespace = false;
  if (own_namespace) return std::nullopt;
  // A failure leaves own_namespace false, so a later mount tries again. Once it succeeds, later
  // calls skip the work.
  if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own: ") + std::strerror(errno);
  // Private, so that no mount made here reaches the rest of the system.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make mounts private: ") + std::strerror(errno);
  own_namespace = true;
  return std::nullopt;
}

}  // namespace

TmpfsMount::TmpfsMount(fs::path folder, std::size_t bytes, bool read_only) : m_folder(std::move(folder)) {
  // Every failure is kept in m_problem instead of thrown, so the test can skip with the reason.
  if ((m_problem = own_mount_namespace())) return;
  // mode=0777 lets a child that has dropped root write there. size caps the bytes the tmpfs will
  // hold.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    m_problem = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  // A read-only tmpfs is mounted writable first and then remounted read-only.
  if (read_only && ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    m_problem = std::string("cannot make the tmpfs read-only: ") + std::strerror(errno);
}

TmpfsMount::~TmpfsMount() {
  // Unmounts when the mount succeeded, which includes the case where only the read-only remount
  // failed. MNT_DETACH detaches at once even if files are still open.
  if (!m_problem || m_problem->starts_with("cannot make the tmpfs")) (void)::umount2(m_folder.c_str(), MNT_DETACH);
}

Ext4Mount::Ext4Mount(fs::path folder, std::size_t bytes) : m_folder(std::move(folder)) {
  if ((m_problem = own_mount_namespace())) return;
  // The image lives in this object's own TempDir and is grown to its size without being written.
  // mkfs formats the regular file with -F, reserves no blocks for root with -m 0, and only the
  // exit status of each command counts.
  const fs::path image = m_image.path() / "disk.img";
  std::error_code error;
  { std::ofstream(image, std::ios::binary).flush(); }
  fs::resize_file(image, bytes, error);
  if (error) {
    m_problem = "cannot make the disk image: " + error.message();
    return;
  }
  const std::string make = "mkfs.ext4 -q -F -m 0 '" + image.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    m_problem = std::string("cannot make an ext4 file system (mkfs.ext4)");
    return;
  }
  const std::string mount = "mount -o loop '" + image.string() + "' '" + m_folder.string() + "' >/dev/null 2>&1";
  if (std::system(mount.c_str()) != 0) m_problem = std::string("cannot mount a loop device");
}

Ext4Mount::~Ext4Mount() {
  // Unmounts only when the image was made, formatted and mounted.
  if (!m_problem) (void)::umount2(m_folder.c_str(), MNT_DETACH);
}

namespace {

std::optional<std::string> set_immutable(const fs::path& folder, bool immutable) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open the folder: ") + std::strerror(errno);
  int flags = 0;
  std::optional<std::string> problem;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    problem = std::string("no file attributes here: ") + std::strerror(errno);
  } else {
    // Only the immutable bit changes, and every other attribute read back is kept.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
      problem = std::string("cannot set the immutable attribute: ") + std::strerror(errno);
  }
  ::close(fd);
  return problem;
}

}  // namespace

// A non-root owner loses write permission, which stops entries being added or removed. Root
// ignores mode bits, so it needs the immutable attribute, and that fails on file systems without
// attributes.
std::optional<std::string> lock_folder(const fs::path& folder) {
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return std::nullopt;
  }
  return set_immutable(folder, true);
}

void unlock_folder(const fs::path& folder) {
  if (::geteuid() == 0)
    (void)set_immutable(folder, false);
  else
    fs::permissions(folder, fs::perms::owner_all);
}

std::optional<std::string> run_unprivileged(const std::function<std::optional<std::string>()>& body) {
  // Without root the body runs in this process.
  if (::geteuid() != 0) return body();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::string("SKIP: no user \"nobody\" to drop root's privileges to");
  int channel[2];
  if (::pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    // Groups go before the user ID, because once setuid drops root the child can no longer change
    // its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
      report = std::string("cannot become nobody: ") + std::strerror(errno);
    else if (std::optional<std::string> failure = body())
      report = *failure;
    (void)!::write(channel[1], report.data(), report.size());
    ::_exit(report.empty() ? 0 : 1);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  // Reads until end of file. That only comes once the child ends, because the parent closed its
  // own write end above.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  // A child that was killed, or that failed without writing a report, still yields a message.
  return report.empty() ? std::string("the unprivileged child failed") : report;
}

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  // The ignored signal stays ignored after the destructor.
  std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit changes, so the hard limit stays and the old soft limit can be put back.
  m_old_soft = limit.rlim_cur;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = m_old_soft;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

#endif  // !_WIN32

std::optional<std::string> link_folder(const fs::path& target, const fs::path& link) {
#if defined(_WIN32)
  // The link is given an absolute target.
  const Status made = platform::make_folder_link(fs::absolute(target), link);
  if (!made) return "neither a symbolic link nor a junction reads back here (" + made.error() + ")";
  return std::nullopt;
#else
  // On POSIX a failure throws rather than returning a reason.
  fs::create_directory_symlink(target, link);
  return std::nullopt;
#endif
}

std::optional<std::string> folder_links_unavailable() {
  // Probed once per process in a scratch folder. No value means folder links work here.
  static const std::optional<std::string> problem = [] {
    const TempDir probe;
    fs::create_directory(probe / "target");
    return link_folder(probe / "target", probe / "link");
  }();
  return problem;
}

// Converts separators to the platform's own, so "a/b" reads "a\b" on Windows, which is the form
// the scan reports.
std::string written(const fs::path& path) { return platform::path_text(fs::path(path).make_preferred()); }

Status FakeHost::emit(std::string_view event, const Json& payload) {
  // With a failure set, every call fails with that message and records nothing.
  if (emit_failure) return fail(*emit_failure);
  events.push_back({std::string(event), payload});
  return ok();
}

Status FakeHost::settings_changed(const Json& settings) {
  if (announce_failure) return fail(*announce_failure);
  // The payload is parsed back into Settings so tests compare fields, and a payload that does not
  // parse counts as a failure.
  Result<Settings> read = settings_from_json(settings);
  if (!read) return fail("the announced settings do not read back: " + read.error());
  announced.push_back(std::move(*read));
  return ok();
}

Status FakeHost::start_detached(const std::string& program, const std::vector<std::string>& args) {
  if (start_failure) return fail(*start_failure);
  started.push_back({program, args});
  return ok();
}

}  // namespace penwick::testing
