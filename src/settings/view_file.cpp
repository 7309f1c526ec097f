#include "settings/view_file.h"

#include "core/json.h"
#include "core/json_text.h"
#include "files/atomic_write.h"
#include "files/regular_file.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"

namespace penwick {

namespace {

constexpr std::size_t kMostViewFileBytes = 64 * 1024;

Json load_view_object() {
  const Result<std::string> path = view_file_path();
  if (!path) return Json::object();
  const Result<std::string> bytes = read_regular_file(*path, kMostViewFileBytes);
  if (!bytes) return Json::object();
  Result<Json> value = parse_json_text(*bytes);
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

}  // namespace

Result<std::string> view_file_path() {
  const Result<std::string> settings = settings_path();
  if (!settings) return settings;
  return platform::native_text(platform::native_path(*settings).parent_path() / "view.json");
}

std::optional<std::string> load_view_member(std::string_view key) {
  const Json object = load_view_object();
  const auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Status save_view_member(std::string_view key, const std::string& value) {
  const Result<std::string> path = view_file_path();
  if (!path) return fail(path.error());
  if (Status folder = platform::create_folders(platform::native_path(*path).parent_path()); !folder) return folder;
  Json object = load_view_object();
  object[std::string(key)] = value;
  return write_file_atomically(*path, object.dump(2) + "\n");
}

}  // namespace penwick
