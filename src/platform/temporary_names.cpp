/*
 * Makes and recognizes names for temporary files written beside a file being replaced: a fixed
 * prefix, ten base-36 letters from a per-thread random generator, then a fixed suffix.
 * is_temporary_name accepts only that exact shape, so stale-file cleanup leaves other files alone.
 */
#include "platform/temporary_names.h"

#include <cstdint>
#include <random>

#include "platform/files.h"

namespace penwick::platform {
namespace {

constexpr std::string_view kTemporaryPrefix = ".penwick-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryLetters = 10;

}  // namespace

std::string temporary_name() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(kTemporaryPrefix);
  std::uint64_t bits = random();
  // Each step takes the lowest base-36 digit and divides it away; ten digits need under 52 of the
  // 64 random bits.
  for (std::size_t i = 0; i < kTemporaryLetters; ++i, bits /= 36) name += kLetters[bits % 36];
  return name + std::string(kTemporarySuffix);
}

bool is_temporary_name(std::string_view name) {
  // Prefix 9, letters 10, suffix 4: only 23-character names pass.
  if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters + kTemporarySuffix.size() ||
      !name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
    return false;
  for (const char c : name.substr(kTemporaryPrefix.size(), kTemporaryLetters))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

}  // namespace penwick::platform
