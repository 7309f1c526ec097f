// File and shell commands on the real file system, and the choice of the file to open at start.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "files/file_commands.h"
#include "files/pending_file.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::read_bytes;
using testing::TempDir;

struct ReadCase {
  const char* label;
  std::string bytes;
  bool ok;
  std::string expected;  // the text, or the error
};

class ReadFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFile, gives_the_bytes_unchanged_or_the_error) {
  TempDir dir;
  const ReadCase& c = GetParam();
  const auto file = dir.write("f.md", c.bytes);
  const Result<std::string> text = read_file(file.string());
  ASSERT_EQ(text.ok(), c.ok) << (text.ok() ? *text : text.error());
  EXPECT_EQ(c.ok ? *text : text.error(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    files, ReadFile,
    ::testing::Values(ReadCase{"bom_kept", "\xEF\xBB\xBF# T\n", true, "\xEF\xBB\xBF# T\n"},
                      ReadCase{"crlf_kept", "a\r\nb\r\n", true, "a\r\nb\r\n"},
                      ReadCase{"empty", "", true, ""},
                      ReadCase{"latin1_rejected", "caf\xE9 au lait", false, "stream did not contain valid UTF-8"},
                      ReadCase{"truncated_sequence_rejected", "ok \xE2\x82", false,
                               "stream did not contain valid UTF-8"},
                      ReadCase{"surrogate_rejected", "\xED\xA0\x80", false, "stream did not contain valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(read_file, reports_the_systems_error_with_its_number) {
  TempDir dir;
  EXPECT_EQ(read_file((dir / "missing.md").string()).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(dir.path().string()).error(), "Is a directory (os error 21)");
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
  EXPECT_EQ(write_file(file.string(), "x").error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(write_file, replaces_through_a_link_and_the_link_stays_a_link) {
  TempDir dir;
  const auto real = dir.write("real/skill.md", "old");
  const auto link = dir / "link.md";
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
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(read_bytes(file), "new");
}

TEST(write_file, leaves_a_file_the_user_may_not_write_unwritten) {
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
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const Status written = write_file(file.string(), std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(file), "the old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(write_binary, writes_bytes_across_the_whole_range) {
  TempDir dir;
  CommandRig rig;
  const auto file = dir / "out.pdf";
  Json data = Json::array();
  for (int b = 0; b < 256; ++b) data.push_back(b);
  ASSERT_TRUE(rig.call("write_binary", {{"path", file.string()}, {"data", data}}).ok());
  const std::string bytes = read_bytes(file);
  ASSERT_EQ(bytes.size(), 256u);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<unsigned char>(bytes[b]), b);

  ASSERT_TRUE(rig.call("write_binary", {{"path", file.string()}, {"data", Json::array()}}).ok());
  EXPECT_EQ(read_bytes(file), "");
}

TEST(take_pending_file, hands_the_path_out_once) {
  CommandRig rig;
  rig.pending.set("notes.md");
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
  const Case cases[] = {
      {"https://penwick.dev/docs?a=b&c=d", true}, {"http://example.com", true},  {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},       {"", false},                   {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},                  {"javascript:alert(1)", false}, {"https:", false},
      {"--help", false},                           {"smb://host/share", false},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    const Answer answer = rig.call("open_external", {{"url", c.url}});
    ASSERT_TRUE(answer.ok()) << c.url;
    EXPECT_TRUE(answer.value().is_null());
    if (c.opened) {
      ASSERT_EQ(rig.host.started.size(), 1u) << c.url;
      EXPECT_EQ(rig.host.started[0].program, system_opener());
      EXPECT_EQ(rig.host.started[0].args, std::vector<std::string>{c.url});
    } else {
      EXPECT_TRUE(rig.host.started.empty()) << c.url;
    }
  }
}

TEST(open_external, answers_null_even_when_the_opener_cannot_start) {
  CommandRig rig;
  rig.host.start_failure = "No such file or directory";
  const Answer answer = rig.call("open_external", {{"url", "https://penwick.dev"}});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer.value().is_null());
}

TEST(choose_pending_file, picks_the_first_existing_regular_file_as_typed) {
  TempDir dir;
  dir.write("notes.md", "n");
  dir.write("other.md", "o");
  dir.write("picture.png", "\x89PNG");
  fs::create_directory(dir / "folder");
  fs::create_symlink("notes.md", dir / "link.md");
  fs::create_symlink("gone.md", dir / "dangling.md");
  dir.write("caf\xE9.md", "latin-1 name");

  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> chosen;
  };
  const std::string absolute_folder = (dir / "folder").string();
  const Case cases[] = {
      {{"penwick", "notes.md", "other.md"}, "notes.md"},
      {{"penwick", absolute_folder, "other.md"}, "other.md"},
      {{"penwick", "--verbose", "notes.md"}, "notes.md"},
      {{"penwick", "missing.md"}, std::nullopt},
      {{"penwick", "picture.png"}, "picture.png"},
      {{"penwick", "link.md"}, "link.md"},
      {{"penwick", "dangling.md", "other.md"}, "other.md"},
      {{"penwick", "caf\xE9.md"}, std::nullopt},
      {{"penwick", "caf\xE9.md", "./notes.md"}, "./notes.md"},
      {{"notes.md"}, std::nullopt},  // the program's own path never counts
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_pending_file(c.args), c.chosen) << (c.args.size() > 1 ? c.args[1] : "");
  }
  fs::current_path(old_cwd);
}

}  // namespace
}  // namespace penwick
