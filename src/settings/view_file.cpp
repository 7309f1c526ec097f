/*
 * Stores small remembered values as members of one JSON object in view.json, in the same folder as
 * settings.json. Each load reads and parses the whole file again. Each save reads the file, sets
 * one member and rewrites the whole object atomically, so members written by other callers are
 * kept. A failure to locate, read or parse the file, or a top-level value that is not an object,
 * counts as an empty object.
 */
#include "settings/view_file.h"

#include "core/json.h"
#include "core/json_text.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"

namespace penwick {

namespace {

// Room for the remembered folders of remote content at their longest.
constexpr std::size_t kMostViewFileBytes = 1024 * 1024;

Json load_view_object() {
  const Result<std::string> path = view_file_path();
  if (!path) return Json::object();
  const Result<platform::FileRead> file = platform::read_regular_file(*path, kMostViewFileBytes);
  if (!file) return Json::object();
  Result<Json> value = parse_json_text(file->bytes);
  // A file holding an array or a scalar counts as empty, so the next save replaces it with an
  // object.
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

}  // namespace

Result<std::string> view_file_path() {
  const Result<std::string> settings = settings_path();
  if (!settings) return settings;
  // The path is built from settings_path, so it fails exactly when settings_path fails.
  return platform::native_text(platform::native_path(*settings).parent_path() / "view.json");
}

std::optional<Json> load_view_value(std::string_view key) {
  Json object = load_view_object();
  const auto found = object.find(std::string(key));
  if (found == object.end()) return std::nullopt;
  return std::move(*found);
}

Status save_view_value(std::string_view key, const Json& value) {
  const Result<std::string> path = view_file_path();
  if (!path) return fail(path.error());
  // The folder is created before the write because it may not exist yet on a first run.
  if (Status folder = platform::create_folders(platform::native_path(*path).parent_path()); !folder) return folder;
  Json object = load_view_object();
  object[std::string(key)] = value;
  // The whole object is written with two-space indentation and a final newline.
  return platform::replace_file_atomically(*path, object.dump(2) + "\n");
}

std::optional<std::string> load_view_member(std::string_view key) {
  const std::optional<Json> value = load_view_value(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Status save_view_member(std::string_view key, const std::string& value) { return save_view_value(key, Json(value)); }

}  // namespace penwick
