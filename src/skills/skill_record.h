#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace penwick {

// One skill as the pages see it; to_json keeps the members in this order.
struct SkillRecord {
  std::string name;
  std::string folder_name;
  std::string fm_name;
  bool name_mismatch = false;
  std::string installed_as;
  std::string description;
  std::string dir;
  std::string path;
  std::int64_t modified = 0;
  bool installed = false;
  std::string install_kind = "none";
  std::string install_path;

  bool operator==(const SkillRecord&) const = default;
};

Json to_json(const SkillRecord& record);
Json to_json(const std::vector<SkillRecord>& records);
// The same, taking the records' texts.
Json to_json(std::vector<SkillRecord>&& records);

}  // namespace penwick
