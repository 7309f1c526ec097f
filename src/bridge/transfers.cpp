/*
 * Keeps byte payloads in one mutex-guarded map keyed by random 32-hex-digit tokens. Each entry
 * records its owner, an expiry of creation time plus the lifetime, and a claimed flag. Every
 * public call but drop and size first erases entries whose expiry has passed, reading the injected
 * clock so tests can move time. A payload leaves by one of two routes: take by its owner while
 * unclaimed, or claim by its owner followed by take_claimed by whoever holds the token.
 */
#include "bridge/transfers.h"

#include <algorithm>
#include <array>
#include <random>

namespace penwick {

// std::random_device reads the system's own source here (getrandom or /dev/urandom, RtlGenRandom).
std::string random_token() {
  // The standard does not promise that random_device calls are thread-safe, so one shared lock
  // serializes the four draws.
  static std::mutex mutex;
  static std::random_device source;
  std::array<std::uint32_t, 4> words{};
  {
    std::lock_guard lock(mutex);
    for (std::uint32_t& word : words) word = source();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (std::uint32_t word : words) {
    // Each word gives eight hex digits, highest nibble first, so 0x0000abcd gives "0000abcd"; four
    // words make 32 digits.
    for (int shift = 28; shift >= 0; shift -= 4) token.push_back(kHex[(word >> shift) & 0xf]);
  }
  return token;
}

bool is_token(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Transfers::Transfers(std::chrono::milliseconds lifetime, std::function<Clock::time_point()> now)
    : m_lifetime(lifetime), m_now(std::move(now)) {}

void Transfers::drop_expired(Clock::time_point now) {
  std::erase_if(m_held, [now](const auto& entry) { return entry.second.expires <= now; });
}

std::string Transfers::hold(Owner owner, std::string bytes) {
  std::lock_guard lock(m_mutex);
  const Clock::time_point now = m_now();
  drop_expired(now);
  std::string token = random_token();
  while (m_held.contains(token)) token = random_token();
  m_held.emplace(token, Held{owner, now + m_lifetime, false, std::move(bytes)});
  return token;
}

bool Transfers::claim(std::string_view token, Owner owner) {
  std::lock_guard lock(m_mutex);
  drop_expired(m_now());
  const auto found = m_held.find(token);
  // A second claim of the same token fails, so only one request is ever marked.
  if (found == m_held.end() || found->second.owner != owner || found->second.claimed) return false;
  found->second.claimed = true;
  return true;
}

std::optional<std::string> Transfers::take_if(std::string_view token, const std::function<bool(const Held&)>& may) {
  std::lock_guard lock(m_mutex);
  drop_expired(m_now());
  const auto found = m_held.find(token);
  if (found == m_held.end() || !may(found->second)) return std::nullopt;
  // The bytes are moved out and the entry is erased under the lock, so a later take of the same
  // token finds nothing.
  std::string bytes = std::move(found->second.bytes);
  m_held.erase(found);
  return bytes;
}

std::optional<std::string> Transfers::take_claimed(std::string_view token) {
  return take_if(token, [](const Held& held) { return held.claimed; });
}

std::optional<std::string> Transfers::take(std::string_view token, Owner owner) {
  return take_if(token, [owner](const Held& held) { return held.owner == owner && !held.claimed; });
}

void Transfers::drop(Owner owner) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_held, [owner](const auto& entry) { return entry.second.owner == owner; });
}

std::size_t Transfers::size() {
  std::lock_guard lock(m_mutex);
  // Expired entries not yet dropped are still counted, since this call does not drop them.
  return m_held.size();
}

}  // namespace penwick
