#include "skills/unicode_case.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace penwick {
namespace {

// One decoding step: the code point, or the lone lead byte when invalid, and how many bytes to
// advance, which is never 0.
struct Decoded {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The input has been checked or made valid elsewhere, so only well-formed sequences are decoded;
// anything else is reported as one invalid byte.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return {lead, 1, true};
  // Continuation bytes and the leads 0xC0 and 0xC1, which could only start overlong forms, get
  // length 0. Leads above 0xF4 would exceed U+10FFFF. A sequence running past the end is also
  // refused.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > s.size()) return {lead, 1, false};
  // Keeps the lead's payload bits: 0x7F >> 2 is 0x1F, five bits for a two-byte lead; three bytes
  // keep four and four bytes keep three.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {lead, 1, false};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0, below the
  // 0x800 a three-byte form needs.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {lead, 1, false};
  return {code, length, true};
}

// Picks one to four bytes by the size of c; it does not check that c is a valid code point.
void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// How the capitals of a range map: all by one offset, or every even (odd) code point to the next.
enum class Step : std::uint8_t { offset, even_upper, odd_upper };

// A run first..last sharing one rule; delta is read only for Step::offset.
struct CaseRange {
  char32_t first;
  char32_t last;
  Step step;
  std::int32_t delta;
};

// span(0x41, 0x5A, 32) maps A..Z onto a..z, as the fast path in simple_lower does.
constexpr CaseRange span(char32_t first, char32_t last, std::int32_t delta) {
  return {first, last, Step::offset, delta};
}
// Stored as a signed offset because the target may lie below the source, as in one(0x130, 0x69).
constexpr CaseRange one(char32_t from, char32_t to) {
  return {from, from, Step::offset, static_cast<std::int32_t>(to) - static_cast<std::int32_t>(from)};
}
// The delta of 1 is not read; simple_lower adds 1 itself for these steps.
constexpr CaseRange pairs_even(char32_t first, char32_t last) { return {first, last, Step::even_upper, 1}; }
constexpr CaseRange pairs_odd(char32_t first, char32_t last) { return {first, last, Step::odd_upper, 1}; }

// Simple lower-case mappings from UnicodeData.txt, sorted by first code point.
// clang-format off
constexpr std::array kRanges = {
    span(0x41, 0x5A, 32), span(0xC0, 0xD6, 32), span(0xD8, 0xDE, 32),
    pairs_even(0x100, 0x12F), one(0x130, 0x69), pairs_even(0x132, 0x137), pairs_odd(0x139, 0x148),
    pairs_even(0x14A, 0x177), one(0x178, 0xFF), pairs_odd(0x179, 0x17E),
    // Latin Extended-B
    one(0x181, 0x253), pairs_even(0x182, 0x185), one(0x186, 0x254), one(0x187, 0x188), one(0x189, 0x256),
    one(0x18A, 0x257), one(0x18B, 0x18C), one(0x18E, 0x1DD), one(0x18F, 0x259), one(0x190, 0x25B),
    one(0x191, 0x192), one(0x193, 0x260), one(0x194, 0x263), one(0x196, 0x269), one(0x197, 0x268),
    one(0x198, 0x199), one(0x19C, 0x26F), one(0x19D, 0x272), one(0x19F, 0x275), pairs_even(0x1A0, 0x1A5),
    one(0x1A6, 0x280), one(0x1A7, 0x1A8), one(0x1A9, 0x283), one(0x1AC, 0x1AD), one(0x1AE, 0x288),
    one(0x1AF, 0x1B0), one(0x1B1, 0x28A), one(0x1B2, 0x28B), one(0x1B3, 0x1B4), one(0x1B5, 0x1B6),
    one(0x1B7, 0x292), one(0x1B8, 0x1B9), one(0x1BC, 0x1BD), one(0x1C4, 0x1C6), one(0x1C5, 0x1C6),
    one(0x1C7, 0x1C9), one(0x1C8, 0x1C9), one(0x1CA, 0x1CC), one(0x1CB, 0x1CC), pairs_odd(0x1CD, 0x1DC),
    pairs_even(0x1DE, 0x1EF), one(0x1F1, 0x1F3), one(0x1F2, 0x1F3), one(0x1F4, 0x1F5), one(0x1F6, 0x195),
    one(0x1F7, 0x1BF), pairs_even(0x1F8, 0x21F), one(0x220, 0x19E), pairs_even(0x222, 0x233),
    one(0x23A, 0x2C65), one(0x23B, 0x23C), one(0x23D, 0x19A), one(0x23E, 0x2C66), one(0x241, 0x242),
    one(0x243, 0x180), one(0x244, 0x289), one(0x245, 0x28C), pairs_even(0x246, 0x24F),
    // Greek and Coptic
    pairs_even(0x370, 0x373), one(0x376, 0x377), one(0x37F, 0x3F3), one(0x386, 0x3AC), span(0x388, 0x38A, 37),
    one(0x38C, 0x3CC), span(0x38E, 0x38F, 63), span(0x391, 0x3A1, 32), span(0x3A3, 0x3AB, 32),
    one(0x3CF, 0x3D7), pairs_even(0x3D8, 0x3EF), one(0x3F4, 0x3B8), one(0x3F7, 0x3F8), one(0x3F9, 0x3F2),
    one(0x3FA, 0x3FB), span(0x3FD, 0x3FF, -130),
    // Cyrillic and Armenian
    span(0x400, 0x40F, 80), span(0x410, 0x42F, 32), pairs_even(0x460, 0x481), pairs_even(0x48A, 0x4BF),
    one(0x4C0, 0x4CF), pairs_odd(0x4C1, 0x4CE), pairs_even(0x4D0, 0x52F), span(0x531, 0x556, 48),
    // Georgian, Cherokee, Georgian Mtavruli
    span(0x10A0, 0x10C5, 7264), one(0x10C7, 0x2D27), one(0x10CD, 0x2D2D), span(0x13A0, 0x13EF, 38864),
    span(0x13F0, 0x13F5, 8), span(0x1C90, 0x1CBA, -3008), span(0x1CBD, 0x1CBF, -3008),
    // Latin Extended Additional
    pairs_even(0x1E00, 0x1E95), one(0x1E9E, 0xDF), pairs_even(0x1EA0, 0x1EFF),
    // Greek Extended
    span(0x1F08, 0x1F0F, -8), span(0x1F18, 0x1F1D, -8), span(0x1F28, 0x1F2F, -8), span(0x1F38, 0x1F3F, -8),
    span(0x1F48, 0x1F4D, -8), one(0x1F59, 0x1F51), one(0x1F5B, 0x1F53), one(0x1F5D, 0x1F55), one(0x1F5F, 0x1F57),
    span(0x1F68, 0x1F6F, -8), span(0x1F88, 0x1F8F, -8), span(0x1F98, 0x1F9F, -8), span(0x1FA8, 0x1FAF, -8),
    span(0x1FB8, 0x1FB9, -8), span(0x1FBA, 0x1FBB, -74), one(0x1FBC, 0x1FB3), span(0x1FC8, 0x1FCB, -86),
    one(0x1FCC, 0x1FC3), span(0x1FD8, 0x1FD9, -8), span(0x1FDA, 0x1FDB, -100), span(0x1FE8, 0x1FE9, -8),
    span(0x1FEA, 0x1FEB, -112), one(0x1FEC, 0x1FE5), span(0x1FF8, 0x1FF9, -128), span(0x1FFA, 0x1FFB, -126),
    one(0x1FFC, 0x1FF3),
    // Letterlike symbols, number forms, enclosed letters
    one(0x2126, 0x3C9), one(0x212A, 0x6B), one(0x212B, 0xE5), one(0x2132, 0x214E), span(0x2160, 0x216F, 16),
    one(0x2183, 0x2184), span(0x24B6, 0x24CF, 26),
    // Glagolitic, Latin Extended-C, Coptic
    span(0x2C00, 0x2C2F, 48), one(0x2C60, 0x2C61), one(0x2C62, 0x26B), one(0x2C63, 0x1D7D), one(0x2C64, 0x27D),
    pairs_odd(0x2C67, 0x2C6C), one(0x2C6D, 0x251), one(0x2C6E, 0x271), one(0x2C6F, 0x250), one(0x2C70, 0x252),
    one(0x2C72, 0x2C73), one(0x2C75, 0x2C76), span(0x2C7E, 0x2C7F, -10815), pairs_even(0x2C80, 0x2CE3),
    pairs_odd(0x2CEB, 0x2CEE), one(0x2CF2, 0x2CF3),
    // Cyrillic Extended-B, Latin Extended-D, fullwidth Latin
    pairs_even(0xA640, 0xA66D), pairs_even(0xA680, 0xA69B), pairs_even(0xA722, 0xA72F), pairs_even(0xA732, 0xA76F),
    pairs_odd(0xA779, 0xA77C), one(0xA77D, 0x1D79), pairs_even(0xA77E, 0xA787), one(0xA78B, 0xA78C),
    one(0xA78D, 0x265), pairs_even(0xA790, 0xA793), pairs_even(0xA796, 0xA7A9), one(0xA7AA, 0x266),
    one(0xA7AB, 0x25C), one(0xA7AC, 0x261), one(0xA7AD, 0x26C), one(0xA7AE, 0x26A), one(0xA7B0, 0x29E),
    one(0xA7B1, 0x287), one(0xA7B2, 0x29D), one(0xA7B3, 0xAB53), pairs_even(0xA7B4, 0xA7C3), one(0xA7C4, 0xA794),
    one(0xA7C5, 0x282), one(0xA7C6, 0x1D8E), pairs_odd(0xA7C7, 0xA7CA), one(0xA7D0, 0xA7D1),
    pairs_even(0xA7D6, 0xA7D9), one(0xA7F5, 0xA7F6), span(0xFF21, 0xFF3A, 32),
    // Deseret, Osage, Vithkuqi, Old Hungarian, Warang Citi, Medefaidrin, Adlam
    span(0x10400, 0x10427, 40), span(0x104B0, 0x104D3, 40), span(0x10570, 0x1057A, 39), span(0x1057C, 0x1058A, 39),
    span(0x1058C, 0x10592, 39), span(0x10594, 0x10595, 39), span(0x10C80, 0x10CB2, 64),
    span(0x118A0, 0x118BF, 32), span(0x16E40, 0x16E5F, 32), span(0x1E900, 0x1E921, 34),
};
// clang-format on

// The lookup below bisects, so the ranges must be in order and must not overlap.
static_assert([] {
  // Also checks, at compile time, that no range ends before it starts.
  for (std::size_t i = 0; i + 1 < kRanges.size(); ++i)
    if (kRanges[i].first > kRanges[i].last || kRanges[i].last >= kRanges[i + 1].first) return false;
  return true;
}());

// Binary search finds the last range starting at or before c, and its rule applies only if c is
// within that range.
char32_t simple_lower(char32_t c) {
  // ASCII is handled directly; the table's first range would give the same result.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const auto* range = std::upper_bound(kRanges.begin(), kRanges.end(), c,
                                       [](char32_t value, const CaseRange& r) { return value < r.first; });
  if (range == kRanges.begin()) return c;
  --range;
  // c falls in a gap between ranges and has no mapping.
  if (c > range->last) return c;
  switch (range->step) {
    case Step::offset:
      return static_cast<char32_t>(static_cast<std::int32_t>(c) + range->delta);
    case Step::even_upper:
      // Even code points are the capitals here and step to the next one, while odd ones are
      // already small: 0x100 gives 0x101, and 0x101 stays.
      return (c % 2 == 0) ? c + 1 : c;
    case Step::odd_upper:
      // Here odd code points are the capitals: 0x139 gives 0x13A, and 0x13A stays.
      return (c % 2 == 1) ? c + 1 : c;
  }
  return c;
}

// Characters the final-sigma rule looks through (Case_Ignorable), for the covered scripts.
bool is_case_ignorable(char32_t c) {
  constexpr char32_t singles[] = {0x27,  0x2E,  0x3A,  0x5E,  0x60,  0xA8,  0xAD,  0xAF,   0xB4,   0xB7,   0xB8,  0x374,
                                  0x375, 0x37A, 0x384, 0x385, 0x387, 0x559, 0x55F, 0x2018, 0x2019, 0x2024, 0x2027};
  if (std::find(std::begin(singles), std::end(singles), c) != std::end(singles)) return true;
  return (c >= 0x2B0 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5BD) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Letters with case (Cased), for the covered scripts.
bool is_cased(char32_t c) {
  // Anything simple_lower changes is a capital and so cased; the ranges below add letters that map
  // to themselves.
  if (simple_lower(c) != c) return true;
  return (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
         (c >= 0x100 && c <= 0x2AF) || (c >= 0x2B0 && c <= 0x2B8) ||
         (c >= 0x370 && c <= 0x3FF && c != 0x374 && c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 &&
          c != 0x387) ||
         (c >= 0x400 && c <= 0x52F && (c < 0x482 || c > 0x489)) || (c >= 0x560 && c <= 0x588) ||
         (c >= 0x10D0 && c <= 0x10FF && c != 0x10FB) || (c >= 0x13F8 && c <= 0x13FD) || (c >= 0x1D00 && c <= 0x1DBF) ||
         (c >= 0x1E00 && c <= 0x1FBC) || (c >= 0x1FC2 && c <= 0x1FCC) || (c >= 0x1FD0 && c <= 0x1FDB) ||
         (c >= 0x1FE0 && c <= 0x1FEC) || (c >= 0x1FF2 && c <= 0x1FFC) || (c >= 0x2C30 && c <= 0x2CE4) ||
         (c >= 0x2D00 && c <= 0x2D2D) || (c >= 0xA641 && c <= 0xA69B) || (c >= 0xAB70 && c <= 0xABBF) ||
         (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0x24D0 && c <= 0x24E9) || (c >= 0x2170 && c <= 0x217F) ||
         (c >= 0x10428 && c <= 0x1044F);
}

// Capital sigma becomes final sigma after a cased letter when no cased letter follows.
bool is_final_sigma(std::string_view s, std::size_t at, std::size_t length) {
  bool cased_before = false;
  // Decodes from the start of the text up to the sigma. cased_before ends as whether the last code
  // point that is not case-ignorable is cased, so a space between words resets it.
  for (std::size_t i = 0; i < at;) {
    const Decoded d = decode_at(s, i);
    // Invalid bytes and ignorable code points leave cased_before as it was.
    if (d.valid && !is_case_ignorable(d.code)) cased_before = is_cased(d.code);
    i += d.length;
  }
  if (!cased_before) return false;
  for (std::size_t i = at + length; i < s.size();) {
    const Decoded d = decode_at(s, i);
    // The first code point that is not ignorable decides: a cased one means the word goes on, and
    // anything else, an invalid byte included, ends it. ΟΔΟΣ followed by a space gives true,
    // because the space is neither.
    if (!d.valid || !is_case_ignorable(d.code)) return !(d.valid && is_cased(d.code));
    i += d.length;
  }
  // Reaching the end with only ignorable code points after the sigma also makes it final.
  return true;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  // Only a guess: U+0130 grows from two bytes to three, and other mappings can shrink.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    if (!d.valid) {
      // Invalid bytes are copied one at a time, as they are, so no byte is lost.
      out.push_back(text[i]);
    } else if (d.code == 0x130) {
      // U+0130 becomes i followed by U+0307, the only mapping here that is not one code point to
      // one.
      encode('i', out);
      encode(0x307, out);
    } else if (d.code == 0x3A3 && is_final_sigma(text, i, d.length)) {
      encode(0x3C2, out);
    } else {
      encode(simple_lower(d.code), out);
    }
    i += d.length;
  }
  return out;
}

// Stops at the first invalid byte or code point that is not white space. The result views the same
// text, so it must not outlive it.
std::string_view trim_start_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = decode_at(text, i);
    if (!d.valid || !is_white_space(d.code)) break;
    i += d.length;
  }
  return text.substr(i);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_start_white_space(text);
  std::size_t end = text.size();
  // White space characters are one to three bytes long, so step back over continuation bytes.
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    const Decoded d = decode_at(text, start);
    // The decoded code point must end exactly at end. Otherwise those bytes do not form one whole
    // character, and trimming stops there.
    if (!d.valid || start + d.length != end || !is_white_space(d.code)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace penwick
