/*
 * Keeps the theme choice as the "theme" member of view.json and turns it into the light or dark
 * look the host shows. choose_theme saves the choice, then calls show_theme. show_theme tells the
 * host whether the look is dark and emits theme-changed with both the choice and the resolved
 * theme. desktop_theme_changed repeats only the showing step, and only for the system choice.
 */
#include "settings/theme.h"

#include "settings/view_file.h"

namespace penwick {

namespace {

bool is_theme(const std::string& theme) {
  return theme == kSystemTheme || theme == kLightTheme || theme == kDarkTheme;
}

void show_theme(Host& host, const std::string& choice) {
  // Example: the choice "system" with a desktop that prefers dark resolves to "dark", so
  // theme_changed receives true.
  const std::string shown = resolved_theme(choice, host.desktop_prefers_dark());
  host.theme_changed(shown == kDarkTheme);
  (void)host.emit("theme-changed", Json{{"choice", choice}, {"theme", shown}});
}

}  // namespace

Result<std::string> theme_path() { return view_file_path(); }

std::string load_theme() {
  const std::optional<std::string> theme = load_view_member("theme");
  return theme && is_theme(*theme) ? *theme : kSystemTheme;
}

Status save_theme(const std::string& theme) {
  if (!is_theme(theme)) return fail("unknown theme: " + theme);
  return save_view_member("theme", theme);
}

std::string resolved_theme(const std::string& choice, bool desktop_dark) {
  if (choice == kSystemTheme) return desktop_dark ? kDarkTheme : kLightTheme;
  // Any choice other than "dark" resolves to light. load_theme and choose_theme let only the three
  // themes through.
  return choice == kDarkTheme ? kDarkTheme : kLightTheme;
}

std::string shown_theme(Host& host) { return resolved_theme(load_theme(), host.desktop_prefers_dark()); }

Status choose_theme(Host& host, const std::string& theme) {
  // The choice is checked here as well as in save_theme, so an unknown name is never shown before
  // the save refuses it.
  if (!is_theme(theme)) return fail("unknown theme: " + theme);
  const Status saved = save_theme(theme);
  show_theme(host, theme);
  return saved;
}

void desktop_theme_changed(Host& host) {
  const std::string choice = load_theme();
  // A fixed light or dark choice does not follow the desktop, so nothing is emitted for it.
  if (choice == kSystemTheme) show_theme(host, choice);
}

std::vector<CommandDef> theme_commands() {
  return {
      {"get_theme", {}, [](Args&, CallContext& context) -> Outcome { return Answer(Json(shown_theme(context.host))); }},
      {"get_theme_choice", {}, [](Args&, CallContext&) -> Outcome { return Answer(Json(load_theme())); }},
      {"set_theme",
       {{"theme", ArgKind::string}},
       [](Args& args, CallContext& context) -> Outcome {
         return null_or_error(choose_theme(context.host, args.string(0)));
       }},
  };
}

}  // namespace penwick
