/*
 * Checks is_valid_utf8 on a table of byte sequences, each judged alone, after ASCII runs of 0 to
 * 40 bytes and between two equal runs, and then on a 4099-byte ASCII text spoiled one byte at a
 * time. The parameterized suite names each instance by its row's label. Offsets 7, 8, 15, 16, 17,
 * 31 and 32 sit either side of multiples of 8, 16 and 32, and 4097 and 4098 are the last two
 * bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text.h"

namespace penwick {
namespace {

// One expected verdict; bytes is a string_view, so the control_and_delete row gives its length, 3,
// to keep the leading NUL that a C string would end at.
struct Utf8Case {
  const char* label;
  std::string_view bytes;
  bool valid;
};

class utf8_check : public ::testing::TestWithParam<Utf8Case> {};

// Each sequence alone, then after ASCII runs of every length around the check's steps, then with
// ASCII after it, so that a fault at any offset within or past a run shows.
TEST_P(utf8_check, judges_a_sequence_wherever_it_stands_in_the_text) {
  const Utf8Case& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  // With before = 3 the texts are "aaa"+bytes and "aaa"+bytes+"aaa", so the sequence starts at
  // every offset from 0 to 40.
  for (std::size_t before = 0; before <= 40; ++before) {
    const std::string ascii(before, 'a');
    EXPECT_EQ(is_valid_utf8(ascii + std::string(c.bytes)), c.valid) << before << " bytes before";
    EXPECT_EQ(is_valid_utf8(ascii + std::string(c.bytes) + ascii), c.valid) << before << " bytes around";
  }
}

// The last five rows (overlong forms, a surrogate, a code point past U+10FFFF, a cut sequence, a
// lead byte before ASCII) must all be refused.
INSTANTIATE_TEST_SUITE_P(
    text, utf8_check,
    ::testing::Values(Utf8Case{"ascii", "plain", true}, Utf8Case{"two_bytes", "caf\xC3\xA9", true},
                      Utf8Case{"three_bytes", "\xE6\x96\x87", true}, Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", true},
                      Utf8Case{"control_and_delete", std::string_view("\0\x1F\x7F", 3), true},
                      Utf8Case{"lone_continuation", "\x80", false}, Utf8Case{"invalid_lead", "\xFF", false},
                      Utf8Case{"overlong_two", "\xC0\xAF", false}, Utf8Case{"overlong_three", "\xE0\x80\xAF", false},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false}, Utf8Case{"past_unicode", "\xF4\x90\x80\x80", false},
                      Utf8Case{"cut_short", "\xE6\x96", false}, Utf8Case{"lead_then_ascii", "\xC3" "a", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(text, a_long_ascii_text_is_valid_and_one_bad_byte_anywhere_makes_it_invalid) {
  std::string text(4099, 'x');
  EXPECT_TRUE(is_valid_utf8(text));
  // 0xFE never occurs in UTF-8, so each spoiled copy must fail whatever sits around it.
  for (std::size_t at : {0u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 2048u, 4097u, 4098u}) {
    std::string spoiled = text;
    spoiled[at] = '\xFE';
    EXPECT_FALSE(is_valid_utf8(spoiled)) << at;
  }
}

}  // namespace
}  // namespace penwick
