#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How much the program reads whole, and how a refusal names a size.
namespace penwick::platform {

// The largest file the program reads whole: far beyond what the editor can show, well within what
// the host and a page can hold.
inline constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

// "512 B", "64 MiB", "1.5 GiB": a size as a person reads it.
std::string size_text(std::uint64_t bytes);

// "<path> is too large to open (1 TiB); files of up to 64 MiB open." A size not above the limit
// stands for one that is not known: "(more than 64 MiB)".
std::string too_large_to_open(const std::string& path, std::uint64_t bytes, std::uint64_t limit = kMaxReadBytes);

}  // namespace penwick::platform
