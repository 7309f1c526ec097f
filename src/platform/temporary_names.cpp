#include "platform/temporary_names.h"

#include <cstdint>
#include <random>

#include "platform/files.h"

namespace penwick::platform {
namespace {

constexpr std::string_view kTemporaryPrefix = "penwick-";
constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

std::string temporary_name() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = "." + std::string(kTemporaryPrefix);
  std::uint64_t bits = random();
  for (int i = 0; i < 10; ++i, bits /= 36) name += kLetters[bits % 36];
  return name + std::string(kTemporarySuffix);
}

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_suffix(kTemporarySuffix.size());
  const std::size_t prefix = name.rfind(kTemporaryPrefix);
  if (prefix == std::string_view::npos || prefix == 0 || name[prefix - 1] != '.') return false;
  const std::string_view letters = name.substr(prefix + kTemporaryPrefix.size());
  if (letters.empty()) return false;
  for (const char c : letters)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

}  // namespace penwick::platform
