#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "skills/check_profiles.h"

// Skill packages: a zip of a skill's folder with the folder as its top entry (".skill"), the form
// Claude's apps import. Reading one is bounded, so that no archive can fill the disk or the memory.
namespace penwick {

inline constexpr std::size_t kMaxPackageEntries = 10000;
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;      // all entries unpacked
inline constexpr std::uint64_t kMaxPackageEntryBytes = std::uint64_t{64} << 20;  // one entry unpacked
inline constexpr std::uint64_t kMaxPackageArchiveBytes = kMaxPackageBytes;       // the archive itself
// An entry larger than the floor may unpack to at most this many times its packed size: text and
// code stay far below it, a zip bomb is far above it.
inline constexpr std::uint64_t kMaxCompressionRatio = 100;
inline constexpr std::uint64_t kCompressionRatioFloor = std::uint64_t{1} << 20;

// What a package holds besides the skill itself: never packed.
bool left_out_of_package(std::string_view relative_path, bool is_folder);

struct PackedSkill {
  std::string path;                // the .skill file written
  std::vector<std::string> files;  // its file entries, as named in the archive, in order
  std::uint64_t bytes = 0;         // the archive's size
};

// Checks the skill in `folder` in the profile and, when no check finds an error, writes the
// archive to `target` atomically.
Result<PackedSkill> package_skill(const std::string& folder, const std::string& target, CheckProfile profile);

struct UnpackedSkill {
  std::string folder;              // the skill's new folder
  std::vector<std::string> files;  // its files, relative to that folder, in archive order
};

// Unpacks a .skill or .zip into a new folder inside `parent`, named as the archive's top folder
// (or, when SKILL.md stands at the archive's top, as the archive file without its extension).
// Refuses, writing nothing, an archive that breaks a bound, holds an entry that is a link or would
// land outside that folder, or holds no SKILL.md.
Result<UnpackedSkill> unpack_skill(const std::string& archive, const std::string& parent);

}  // namespace penwick
