#include "settings/theme.h"

#include "settings/view_file.h"

namespace penwick {

namespace {

bool is_theme(const std::string& theme) { return theme == kLightTheme || theme == kDarkTheme; }

}  // namespace

Result<std::string> theme_path() { return view_file_path(); }

std::string load_theme() {
  const std::optional<std::string> theme = load_view_member("theme");
  return theme && is_theme(*theme) ? *theme : kLightTheme;
}

Status save_theme(const std::string& theme) {
  if (!is_theme(theme)) return fail("unknown theme: " + theme);
  return save_view_member("theme", theme);
}

std::vector<CommandDef> theme_commands() {
  return {
      {"get_theme", {}, [](Args&, AppContext&) -> Outcome { return Answer(Json(load_theme())); }},
      {"set_theme",
       {{"theme", ArgKind::string}},
       [](Args& args, AppContext&) -> Outcome { return null_or_error(save_theme(args.string(0))); }},
  };
}

}  // namespace penwick
