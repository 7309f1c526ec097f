#include "skills/skill_record.h"

namespace penwick {

Json to_json(const SkillRecord& record) {
  Json object = Json::object();
  object["name"] = record.name;
  object["folder_name"] = record.folder_name;
  object["fm_name"] = record.fm_name;
  object["name_mismatch"] = record.name_mismatch;
  object["installed_as"] = record.installed_as;
  object["description"] = record.description;
  object["dir"] = record.dir;
  object["path"] = record.path;
  object["modified"] = record.modified;
  object["installed"] = record.installed;
  object["install_kind"] = record.install_kind;
  object["install_path"] = record.install_path;
  return object;
}

Json to_json(const std::vector<SkillRecord>& records) {
  Json array = Json::array();
  for (const SkillRecord& record : records) array.push_back(to_json(record));
  return array;
}

}  // namespace penwick
