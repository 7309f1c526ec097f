#include "skills/skill_record.h"

#include <type_traits>
#include <utility>

namespace penwick {
namespace {

// Members are appended in the record's order without a search for each key; a record given as a
// temporary gives up its texts instead of copying them.
template <class Record>
Json record_json(Record&& record) {
  Json object = Json::object();
  auto& members = object.get_ref<Json::object_t&>();
  members.reserve(12);
  members.emplace_back("name", std::forward<Record>(record).name);
  members.emplace_back("folder_name", std::forward<Record>(record).folder_name);
  members.emplace_back("fm_name", std::forward<Record>(record).fm_name);
  members.emplace_back("name_mismatch", record.name_mismatch);
  members.emplace_back("installed_as", std::forward<Record>(record).installed_as);
  members.emplace_back("description", std::forward<Record>(record).description);
  members.emplace_back("dir", std::forward<Record>(record).dir);
  members.emplace_back("path", std::forward<Record>(record).path);
  members.emplace_back("modified", record.modified);
  members.emplace_back("installed", record.installed);
  members.emplace_back("install_kind", std::forward<Record>(record).install_kind);
  members.emplace_back("install_path", std::forward<Record>(record).install_path);
  return object;
}

// A list given as a temporary gives up its records' texts too.
template <class Records>
Json records_json(Records&& records) {
  Json array = Json::array();
  array.get_ref<Json::array_t&>().reserve(records.size());
  for (auto& record : records) {
    if constexpr (std::is_lvalue_reference_v<Records>) {
      array.push_back(record_json(record));
    } else {
      array.push_back(record_json(std::move(record)));
    }
  }
  return array;
}

}  // namespace

Json to_json(const SkillRecord& record) { return record_json(record); }

Json to_json(const std::vector<SkillRecord>& records) { return records_json(records); }

Json to_json(std::vector<SkillRecord>&& records) {
  Json array = records_json(std::move(records));
  records.clear();
  return array;
}

}  // namespace penwick
