// Where a pasted or dropped image goes: the document's folder found by this system's rules, a name
// that links, and the refusals that come before any byte is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/own_files.h"
#include "platform/path.h"
#include "platform/read_limit.h"
#include "test_support.h"

namespace penwick {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::TempDir;
using testing::written;

struct PlaceCase {
  const char* label;
  const char* document;  // a file name inside the test's folder
  std::string name;      // as the page was given it
  const char* file;      // the file the image gets, in the test's folder
  const char* link;      // the link the document writes
};

class PlaceImage : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceImage, writes_beside_the_document_under_a_name_its_link_finds) {
  TempDir dir;
  const PlaceCase& c = GetParam();
  const std::string document = written(dir.path() / c.document);
  dir.write(c.document, "text");
  CommandRig rig;
  const Answer answer = rig.call("place_image", Json{{"document", document}, {"name", c.name}, {"size", 10}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["folder"], written(dir.path()));
  // The names are UTF-8, as the page gives them; this system's paths may be another encoding.
  const fs::path file = platform::native_path(c.file);
  EXPECT_EQ(answer.value()["path"], written(dir.path() / file));
  EXPECT_EQ(answer.value()["link"], c.link);
  // Once written there, the document's link serves that very file.
  dir.write(file, "png");
  const Result<fs::path> served = own_file(document, answer.value()["link"].get<std::string>());
  ASSERT_TRUE(served.ok()) << served.error();
  EXPECT_EQ(*served, fs::canonical(dir.path() / file));
}

INSTANTIATE_TEST_SUITE_P(
    cases, PlaceImage,
    ::testing::Values(
        PlaceCase{"plain", "notes.md", "shot.png", "shot.png", "shot.png"},
#if !defined(_WIN32)
        // A backslash is part of a name here: the document's folder is the one it lies in.
        PlaceCase{"backslash_document", "..\\evil.md", "shot.png", "shot.png", "shot.png"},
#endif
        PlaceCase{"line_break", "notes.md", "a\nb.png", "a b.png", "a%20b.png"},
        PlaceCase{"carriage_return_and_tab", "notes.md", "a\r\n\tb.png", "a   b.png", "a%20%20%20b.png"},
        PlaceCase{"only_a_line_break", "notes.md", "\n", "image.png", "image.png"},
        PlaceCase{"separators", "notes.md", "../up\\x.png", "..-up-x.png", "..-up-x.png"},
#if defined(_WIN32)
        // Names here cannot hold <, > or ?: they become hyphens.
        PlaceCase{"link_syntax", "notes.md", "a (1) <b> 50% #2?.png", "a (1) -b- 50% #2-.png",
                  "a%20%281%29%20-b-%2050%25%20%232-.png"},
#else
        PlaceCase{"link_syntax", "notes.md", "a (1) <b> 50% #2?.png", "a (1) <b> 50% #2?.png",
                  "a%20%281%29%20%3Cb%3E%2050%25%20%232%3F.png"},
#endif
        PlaceCase{"not_ascii", "notes.md", "café.png", "café.png", "café.png"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(place_image, takes_the_next_free_name) {
  TempDir dir;
  dir.write("notes.md", "text");
  dir.write("shot.png", "old");
  CommandRig rig;
  const Answer answer =
      rig.call("place_image", Json{{"document", written(dir.path() / "notes.md")}, {"name", "shot.png"}, {"size", 1}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["path"], written(dir.path() / "shot-2.png"));
}

struct RefusalCase {
  const char* label;
  std::uint64_t size;
  const char* error;  // empty when the image is taken
};

class PlaceImageSize : public ::testing::TestWithParam<RefusalCase> {};

// The size is checked with or without a document, before the page reads the bytes.
TEST_P(PlaceImageSize, refuses_what_holds_nothing_or_too_much) {
  TempDir dir;
  dir.write("notes.md", "text");
  const RefusalCase& c = GetParam();
  for (const Json& document : {Json(written(dir.path() / "notes.md")), Json(nullptr)}) {
    CommandRig rig;
    const Answer answer = rig.call("place_image", Json{{"document", document}, {"name", "pipe.png"}, {"size", c.size}});
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value().is_null(), document.is_null());
    } else {
      ASSERT_FALSE(answer.ok()) << answer.value().dump();
      EXPECT_EQ(answer.error(), c.error);
    }
  }
  EXPECT_FALSE(fs::exists(dir.path() / "pipe.png"));
}

INSTANTIATE_TEST_SUITE_P(
    cases, PlaceImageSize,
    ::testing::Values(RefusalCase{"empty", 0, "the dropped item holds no bytes, so there is no image to keep"},
                      RefusalCase{"one_byte", 1, ""}, RefusalCase{"at_the_limit", platform::kMaxReadBytes, ""},
                      RefusalCase{"one_gib", std::uint64_t{1} << 30,
                                  "the image is too large (1 GiB); images of up to 64 MiB are kept"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(place_image, refuses_a_relative_document_and_a_size_that_is_no_count) {
  CommandRig rig;
  EXPECT_EQ(rig.call("place_image", Json{{"document", "notes.md"}, {"name", "a.png"}, {"size", 1}}).error(),
            "invalid args `document` for command `place_image`: `notes.md` is not an absolute path");
  EXPECT_EQ(rig.call("place_image", Json{{"document", nullptr}, {"name", "a.png"}, {"size", 1.5}}).error(),
            "invalid args `size` for command `place_image`: invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(rig.call("place_image", Json{{"document", nullptr}, {"name", "a.png"}, {"size", -1}}).error(),
            "invalid args `size` for command `place_image`: invalid value: integer `-1`, expected u64");
}

}  // namespace
}  // namespace penwick
