// File and shell commands on the real file system, and the choice of the file to open at start.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "files/file_commands.h"
#include "files/free_file_name.h"
#include "files/pending_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"
#include "test_support.h"

#if defined(_WIN32)
#include "platform/os_error.h"
#endif

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::read_bytes;
using testing::TempDir;

// One case of reading a file back: the bytes put on disk, whether the read should succeed, and
// what it should give back, which is the text on success or the error message on failure.
struct ReadCase {
  const char* label;
  std::string bytes;
  bool ok;
  std::string expected;  // the text, or the error
};

class ReadFile : public ::testing::TestWithParam<ReadCase> {};

// Each case writes its bytes to a fresh file, reads them back, and then compares either the text
// or the error, depending on what the case expects.
TEST_P(ReadFile, gives_the_bytes_unchanged_or_the_error) {
  TempDir dir;
  const ReadCase& c = GetParam();
  const auto file = dir.write("f.md", c.bytes);
  const Result<std::string> text = read_file(file.string());
  // On a mismatch, the message prints whichever of text or error the read produced, so the failure
  // shows what came back instead.
  ASSERT_EQ(text.ok(), c.ok) << (text.ok() ? *text : text.error());
  EXPECT_EQ(c.ok ? *text : text.error(), c.expected);
}

// The reads keep a byte order mark, CR LF pairs and a 0x1A byte exactly as they were, so nothing
// is normalised. Bytes that are not valid UTF-8 fail as a whole with one fixed message. Each
// case's label becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    files, ReadFile,
    ::testing::Values(ReadCase{"bom_kept", "\xEF\xBB\xBF# T\n", true, "\xEF\xBB\xBF# T\n"},
                      ReadCase{"crlf_kept", "a\r\nb\r\n", true, "a\r\nb\r\n"},
                      ReadCase{"lf_and_ctrl_z_kept",
                               "a\nb\x1A"
                               "c\n",
                               true,
                               "a\nb\x1A"
                               "c\n"},
                      ReadCase{"empty", "", true, ""},
                      ReadCase{"latin1_rejected", "caf\xE9 au lait", false, "stream did not contain valid UTF-8"},
                      ReadCase{"truncated_sequence_rejected", "ok \xE2\x82", false,
                               "stream did not contain valid UTF-8"},
                      ReadCase{"surrogate_rejected", "\xED\xA0\x80", false, "stream did not contain valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(read_file, reports_the_systems_error_with_its_number) {
  TempDir dir;
#if defined(_WIN32)
  // The system's own messages, in its language: "The system cannot find the file specified." and the like.
  EXPECT_EQ(read_file(platform::path_text(dir / "missing.md")).error(), platform::os_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(read_file(platform::path_text(dir.path())).error(), platform::os_error_text(ERROR_ACCESS_DENIED));
  // The Windows message for the missing-file code must end in the same " (os error N)" suffix that
  // the POSIX branch shows.
  EXPECT_TRUE(platform::os_error_text(ERROR_FILE_NOT_FOUND).ends_with(". (os error 2)")) << platform::os_error_text(ERROR_FILE_NOT_FOUND);
#else
  // Errors read as the system's text followed by the errno value: 2 for a missing file and 21 for
  // a directory.
  EXPECT_EQ(read_file((dir / "missing.md").string()).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(dir.path().string()).error(), "Is a directory (os error 21)");
#endif
}

TEST(write_file, writes_exactly_the_text_given) {
  TempDir dir;
  const auto file = dir / "new.md";
  ASSERT_TRUE(write_file(file.string(), "a\nb\r\n\xEF\xBB\xBF"));
  EXPECT_EQ(read_bytes(file), "a\nb\r\n\xEF\xBB\xBF");
  ASSERT_TRUE(write_file(file.string(), ""));
  EXPECT_EQ(read_bytes(file), "");
}

TEST(write_file, fails_in_a_missing_folder_and_creates_nothing) {
  TempDir dir;
  const auto file = dir / "missing" / "a.md";
#if defined(_WIN32)
  EXPECT_EQ(write_file(file.string(), "x").error(), platform::os_error_text(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(write_file(file.string(), "x").error(), "No such file or directory (os error 2)");
#endif
  // A failed write must not create the missing parent folder on its way to failing.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Links, permission bits and a size limit per process are POSIX facilities.
#if !defined(_WIN32)
TEST(write_file, replaces_through_a_link_and_the_link_stays_a_link) {
  TempDir dir;
  const auto real = dir.write("real/skill.md", "old");
  const auto link = dir / "link.md";
  // The link's target is relative, so it resolves against the link's own folder, here to
  // real/skill.md.
  fs::create_symlink(fs::path("real") / "skill.md", link);
  ASSERT_TRUE(write_file(link.string(), "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(real), "new");
  // Nothing else appears beside either name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(write_file, keeps_the_permission_bits_of_an_existing_file) {
  TempDir dir;
  const auto file = dir.write("private.md", "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(write_file(file.string(), "new"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(read_bytes(file), "new");
}

TEST(write_file, leaves_a_file_the_user_may_not_write_unwritten) {
  // Root is not held back by permission bits, so the refusal this test expects cannot happen for
  // it.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const auto file = dir.write("locked.md", "old");
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(write_file(file.string(), "new").error(), "Permission denied (os error 13)");
  EXPECT_EQ(read_bytes(file), "old");
}

// A size limit for the process stands in for a full disk: the write fails part way.
TEST(write_file, a_failed_write_keeps_the_old_file_whole_and_leaves_no_temporary_file) {
  TempDir dir;
  const auto file = dir.write("doc.md", "the old contents");
  Status written = ok();
  {
    // The limit holds only inside this block, so the assertions below run without it.
    testing::FileSizeLimit limit(4096);
    written = write_file(file.string(), std::string(100000, 'x'));
  }
  ASSERT_FALSE(written.ok());
  // Error 27 is the error raised when a write goes past the process's file size limit.
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(file), "the old contents");
  // Only doc.md remains, so the partly written temporary file was removed after the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

#endif  // !_WIN32

TEST(write_binary, writes_bytes_across_the_whole_range) {
  TempDir dir;
  CommandRig rig;
  const auto file = dir / "out.pdf";
  Json data = Json::array();
  // The data goes over as a JSON array of numbers, one per byte, covering 0 through 255.
  for (int b = 0; b < 256; ++b) data.push_back(b);
  ASSERT_TRUE(rig.call("write_binary", {{"path", file.string()}, {"data", data}}).ok());
  const std::string bytes = read_bytes(file);
  ASSERT_EQ(bytes.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(bytes[b]), b);

  // An empty array must still succeed, and it leaves a zero-length file in place of the 256 bytes.
  ASSERT_TRUE(rig.call("write_binary", {{"path", file.string()}, {"data", Json::array()}}).ok());
  EXPECT_EQ(read_bytes(file), "");
}

TEST(take_pending_file, hands_the_path_out_once) {
  CommandRig rig;
  rig.pending.set("notes.md");
  // The first call takes the path and clears it, so the second call on the same rig finds nothing.
  // A rig where nothing was ever set also answers null.
  EXPECT_EQ(rig.call("take_pending_file").value(), "notes.md");
  EXPECT_TRUE(rig.call("take_pending_file").value().is_null());
  CommandRig empty;
  EXPECT_TRUE(empty.call("take_pending_file").value().is_null());
}

TEST(open_external, passes_only_web_and_mail_addresses_to_the_opener) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The scheme match ignores case. "https:" with nothing after it is refused, and so is "--help",
  // so the opener is never handed something it could read as an option.
  const Case cases[] = {
      {"https://penwick.dev/docs?a=b&c=d", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"https:", false},
      {"--help", false},
      {"smb://host/share", false},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    const Answer answer = rig.call("open_external", {{"url", c.url}});
    // Refused addresses still answer success with null, so a caller cannot tell a refusal from an
    // open.
    ASSERT_TRUE(answer.ok()) << c.url;
    EXPECT_TRUE(answer.value().is_null());
    if (c.opened) {
      ASSERT_EQ(rig.host.started.size(), 1u) << c.url;
      // The only program started is the system's opener, and its sole argument is the address,
      // unchanged.
      EXPECT_EQ(rig.host.started[0].program, platform::system_opener());
      EXPECT_EQ(rig.host.started[0].args, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(rig.host.started.empty()) << c.url;
    }
  }
}

TEST(open_external, answers_null_even_when_the_opener_cannot_start) {
  CommandRig rig;
  // The fake host reports this failure when asked to start a program, yet the answer below stays a
  // plain success.
  rig.host.start_failure = "No such file or directory";
  const Answer answer = rig.call("open_external", {{"url", "https://penwick.dev"}});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_null());
}

#if !defined(_WIN32)

// Regular files, including a link to one, are preferred over everything else. Failing those, the
// first name given is chosen. Options are skipped, and so are the values after "-platform" and
// "-style". A name whose bytes are not valid UTF-8 is never chosen. Argument 0 never counts, and
// relative names come back absolute and normalised, as "./folder" shows.
TEST(choose_pending_file, picks_the_first_regular_file_else_the_first_named_thing_made_absolute) {
  TempDir dir;
  dir.write("notes.md", "n");
  dir.write("other.md", "o");
  dir.write("picture.png", "\x89PNG");
  fs::create_directory(dir / "folder");
  fs::create_symlink("notes.md", dir / "link.md");
  fs::create_symlink("gone.md", dir / "dangling.md");
  dir.write("caf\xE9.md", "latin-1 name");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  // The relative names in the cases resolve against the working directory, so the test moves into
  // the temporary folder and restores the old one at the end.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> chosen;
  };
  const std::string absolute_folder = (dir / "folder").string();
  const auto in_dir = [&](const char* name) { return (dir / name).string(); };
  const Case cases[] = {
      {{"penwick", "notes.md", "other.md"}, in_dir("notes.md")},
      {{"penwick", absolute_folder, "other.md"}, in_dir("other.md")},
      {{"penwick", "--verbose", "notes.md"}, in_dir("notes.md")},
      // Without a regular file, the first thing named is handed on, so that its open says why it fails.
      {{"penwick", "missing.md"}, in_dir("missing.md")},
      {{"penwick", "missing.md", "other.md"}, in_dir("other.md")},
      {{"penwick", "fifo", "gone.md"}, in_dir("fifo")},
      {{"penwick", "/dev/zero"}, "/dev/zero"},
      {{"penwick", absolute_folder}, absolute_folder},
      {{"penwick", "./folder"}, absolute_folder},
      {{"penwick", "-platform", "xcb"}, std::nullopt},
      {{"penwick", "--verbose"}, std::nullopt},
      {{"penwick", "-style", "fusion", "gone.md"}, in_dir("gone.md")},
      {{"penwick", "--no-sandbox", "gone.md"}, in_dir("gone.md")},
      {{"penwick", "picture.png"}, in_dir("picture.png")},
      {{"penwick", "link.md"}, in_dir("link.md")},
      {{"penwick", "dangling.md", "other.md"}, in_dir("other.md")},
      {{"penwick", "caf\xE9.md"}, std::nullopt},
      {{"penwick", "caf\xE9.md", "./notes.md"}, in_dir("notes.md")},
      {{"notes.md"}, std::nullopt},  // the program's own path never counts
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // On failure, the first argument after the program is printed to identify the case.
    EXPECT_EQ(choose_pending_file(c.args), c.chosen) << (c.args.size() > 1 ? c.args[1] : "");
  }
  fs::current_path(old_cwd);
}

// ---- Input that must neither hang nor exhaust the program -------------------------------------

// Ends the test process (a failure) instead of letting a call that blocks hang the run.
class HangGuard {
 public:
  // When the alarm goes off, SIGALRM is delivered, and its default action ends the whole process.
  // A blocked call therefore fails the run instead of stalling it. The destructor cancels any
  // pending alarm.
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
};

// Binding a Unix-domain socket creates a socket entry at the path. That entry stays after the
// descriptor is closed, which is all the tests need.
void make_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts a path longer than sun_path, so the temporary folder's path has to fit in it.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

struct SpecialCase {
  const char* label;
  const char* name;    // what the command is given, in the folder
  // Reads report the name they were given, but writes report where the link leads, so shown()
  // picks between the two.
  const char* shown;   // the file named in the error: the link's own name for a read, its target for a write
  const char* target;  // where a link at `name` points, or nullptr
  const char* kind;
};

class SpecialFiles : public ::testing::TestWithParam<SpecialCase> {
 protected:
  void SetUp() override {
    // Every case gets a pipe and a socket, and a link is added only in the cases that name a
    // target.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0666), 0);
    make_socket(dir / "socket");
    if (GetParam().target != nullptr) fs::create_symlink(GetParam().target, dir / GetParam().name);
  }
  // An absolute name such as /dev/null is shown as it is. Any other name is joined to the
  // temporary folder.
  std::string shown(bool write) const {
    const SpecialCase& c = GetParam();
    const std::string name = write && c.target != nullptr ? c.target : c.name;
    return name.starts_with("/") ? name : (dir / name).string();
  }
  // The folder is a member, so it lives for the whole test, from SetUp through the test body.
  TempDir dir;
};

TEST_P(SpecialFiles, are_refused_without_waiting_and_stay_as_they_were) {
  const SpecialCase& c = GetParam();
  // Opening a named pipe for reading waits for a writer, and /dev/zero never ends. If the code
  // under test opened either plainly, only the alarm would stop it.
  HangGuard guard(20);
  const std::string path = (dir / c.name).string();
  // symlink_status looks at the entry itself and does not follow a link, so the check at the end
  // also catches a link replaced by a regular file.
  const fs::file_status before = fs::symlink_status(path);

  const Result<std::string> read = read_file(path);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), shown(false) + " is " + c.kind + ", not a regular file");
  // Both write paths, text and binary, must refuse with the same message.
  for (const Status& written : {write_file(path, "text"), write_binary(path, {1, 2, 3})}) {
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), shown(true) + " is " + c.kind + ", not a regular file");
  }
  EXPECT_EQ(fs::symlink_status(path).type(), before.type());
  // Where the case has a link, it must still point at its original target after the refused
  // writes.
  if (c.target != nullptr) EXPECT_EQ(fs::read_symlink(path), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    files, SpecialFiles,
    ::testing::Values(SpecialCase{"named_pipe", "pipe", "pipe", nullptr, "a named pipe"},
                      SpecialCase{"link_to_a_named_pipe", "link", "pipe", "pipe", "a named pipe"},
                      SpecialCase{"socket", "socket", "socket", nullptr, "a socket"},
                      SpecialCase{"link_to_dev_null", "null", "/dev/null", "/dev/null", "a character device"},
                      SpecialCase{"link_to_dev_zero", "zero", "/dev/zero", "/dev/zero", "a character device"}),
    [](const auto& info) { return std::string(info.param.label); });

// The file is only stretched, never filled, so a huge size costs no disk space and no time to
// read.
TEST(read_file, refuses_a_file_larger_than_the_editor_opens_without_reading_it) {
  TempDir dir;
  const fs::path file = dir / "huge.md";
  const auto resize = [&](off_t size) {
    // The file is opened without O_TRUNC, so each call to resize sets the length, growing or
    // shrinking the same file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, size), 0) << "a sparse file of " << size << " bytes";
    ::close(fd);
  };
  const std::string refused = " is too large to open (";
  const std::string limit = "); files of up to 64 MiB open.";

  // 2 to the 40th power is reported as "1 TiB", while a single byte over the limit reads "more
  // than 64 MiB".
  resize(off_t{1} << 40);  // sparse: a terabyte that takes no room on the disk
  EXPECT_EQ(read_file(file.string()).error(), file.string() + refused + "1 TiB" + limit);
  resize(static_cast<off_t>(platform::kMaxReadBytes) + 1);
  EXPECT_EQ(read_file(file.string()).error(), file.string() + refused + "more than 64 MiB" + limit);
  // A file of exactly the limit still opens and is read in full, so the limit is inclusive.
  resize(static_cast<off_t>(platform::kMaxReadBytes));
  const Result<std::string> largest = read_file(file.string());
  ASSERT_TRUE(largest.ok()) << largest.error();
  EXPECT_EQ(largest->size(), platform::kMaxReadBytes);
}

TEST(read_file, reads_a_file_whose_length_the_system_does_not_know_only_up_to_the_limit) {
  // Files under /proc claim no length and may go on; the reading stops at the limit all the same.
  const Result<std::string> status = read_file("/proc/self/status");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(status->starts_with("Name:"));
  // With a limit of 100 bytes, the status file is longer than that, so it is refused, and the
  // message names the limit.
  EXPECT_EQ(platform::read_regular_file("/proc/self/status", 100).error(),
            "/proc/self/status is too large to open (more than 100 B); files of up to 100 B open.");
}

TEST(files, a_nul_inside_a_path_is_refused_and_nothing_is_touched) {
  TempDir dir;
  dir.write("nul", "kept");
  CommandRig rig;
  // The part before the NUL names a real file. If the path were cut at the NUL, a command would
  // reach "nul", and the checks at the end would catch that.
  const std::string path = (dir / "nul").string() + std::string(1, '\0') + ".md";
  const std::string refused = "The path holds a NUL character, which no file name can hold.";
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"read_file", {{"path", path}}},
           {"write_file", {{"path", path}, {"contents", "x"}}},
           {"write_binary", {{"path", path}, {"data", {1}}}},
       }) {
    const Answer answer = rig.call(command, args);
    ASSERT_FALSE(answer.ok()) << command;
    EXPECT_EQ(answer.error(), refused) << command;
  }
  EXPECT_EQ(read_bytes(dir / "nul"), "kept");
  // The single entry shows that no file named by a shortened path was made, and no temporary file
  // either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(write_file, saves_names_as_long_as_the_file_system_allows) {
  TempDir dir;
  std::string cjk;
  // 85 characters of 3 bytes each make 255 bytes, the same length as the 255-letter name.
  for (int i = 0; i < 85; ++i) cjk += "\xE6\x96\x87";  // 255 bytes
  for (const std::string& name : {std::string(255, 'n'), cjk}) {
    const fs::path file = dir / name;
    // The first write creates the file and the second replaces it. Both must work with a name
    // already at full length.
    ASSERT_TRUE(write_file(file.string(), "first").ok()) << name.size();
    const Status again = write_file(file.string(), "second");
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(read_bytes(file), "second");
  }
  // Only the two files remain, so neither write left a temporary file beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(write_file, fails_on_a_link_loop_and_leaves_the_links_alone) {
  TempDir dir;
  fs::create_symlink("b.md", dir / "a.md");
  fs::create_symlink("a.md", dir / "b.md");
  const Status written = write_file((dir / "a.md").string(), "text");
  ASSERT_FALSE(written.ok());
  // Error 40 is what following a loop of links gives on Linux, and neither link may be changed by
  // the attempt.
  EXPECT_EQ(written.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(fs::read_symlink(dir / "a.md"), "b.md");
  EXPECT_EQ(fs::read_symlink(dir / "b.md"), "a.md");
}

TEST(write_file, removes_temporary_files_that_a_killed_write_left_but_not_one_being_written) {
  TempDir dir;
  // Going by these cases, a leftover is a hidden file of the exact form prefix, ten lowercase
  // letters or digits, ".tmp", that is neither locked nor older than a week.
  const std::vector<std::string> stale = {".penwick-0a1b2c3d4e.tmp", ".penwick-zzzzzzzzzz.tmp"};
  // The person's own files that merely look like ours, one of ours still being written, and one of
  // ours too old to be taken for a leftover.
  const std::vector<std::string> kept = {".penwick-.tmp", "penwick-abc.tmp", ".notes.penwick-ABC.tmp",
                                         ".penwick-abc.tmp.md", ".notes.penwick-v2.tmp",
                                         ".my-backup.penwick-keep.tmp", ".doc.md.penwick-0a1b2c3d4e.tmp",
                                         ".penwick-0a1b2c3d4.tmp", ".penwick-0A1B2C3D4E.tmp",
                                         ".penwick-0a1b2c3d4e5.tmp", ".penwick-9999999999.tmp",
                                         ".penwick-1111111111.tmp"};
  for (const auto& name : stale) dir.write(name, "half");
  for (const auto& name : kept) dir.write(name, "other");
  // Eight days back puts this file past the age at which a temporary file still counts as a
  // leftover.
  fs::last_write_time(dir / ".penwick-1111111111.tmp",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  // Another write still holds its temporary file.
  const int held = ::open((dir / ".penwick-9999999999.tmp").c_str(), O_RDONLY);
  // flock locks belong to the open descriptor, so the lock holds until close below, after
  // write_file has run, and the write must skip this file.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(write_file((dir / "doc.md").string(), "saved").ok());
  ::close(held);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(read_bytes(dir / "doc.md"), "saved");
}

TEST(write_file, on_a_read_only_mount_fails_and_keeps_the_file) {
  TempDir dir;
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  testing::TmpfsMount mount(disk, 1 << 20);
  // Mounting needs privileges the run may lack, and in that case the test skips with the reason.
  if (mount.problem()) GTEST_SKIP() << *mount.problem();
  const fs::path file = disk / "doc.md";
  ASSERT_TRUE(write_file(file.string(), "old").ok());
  // MS_REMOUNT with MS_RDONLY turns the existing tmpfs read-only after the first write has
  // succeeded on it.
  ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  // Error 30 means a read-only file system.
  EXPECT_EQ(write_file(file.string(), "new").error(), "Read-only file system (os error 30)");
  EXPECT_EQ(read_bytes(file), "old");
}

// When the folder refuses the temporary file, the file is rewritten in place; the new bytes must
// fit before the old ones go.
class InPlace : public ::testing::Test {
 protected:
  // False where the folder cannot be locked; the test then skips with the reason.
  std::optional<std::string> lock() {
    // A returned problem means the folder could not be locked, so locked stays false and nothing
    // is unlocked later.
    std::optional<std::string> problem = testing::lock_folder(folder);
    locked = !problem;
    return problem;
  }
  // Unlocking in TearDown also runs after a failed assertion or a skip, so a lock is never left on
  // the folder.
  void TearDown() override { unlock_folder_now(); }
  // The helper unlocks whichever path `folder` holds now, so it must run before `folder` is
  // pointed somewhere else.
  void unlock_folder_now() {
    if (locked) testing::unlock_folder(folder);
    locked = false;
  }
  TempDir dir;
  // `dir` is declared before `folder`, so `dir` already exists when this initialiser reads it.
  fs::path folder = dir / "locked";
  bool locked = false;
};

TEST_F(InPlace, writes_shorter_and_longer_text_exactly) {
  fs::create_directory(folder);
  const fs::path file = folder / "doc.md";
  // The file is written before the lock, since once locked the folder takes no new entries.
  dir.write(file.lexically_relative(dir.path()), std::string(2000, 'o'));
  if (auto problem = lock()) GTEST_SKIP() << *problem;
  // The texts are shorter than the old 2000 bytes, longer than them, and empty. Each must leave
  // exactly its own bytes, with no old tail.
  for (const std::string& text : {std::string("short"), std::string(5000, 'l'), std::string()}) {
    ASSERT_TRUE(write_file(file.string(), text).ok());
    EXPECT_EQ(read_bytes(file), text);
  }
  // The single entry shows that no temporary file got in beside the document.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(InPlace, a_file_too_large_for_the_limit_is_refused_with_the_old_text_whole) {
  fs::create_directory(folder);
  const fs::path file = folder / "doc.md";
  const std::string old(20000, 'o');
  dir.write(file.lexically_relative(dir.path()), old);
  if (auto problem = lock()) GTEST_SKIP() << *problem;
  Status written = ok();
  {
    // Under a limit of 24 KiB, the 32 KiB text cannot fit, but the 20000 old bytes did.
    testing::FileSizeLimit limit(24 * 1024);
    written = write_file(file.string(), std::string(32 * 1024, 'n'));
  }
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  // The old text is unchanged, so the in-place write found out the new bytes would not fit before
  // it cut the old ones.
  EXPECT_EQ(read_bytes(file), old);
}

// Whichever the file system, the old text stays byte for byte: tmpfs gives back a failed
// reservation, ext4 keeps the part it reserved and grows the file with it.
TEST_F(InPlace, a_full_disk_is_refused_with_the_old_text_whole) {
  // The same steps run on a 64 KiB tmpfs and on a 2 MiB ext4 image. A mount that cannot be made
  // skips only its own round.
  for (const bool ext4 : {false, true}) {
    SCOPED_TRACE(ext4 ? "ext4" : "tmpfs");
    folder = dir / (ext4 ? "ext4" : "tmpfs");
    fs::create_directory(folder);
    std::optional<testing::TmpfsMount> tmpfs;
    std::optional<testing::Ext4Mount> loop;
    // loop.emplace and tmpfs.emplace give back the object now stored in the optional, so `problem`
    // refers to a member of a mount that lives until the end of this round.
    const std::optional<std::string>& problem =
        ext4 ? loop.emplace(folder, 2 << 20).problem() : tmpfs.emplace(folder, 64 * 1024).problem();
    if (problem) {
      std::cout << "skipped on " << (ext4 ? "ext4" : "tmpfs") << ": " << *problem << "\n";
      continue;
    }
    const fs::path file = folder / "doc.md";
    // 20012 bytes is not a multiple of the 4096-byte blocks used below.
    const std::string old(20012, 'o');
    ASSERT_TRUE(write_file(file.string(), old).ok());
    // Fill the disk to the last byte.
    const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    // Whole blocks fill the disk until a write fails. Then single bytes take up whatever room is
    // left.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, "f", 1) > 0) {
    }
    ::close(filler);
    // A lock that fails skips the whole test, not just this round.
    if (auto locked = lock()) GTEST_SKIP() << *locked;
    const Status written = write_file(file.string(), std::string(64 * 1024, 'n'));
    // The lock is released at once, before the next round reassigns `folder` and before the mount
    // goes away at the end of this scope.
    unlock_folder_now();
    ASSERT_FALSE(written.ok());
    // Error 28 means no space left on the device.
    EXPECT_EQ(written.error(), "No space left on device (os error 28)");
    // The size check catches any growth from blocks that ext4 reserved and then kept.
    EXPECT_EQ(fs::file_size(file), old.size());
    // == keeps gtest from printing two 20 KB strings; the message says only that the text changed.
    EXPECT_TRUE(read_bytes(file) == old) << "the old text changed";
  }
}

#endif  // !_WIN32

TEST(open_external, drops_the_fields_that_attach_files_to_a_mail) {
  struct Case {
    std::string url;
    std::string passed;
  };
  // Keys are matched without regard to case, and a key spelled with a percent-escape is matched
  // too. Every variant is dropped along with its value. A "?" that has no fields left goes as
  // well, while values that merely contain "attach" stay. Web addresses pass untouched.
  const Case cases[] = {
      {"mailto:a@b.test?subject=Hi&attach=/etc/passwd", "mailto:a@b.test?subject=Hi"},
      {"mailto:a@b.test?ATTACHMENT=%2Fetc%2Fpasswd&body=x", "mailto:a@b.test?body=x"},
      {"MAILTO:a@b.test?%61ttach=~/.ssh/id_rsa", "MAILTO:a@b.test"},
      {"mailto:a@b.test?attachments=a&Attach=b&x-attach=c&cc=d@e.test", "mailto:a@b.test?cc=d@e.test"},
      {"mailto:a@b.test?subject=attach%20this&body=attach=me", "mailto:a@b.test?subject=attach%20this&body=attach=me"},
      {"mailto:a@b.test", "mailto:a@b.test"},
      {"https://example.test/?attach=1", "https://example.test/?attach=1"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    ASSERT_TRUE(rig.call("open_external", {{"url", c.url}}).ok());
    ASSERT_EQ(rig.host.started.size(), 1u) << c.url;
    EXPECT_EQ(rig.host.started[0].args, std::vector<std::string>{c.passed}) << c.url;
  }
}

#if defined(_WIN32)
TEST(write_file, names_the_program_that_holds_the_file_open_and_keeps_the_file) {
  TempDir dir;
  const auto file = dir.write("open.md", "old");
  // Another program that opened the file without letting anyone else write or delete it.
  const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Status written = write_file(platform::path_text(file), "new");
  ::CloseHandle(held);
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("Cannot replace " + platform::path_text(file) +
                                          " while another program holds it open"))
      << written.error();
  EXPECT_EQ(read_bytes(file), "old");
  // Nothing is left beside the file, so the failed attempt removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary file left";
  // The same call succeeds once the handle is closed, so the failure came from the open handle and
  // not from the path.
  ASSERT_TRUE(write_file(platform::path_text(file), "new").ok()) << "once it is closed the file is replaced";
  EXPECT_EQ(read_bytes(file), "new");
}

TEST(files, names_that_are_not_ascii_are_read_and_written_by_their_utf8_text) {
  TempDir dir;
  const std::string name = "\xE6\x96\x87\xE6\x9B\xB8 caf\xC3\xA9.md";  // 文書 café.md
  // The path is built as UTF-8 text with a backslash separator, the same form a command would
  // receive.
  const std::string path = platform::path_text(dir.path()) + "\\" + name;
  ASSERT_TRUE(write_file(path, "text").ok());
  // The file is looked up through a wide-character path, so this shows the UTF-8 text was turned
  // into the real name and not stored as its raw bytes.
  EXPECT_TRUE(fs::exists(dir.path() / fs::path(u8"\u6587\u66F8 caf\u00E9.md")));
  EXPECT_EQ(read_file(path).value(), "text");
}
#endif

}  // namespace
}  // namespace penwick

namespace penwick {
namespace {

// Names a folder already holds, the name asked for, and the name that comes back (or none: an error).
struct FreeNameCase {
  const char* label;
  std::vector<std::string> taken;
  std::string asked;
  std::optional<std::string> expected;
};

class FreeFileName : public ::testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeFileName, never_names_an_existing_entry) {
  testing::TempDir dir;
  const FreeNameCase& c = GetParam();
  // A trailing "/" makes a folder and a leading "@" makes a link to a missing target. Anything
  // else is written as an ordinary file.
  for (const std::string& name : c.taken) {
    if (name.ends_with("/"))
      std::filesystem::create_directory(dir.path() / name.substr(0, name.size() - 1));
    else if (name.starts_with("@"))
      PENWICK_LINK_FOLDER_OR_SKIP(dir.path() / "missing-target", dir.path() / name.substr(1));
    else
      dir.write(name, "x");
  }
  // Non-empty taken names already sit in the folder before the call asks for a free name there.
  const Result<std::string> path = free_file_name(testing::written(dir.path()), c.asked);
  // Converting the Result to bool tells success from failure. An error case must fail, and every
  // other case must succeed.
  ASSERT_EQ(static_cast<bool>(path), c.expected.has_value()) << (path ? *path : path.error());
  if (c.expected) EXPECT_EQ(*path, testing::written(dir.path() / *c.expected));
}

// A taken name gets "-2" put before its extension, then "-3", and so on. Folders and dangling
// links count as taken. Any name with a separator, "..", or nothing at all is an error.
INSTANTIATE_TEST_SUITE_P(
    cases, FreeFileName,
    ::testing::Values(FreeNameCase{"free", {}, "image.png", "image.png"},
                      FreeNameCase{"taken once", {"image.png"}, "image.png", "image-2.png"},
                      FreeNameCase{"taken twice", {"image.png", "image-2.png"}, "image.png", "image-3.png"},
                      FreeNameCase{"a folder of that name", {"image.png/"}, "image.png", "image-2.png"},
                      FreeNameCase{"a dangling link of that name", {"@image.png"}, "image.png", "image-2.png"},
                      FreeNameCase{"no extension", {"notes"}, "notes", "notes-2"},
                      FreeNameCase{"a path, not a name", {}, "../image.png", std::nullopt},
                      FreeNameCase{"a subfolder", {}, "a/image.png", std::nullopt},
                      FreeNameCase{"dot-dot", {}, "..", std::nullopt}, FreeNameCase{"empty", {}, "", std::nullopt}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character of the
      // label becomes '_'.
      std::string name = info.param.label;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

TEST(free_file_name, fails_for_a_missing_folder) {
  testing::TempDir dir;
  // A folder that does not exist gives an error and not a name.
  EXPECT_FALSE(free_file_name(testing::written(dir.path() / "gone"), "image.png"));
}

}  // namespace
}  // namespace penwick
