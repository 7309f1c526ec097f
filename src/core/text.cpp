#include "core/text.h"

#include <cstdint>
#include <cstring>

namespace penwick {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t valid_sequence_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Length of the longest prefix of an invalid sequence that is still a valid start, at least 1,
// so that one U+FFFD replaces each maximal invalid part.
std::size_t invalid_run_length(std::string_view s) {
  for (std::size_t n = std::min<std::size_t>(s.size(), 3); n > 1; --n) {
    std::string padded(s.substr(0, n));
    padded.append(4 - n, '\x80');
    if (valid_sequence_length(padded) >= n + 1) return n;
  }
  return 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    // Most text is ASCII: sixteen bytes at a time while no byte has its high bit set.
    while (end - at >= 16) {
      std::uint64_t first = 0, second = 0;
      std::memcpy(&first, at, 8);
      std::memcpy(&second, at + 8, 8);
      if (((first | second) & kHighBits) != 0) break;
      at += 16;
    }
    if (at == end) break;
    if (static_cast<std::uint8_t>(*at) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t n = valid_sequence_length(std::string_view(at, static_cast<std::size_t>(end - at)));
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = valid_sequence_length(bytes);
    if (n > 0) {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    } else {
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(invalid_run_length(bytes));
    }
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace penwick
