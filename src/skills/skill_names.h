#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "skills/check_profiles.h"

namespace penwick {

// A way in which a declared name breaks a profile's rules.
struct NameProblem {
  std::string code;
  std::string message;

  bool operator==(const NameProblem&) const = default;
};

// What is wrong with the name a skill declares, in the profile's terms: its length, its letters,
// the reserved words of uploads, and whether it is the folder's name (`folder` empty: not compared).
// The open standard compares names after NFKC normalization and takes lower-case letters and
// digits of any script; Claude Code and uploads take ASCII ones only.
std::vector<NameProblem> name_rule_problems(std::string_view name, std::string_view folder, CheckProfile profile);

}  // namespace penwick
