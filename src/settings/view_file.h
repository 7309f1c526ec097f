#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"

namespace penwick {

// view.json in the settings folder: what the program remembers of its views between runs (the
// editor's theme, the skill check profile), kept apart from settings.json, whose layout stays as
// it is. A JSON object of members: texts, and the folders whose remote content may load.
Result<std::string> view_file_path();

// The member's text; nothing when the file, the member or a text value is missing or damaged.
std::optional<std::string> load_view_member(std::string_view key);

// Sets one member and keeps the others; a damaged file is replaced by one holding only this member.
Status save_view_member(std::string_view key, const std::string& value);

// The member's value whatever its type; nothing when the file or the member is missing or damaged.
std::optional<Json> load_view_value(std::string_view key);

// Sets one member to any JSON value and keeps the others, as save_view_member does.
Status save_view_value(std::string_view key, const Json& value);

}  // namespace penwick
