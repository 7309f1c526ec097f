/*
 * NFKC-normalizes UTF-8 text by converting it to UTF-16, normalizing with ICU, and converting
 * back; any ICU failure, such as invalid UTF-8, gives nullopt. It also tests a code point's
 * general category for letters and numbers.
 */
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <climits>
#include <vector>

#include "platform/unicode_text.h"

namespace penwick::platform {

std::optional<std::string> nfkc(std::string_view utf8) {
  // Keeps the byte count, and the UTF-16 lengths derived from it, within the int32_t sizes ICU
  // takes.
  if (utf8.size() > INT32_MAX / 4) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFKCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;

  // UTF-8 never takes fewer UTF-16 units than bytes would allow for, so the byte count is room enough.
  std::vector<UChar> wide(utf8.size() + 1);
  int32_t wide_length = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;

  std::vector<UChar> normal(static_cast<std::size_t>(wide_length) + 1);
  int32_t normal_length = unorm2_normalize(normalizer, wide.data(), wide_length, normal.data(),
                                           static_cast<int32_t>(normal.size()), &status);
  // NFKC can lengthen text, so the first buffer may be too small; ICU then reports the needed
  // length, and the second pass uses that plus one.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    normal.resize(static_cast<std::size_t>(normal_length) + 1);
    normal_length = unorm2_normalize(normalizer, wide.data(), wide_length, normal.data(),
                                     static_cast<int32_t>(normal.size()), &status);
  }
  if (U_FAILURE(status)) return std::nullopt;

  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  // A preflight with no buffer only measures, so the overflow status is the expected outcome here.
  u_strToUTF8(nullptr, 0, &out_length, normal.data(), normal_length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(out_length), '\0');
  status = U_ZERO_ERROR;
  // The buffer has no room for a terminator, so the not-terminated warning is expected and
  // accepted.
  u_strToUTF8(out.data(), out_length, nullptr, normal.data(), normal_length, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  return out;
}

bool is_letter_or_number(char32_t code) {
  // Letters and numbers are matched by category mask, covering every L and N subcategory.
  return (U_GET_GC_MASK(static_cast<UChar32>(code)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

}  // namespace penwick::platform
