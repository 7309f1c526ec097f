#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace penwick {

// A fresh unguessable token: 128 random bits from the system's source, as 32 lower-case hex digits.
std::string random_token();

// Whether the text has the shape of a token (32 lower-case hex digits); anything else is not looked up.
bool is_token(std::string_view text);

// Large answers that a page fetches beside the web channel instead of inside it. Each is held for
// one page under a one-time token, for a short while: taken once, by its page, or dropped. A fetch
// by address comes in two steps: the page's own request is claimed first (where the page is
// known), then served (where it is not). Safe on any thread.
class Transfers {
 public:
  using Owner = std::uint64_t;
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kLifetime{30};

  explicit Transfers(
      std::chrono::milliseconds lifetime = kLifetime,
      std::function<Clock::time_point()> now = [] { return Clock::now(); });

  // Holds the bytes for `owner` and answers the token that takes them.
  std::string hold(Owner owner, std::string bytes);

  // Marks the owner's unexpired, unclaimed token as asked for; false for anything else.
  bool claim(std::string_view token, Owner owner);

  // The bytes of a claimed token, once.
  std::optional<std::string> take_claimed(std::string_view token);

  // The bytes, once, for their owner: a token that is unknown, expired, claimed, already taken or
  // another owner's gives none.
  std::optional<std::string> take(std::string_view token, Owner owner);

  // Drops everything held for an owner (its page went away or loaded afresh).
  void drop(Owner owner);

  std::size_t size();

 private:
  struct Held {
    Owner owner;
    Clock::time_point expires;
    bool claimed = false;
    std::string bytes;
  };
  void drop_expired(Clock::time_point now);
  std::optional<std::string> take_if(std::string_view token, const std::function<bool(const Held&)>& may);

  std::chrono::milliseconds m_lifetime;
  std::function<Clock::time_point()> m_now;
  std::mutex m_mutex;
  std::map<std::string, Held, std::less<>> m_held;
};

}  // namespace penwick
