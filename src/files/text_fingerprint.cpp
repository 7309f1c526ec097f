/*
 * Fingerprints text by its UTF-16 code units, and fingerprints files through a small cache keyed
 * by path. file_fingerprint stats the file first and reuses a remembered fingerprint when the
 * stamp (device, inode, size, modification and change times) is unchanged. Otherwise it reads the
 * file, refuses bytes that are not UTF-8, and hashes them. A result is remembered only when the
 * stamp stayed the same across the read and both times lie more than kRacySeconds before the read
 * began; a failed or unsettled read drops the path's entry.
 */
#include "files/text_fingerprint.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "core/text.h"
#include "platform/files.h"

namespace penwick {
namespace {

// Most significant digit first; zero gives "0".
std::string base36(std::uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value != 0);
  return digits;
}

struct Stamp {
  std::array<std::int64_t, 7> fields{};  // device, inode, size, modified s/ns, changed s/ns
  bool operator==(const Stamp&) const = default;
};

// The clock's step on the coarsest file systems: a change this close to a reading may leave the stamp as it was.
constexpr std::int64_t kRacySeconds = 2;

// Nothing when stat fails, and always on Windows, so file_fingerprint then reads the text every
// time and never keeps it.
std::optional<Stamp> stamp_of(const std::string& path) {
#ifdef _WIN32
  // Its stat has no change time that a put-back modification time moves: the text is always read.
  (void)path;
  return std::nullopt;
#elif defined(__APPLE__)
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Stamp{{std::int64_t(info.st_dev), std::int64_t(info.st_ino), std::int64_t(info.st_size),
                info.st_mtimespec.tv_sec, info.st_mtimespec.tv_nsec, info.st_ctimespec.tv_sec, info.st_ctimespec.tv_nsec}};
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return Stamp{{std::int64_t(info.st_dev), std::int64_t(info.st_ino), std::int64_t(info.st_size), info.st_mtim.tv_sec,
                info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec}};
#endif
}

struct Known {
  Stamp stamp;
  std::string fingerprint;
  // The value of g_uses at the entry's last lookup or store; the smallest marks the least recently
  // used entry.
  std::uint64_t used = 0;
};

constexpr std::size_t kMostKnown = 64;
std::mutex g_mutex;
std::map<std::string, Known> g_known;
std::uint64_t g_uses = 0;

std::optional<std::string> known_fingerprint(const std::string& path, const Stamp& now) {
  std::lock_guard lock(g_mutex);
  const auto found = g_known.find(path);
  // A stamp that differs in any field misses, for instance a file rewritten with the same size.
  if (found == g_known.end() || !(found->second.stamp == now)) return std::nullopt;
  found->second.used = ++g_uses;
  return found->second.fingerprint;
}

void remember(const std::string& path, const Stamp& stamp, const std::string& fingerprint) {
  std::lock_guard lock(g_mutex);
  // Evicts only when the cache is full and the path is new, since replacing a known path's entry
  // needs no room. The scan over at most 64 entries is linear.
  if (g_known.size() >= kMostKnown && !g_known.contains(path)) {
    auto oldest = g_known.begin();
    for (auto it = g_known.begin(); it != g_known.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    g_known.erase(oldest);
  }
  g_known[path] = Known{stamp, fingerprint, ++g_uses};
}

void forget(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_known.erase(path);
}

}  // namespace

std::string text_fingerprint(std::string_view utf8) {
  std::uint32_t h1 = 0xdeadbeefu;
  std::uint32_t h2 = 0x41c6ce57u;
  std::uint64_t units = 0;
  // Each unit updates both running hashes and is counted, so units ends as the text's length in
  // UTF-16 code units.
  const auto mix = [&](std::uint32_t unit) {
    h1 = (h1 ^ unit) * 2654435761u;
    h2 = (h2 ^ unit) * 1597334677u;
    ++units;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  // Expects valid UTF-8: the lead byte alone sets the sequence length, and continuation bytes are
  // read without checking the end. file_fingerprint validates the bytes before calling this.
  for (std::size_t i = 0; i < size;) {
    const std::uint32_t lead = bytes[i];
    std::uint32_t code;
    if (lead < 0x80) {
      code = lead;
      i += 1;
    } else if (lead < 0xE0) {
      code = ((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
      i += 2;
    } else if (lead < 0xF0) {
      code = ((lead & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
      i += 3;
    } else {
      code = ((lead & 0x07) << 18) | ((bytes[i + 1] & 0x3F) << 12) | ((bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
      i += 4;
    }
    // Code points above the basic plane are mixed as a surrogate pair, so the hash follows the
    // text's UTF-16 form: U+1F600 leaves 0xF600 after the subtraction and is mixed as 0xD83D, then
    // 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      mix(0xD800 + (code >> 10));
      mix(0xDC00 + (code & 0x3FF));
    } else {
      mix(code);
    }
  }
  h1 = ((h1 ^ (h1 >> 16)) * 2246822507u) ^ ((h2 ^ (h2 >> 13)) * 3266489909u);
  h2 = ((h2 ^ (h2 >> 16)) * 2246822507u) ^ ((h1 ^ (h1 >> 13)) * 3266489909u);
  // The unit count, a colon, then 53 bits in base 36: 21 bits of h2 above the 32 of h1. Two texts
  // of equal length differ only in the part after the colon.
  return std::to_string(units) + ":" + base36((std::uint64_t(h2 & 0x1FFFFFu) << 32) + h1);
}

Result<std::string> file_fingerprint(const std::string& path) {
  const std::optional<Stamp> before = stamp_of(path);
  if (before) {
    if (std::optional<std::string> known = known_fingerprint(path, *before)) return std::move(*known);
  }
  // Taken before reading, in whole seconds, for the settled test below.
  const std::int64_t read_at =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  Result<platform::FileRead> file = platform::read_regular_file(path);
  if (!file) {
    // Dropping the entry keeps a fingerprint from an earlier read from answering for this path
    // later.
    forget(path);
    return fail(file.error());
  }
  if (!is_valid_utf8(file->bytes)) {
    forget(path);
    return fail("stream did not contain valid UTF-8");
  }
  std::string fingerprint = text_fingerprint(file->bytes);
  const std::optional<Stamp> after = stamp_of(path);
  // Kept only for a file that stood still while it was read, and whose last change came well before.
  const bool settled = before && after && *before == *after && before->fields[5] + kRacySeconds < read_at &&
                       before->fields[3] + kRacySeconds < read_at;
  if (settled) remember(path, *before, fingerprint);
  else forget(path);
  return fingerprint;
}

}  // namespace penwick
