#include "settings/recent_files.h"

#include <algorithm>

#include "menu/menu_model.h"
#include "settings/settings.h"

namespace penwick {

Status add_recent(Host& host, const std::string& path) {
  Settings settings = load_settings();
  std::erase(settings.recent, path);
  settings.recent.insert(settings.recent.begin(), path);
  if (settings.recent.size() > kMaxRecentFiles) settings.recent.resize(kMaxRecentFiles);
  if (Status saved = save_settings(settings); !saved) return saved;
  return build_menu(host, settings.recent, settings.show_frontmatter);
}

void clear_recent(Host& host) {
  Settings settings = load_settings();
  settings.recent.clear();
  (void)save_settings(settings);
  (void)build_menu(host, settings.recent, settings.show_frontmatter);
}

void toggle_skill_details(Host& host) {
  Settings settings = load_settings();
  settings.show_frontmatter = !settings.show_frontmatter;
  (void)save_settings(settings);
  (void)build_menu(host, settings.recent, settings.show_frontmatter);
  (void)host.emit("set_frontmatter", Json(settings.show_frontmatter));
}

std::vector<CommandDef> settings_commands() {
  return {
      {"get_settings", {}, [](Args&, AppContext&) -> Outcome { return Answer(settings_to_json(load_settings())); }},
      {"set_settings",
       {{"settings", ArgKind::settings_record}},
       [](Args& args, AppContext&) -> Outcome { return null_or_error(save_settings(args.settings(0))); }},
      {"add_recent",
       {{"path", ArgKind::string}},
       [](Args& args, AppContext& context) -> Outcome { return null_or_error(add_recent(context.host, args.string(0))); }},
  };
}

}  // namespace penwick
