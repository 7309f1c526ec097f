#include "settings/theme.h"

#include "core/json_text.h"
#include "platform/files.h"
#include "platform/path.h"
#include "settings/settings.h"

namespace penwick {

namespace {

constexpr std::size_t kMostThemeFileBytes = 64 * 1024;

bool is_theme(const std::string& theme) { return theme == kLightTheme || theme == kDarkTheme; }

}  // namespace

Result<std::string> theme_path() {
  const Result<std::string> settings = settings_path();
  if (!settings) return settings;
  return platform::native_text(platform::native_path(*settings).parent_path() / "view.json");
}

std::string load_theme() {
  const Result<std::string> path = theme_path();
  if (!path) return kLightTheme;
  const Result<platform::FileRead> file = platform::read_regular_file(*path, kMostThemeFileBytes);
  if (!file) return kLightTheme;
  const Result<Json> value = parse_json_text(file->bytes);
  if (!value || !value->is_object()) return kLightTheme;
  const auto theme = value->find("theme");
  if (theme == value->end() || !theme->is_string() || !is_theme(theme->get<std::string>())) return kLightTheme;
  return theme->get<std::string>();
}

Status save_theme(const std::string& theme) {
  if (!is_theme(theme)) return fail("unknown theme: " + theme);
  const Result<std::string> path = theme_path();
  if (!path) return fail(path.error());
  if (Status folder = platform::create_folders(platform::native_path(*path).parent_path()); !folder) return folder;
  return platform::replace_file_atomically(*path, Json{{"theme", theme}}.dump(2) + "\n");
}

std::vector<CommandDef> theme_commands() {
  return {
      {"get_theme", {}, [](Args&, CallContext&) -> Outcome { return Answer(Json(load_theme())); }},
      {"set_theme",
       {{"theme", ArgKind::string}},
       [](Args& args, CallContext&) -> Outcome { return null_or_error(save_theme(args.string(0))); }},
  };
}

}  // namespace penwick
