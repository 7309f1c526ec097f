/*
 * Formats byte counts in binary units and builds the message refusing a file over the read limit.
 */
#include "platform/read_limit.h"

#include <cstdio>
#include <iterator>

namespace penwick::platform {

std::string size_text(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Divides by 1024 until the value is below 1024 or the last unit is reached.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // For example, 1536 bytes gives "1.5 KiB"; plain bytes and values of 100 or more show no
  // decimal.
  std::snprintf(text, sizeof text, unit == 0 || value >= 100 ? "%.0f" : "%.1f", value);
  std::string number = text;
  // For example, 2048 bytes formats as "2.0", which becomes "2 KiB".
  if (number.ends_with(".0")) number.resize(number.size() - 2);
  return number + " " + kUnits[unit];
}

std::string too_large_to_open(const std::string& path, std::uint64_t bytes, std::uint64_t limit) {
  // A size that rounds to the limit itself says no more than that it is beyond it.
  const bool shown_apart = bytes > limit && size_text(bytes) != size_text(limit);
  const std::string size = shown_apart ? size_text(bytes) : "more than " + size_text(limit);
  return path + " is too large to open (" + size + "); files of up to " + size_text(limit) + " open.";
}

}  // namespace penwick::platform
