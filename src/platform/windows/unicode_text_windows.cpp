/*
 * Unicode services built on the Windows API: NFKC normalization of UTF-8 text, and a
 * letter-or-digit test for one code point. Normalization takes the text from UTF-8 to UTF-16 with
 * to_wide, lets the system normalize it, and brings it back with to_utf8.
 */
#include <windows.h>

#include <climits>

#include "core/text.h"
#include "platform/unicode_text.h"
#include "platform/windows/wide.h"

namespace penwick::platform {

std::optional<std::string> nfkc(std::string_view utf8) {
  // Keeps every length passed to the system as an int well inside its range, even after
  // normalization lengthens the text.
  if (utf8.size() > INT_MAX / 4) return std::nullopt;
  if (!is_valid_utf8(utf8)) return std::nullopt;
  const std::wstring wide = to_wide(utf8);
  // Valid non-empty UTF-8 never converts to empty wide text, so only empty input ends here.
  if (wide.empty()) return std::string();
  int room = NormalizeString(NormalizationKC, wide.data(), static_cast<int>(wide.size()), nullptr, 0);
  // The first answer is an estimate; the system says when it was too small.
  for (int attempt = 0; attempt < 8 && room > 0; ++attempt) {
    std::wstring normal(static_cast<std::size_t>(room), L'\0');
    const int written =
        NormalizeString(NormalizationKC, wide.data(), static_cast<int>(wide.size()), normal.data(), room);
    if (written > 0) {
      normal.resize(static_cast<std::size_t>(written));
      return to_utf8(normal);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    // A negative result carries the system's new size estimate, so the next attempt allocates that
    // much.
    room = -written;
  }
  return std::nullopt;
}

bool is_letter_or_number(char32_t code) {
  wchar_t units[2];
  int count = 1;
  // Code points above the Basic Multilingual Plane become a surrogate pair: U+10437 gives 0x0437,
  // so 0xD800 + 1 = 0xD801 and 0xDC00 + 0x37 = 0xDC37.
  if (code >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(code);
  }
  WORD types[2] = {0, 0};
  if (!GetStringTypeW(CT_CTYPE1, units, count, types)) return false;
  return (types[0] & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace penwick::platform
