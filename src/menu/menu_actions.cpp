/*
 * Turns a menu item's identifier into its action. Editor commands are forwarded to the editor page
 * as a "menu" event carrying the identifier, and window items open or focus the named window. The
 * other items call settings, recent-file, theme, zoom and skills-folder helpers. Identifiers with
 * the "recent::" or "theme::" prefix carry their argument after the prefix. An identifier that
 * matches nothing is ignored, and every failure result is discarded.
 */
#include "menu/menu_actions.h"

#include <array>
#include <string_view>

#include "files/file_commands.h"
#include "menu/menu_model.h"
#include "settings/recent_files.h"
#include "settings/editor_view.h"
#include "settings/settings.h"
#include "settings/side_panel.h"
#include "settings/theme.h"
#include "skills/skills_folder.h"

namespace penwick {
namespace {

// These prefixes must match the literal ones that build_menu_model writes into Open Recent and
// Theme item ids; the text after the prefix is the path or the theme name.
constexpr std::string_view kRecentPrefix = "recent::";
constexpr std::string_view kThemePrefix = "theme::";

// Package Skill… packs the editor's open SKILL.md, which only the editor page knows.
constexpr std::array<std::string_view, 10> kEditorCommands = {"new",  "open",    "save",      "save_as",      "save_pdf",
                                                              "print", "find", "replace", "shortcuts", "package_skill"};

// An exact match over the ten names, so "save" and "save_pdf" are told apart.
bool is_editor_command(std::string_view id) {
  for (std::string_view editor_command : kEditorCommands)
    if (id == editor_command) return true;
  return false;
}

}  // namespace

void toggle_skill_details(Host& host) {
  Settings settings = load_settings();
  settings.show_frontmatter = !settings.show_frontmatter;
  (void)save_settings(settings);
  (void)announce_settings(host, settings);
  (void)host.emit("set_frontmatter", Json(settings.show_frontmatter));
}

// Exact names are tried before the two prefix tests, so an identifier such as "theme::dark"
// reaches only the theme branch.
void dispatch_menu_event(Host& host, const std::string& id) {
  if (is_editor_command(id)) {
    (void)host.emit("menu", Json(id));
  } else if (id == "close_tab") {
    host.close_tab();
  } else if (id == "website") {
    open_external(host, kWebsiteAddress);
  } else if (id == "clear_recent") {
    clear_recent(host);
  } else if (id == "toggle_fm" || id == "toggle_fm_claude") {
    // The View and Claude menus each carry a Show Skill Details check item, and either one flips
    // the same setting.
    toggle_skill_details(host);
  } else if (id == "toggle_side_panel") {
    (void)show_side_panel(host, !side_panel_shown());
  } else if (id == "about" || id == "help_about") {
    host.open_or_focus_window("about");
  } else if (id == "settings" || id == "skill_sources") {
    host.open_or_focus_window("settings");
  } else if (id == "open_skills") {
    host.open_or_focus_window("skills");
  } else if (id == "scan_skills") {
    // Scan and install first bring up the skills window, then hand their request to
    // emit_when_listening for that window, in that order.
    host.open_or_focus_window("skills");
    host.emit_when_listening("skills", "skills-scan", Json(nullptr));
  } else if (id == "new_skill") {
    host.open_or_focus_window("new_skill");
  } else if (id == "install_package") {
    host.open_or_focus_window("skills");
    host.emit_when_listening("skills", "skills-install-package", Json(nullptr));
  } else if (id == "reveal_skills") {
    (void)reveal_skills_folder(host);
  } else if (id.starts_with(kThemePrefix)) {
    (void)choose_theme(host, id.substr(kThemePrefix.size()));
  } else if (id == "zoom_in" || id == "zoom_out" || id == "zoom_reset") {
    (void)zoom_editor(host, id == "zoom_in" ? 1 : id == "zoom_out" ? -1 : 0);
  } else if (id.starts_with(kRecentPrefix)) {
    (void)host.emit("open-file", Json(id.substr(kRecentPrefix.size())));
  }
}

}  // namespace penwick
