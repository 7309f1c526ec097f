#include "files/text_fingerprint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "files/file_commands.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The editor page's own fingerprints of these texts (textHash in frontend/drafts.js), as node gives them.
TEST(text_fingerprint, matches_the_pages_fingerprint_of_the_same_text) {
  const struct {
    const char* utf8;
    const char* page;
  } cases[] = {
      {"", "0:wvjl67o803"},
      {"a", "1:262p94epp1d"},
      {"\xEF\xBB\xBF# T\r\n", "6:1ow266wob9x"},                               // a byte order mark, CR LF
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80!\n", "11:1e39hqeegt2"},  // two, three and four bytes
      {"line\rcr\n", "8:1ts9cdjn1gp"},
      {"---\nname: x\n---\nbody\n", "21:ze59x8aa95"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_fingerprint(c.utf8), c.page) << c.utf8;
}

TEST(file_fingerprint, is_the_texts_fingerprint_or_read_files_refusal) {
  TempDir dir;
  const auto file = dir.write("a.md", "caf\xC3\xA9\n");
  EXPECT_EQ(file_fingerprint(file.string()).value(), text_fingerprint("caf\xC3\xA9\n"));
  // Refused in read_file's words, which are the system's own for a missing file.
  const std::string missing = (dir / "missing.md").string();
  ASSERT_FALSE(file_fingerprint(missing));
  EXPECT_EQ(file_fingerprint(missing).error(), read_file(missing).error());
  EXPECT_NE(file_fingerprint(missing).error().find("(os error 2)"), std::string::npos);
  const auto latin1 = dir.write("b.md", "caf\xE9");
  EXPECT_EQ(file_fingerprint(latin1.string()).error(), "stream did not contain valid UTF-8");
}

// Another program's change right after a reading, of the same size: the stamp may not have moved.
TEST(file_fingerprint, sees_a_change_of_the_same_size_made_at_once) {
  TempDir dir;
  const auto file = dir.write("a.md", "version one\n");
  const std::string first = file_fingerprint(file.string()).value();
  dir.write("a.md", "version two\n");
  EXPECT_NE(file_fingerprint(file.string()).value(), first);
}

#ifndef _WIN32
// A file that stood still long enough is known by its stamp; a change that puts the old size and
// modification time back still changes the stamp (its change time), so the text is read again.
TEST(file_fingerprint, sees_a_change_that_puts_the_modification_time_back) {
  TempDir dir;
  const auto file = dir.write("a.md", "version one\n");
  const auto modified = fs::last_write_time(file);
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  const std::string first = file_fingerprint(file.string()).value();
  EXPECT_EQ(file_fingerprint(file.string()).value(), first);
  dir.write("a.md", "version two\n");
  fs::last_write_time(file, modified);
  EXPECT_NE(file_fingerprint(file.string()).value(), first);
}
#endif

}  // namespace
}  // namespace penwick
