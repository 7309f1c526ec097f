/*
 * Builds the menu bar as plain data: six menus (Penwick, File, Edit, View, Claude and Help)
 * assembled from small item constructors. Each constructor sets only the fields its kind uses and
 * leaves the rest at MenuItem's defaults, so two models built from the same inputs compare equal.
 * The recent files, the details flag, the side-panel flag and the theme are the only inputs. They
 * fill Open Recent, set the check marks and choose the checked theme. The ids given to command and
 * check items are the ones dispatch_menu_event matches.
 */
#include "menu/menu_model.h"

#include <algorithm>

#include "skills/skill_file.h"

namespace penwick {
namespace {

// Open Recent shows this many entries, however many are stored.
constexpr std::size_t kShownRecentItems = 10;

// A plain command item is enabled and unchecked; an empty accelerator means no shortcut, and
// menu_shortcuts skips such an item.
MenuItem command(std::string id, std::string label, std::string accelerator = "") {
  MenuItem item;
  item.kind = MenuItem::Kind::command;
  item.id = std::move(id);
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  return item;
}

// This works like command and adds the check mark state; its accelerator is listed by
// menu_shortcuts the same way.
MenuItem check(std::string id, std::string label, bool checked, std::string accelerator = "") {
  MenuItem item;
  item.kind = MenuItem::Kind::check;
  item.id = std::move(id);
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  item.checked = checked;
  return item;
}

// A separator carries no id, label or accelerator.
MenuItem separator() {
  MenuItem item;
  item.kind = MenuItem::Kind::separator;
  return item;
}

// A standard item; an empty label leaves the label to the platform.
MenuItem standard(StandardAction action, std::string label = "") {
  // No id is set, so the action is identified by `standard` alone.
  MenuItem item;
  item.kind = MenuItem::Kind::standard;
  item.standard = action;
  item.label = std::move(label);
  return item;
}

// A submenu has no id; its label is the menu title, and its children keep their vector order.
MenuItem submenu(std::string label, std::vector<MenuItem> children) {
  MenuItem item;
  item.kind = MenuItem::Kind::submenu;
  item.label = std::move(label);
  item.children = std::move(children);
  return item;
}

// Lists up to kShownRecentItems paths from the front of `recent`, each with the id "recent::" plus
// the full path and a label from document_label; with 14 stored paths, the first 10 show. With
// none stored, a single disabled placeholder stands alone and no Clear Menu item is added.
MenuItem open_recent_menu(const std::vector<std::string>& recent) {
  std::vector<MenuItem> children;
  if (recent.empty()) {
    MenuItem none = command("recent_none", "No Recent Files");
    none.enabled = false;
    children.push_back(std::move(none));
    return submenu("Open Recent", std::move(children));
  }
  // std::min keeps the loop inside the list when fewer than ten paths are stored.
  const std::size_t shown = std::min(recent.size(), kShownRecentItems);
  for (std::size_t i = 0; i < shown; ++i) children.push_back(command("recent::" + recent[i], document_label(recent[i])));
  children.push_back(separator());
  children.push_back(command("clear_recent", "Clear Menu"));
  return submenu("Open Recent", std::move(children));
}

// One item a choice: checked on the theme chosen.
MenuItem theme_menu(const std::string& theme) {
  // The names are compared exactly, so a theme other than these three names leaves all three items
  // unchecked.
  return submenu("Theme", {
                              check("theme::light", "Light", theme == "light"),
                              check("theme::dark", "Dark", theme == "dark"),
                              check("theme::system", "Follow System", theme == "system"),
                          });
}

}  // namespace

MenuBar build_menu_model(const std::vector<std::string>& recent, bool show_frontmatter, bool show_side_panel,
                         const std::string& theme) {
  using enum StandardAction;
  MenuBar bar;
  // Hide and Quit get the program's name as their label, while Hide Others and Show All keep the
  // platform's label.
  bar.menus.push_back(submenu("Penwick", {
                                             command("about", "About Penwick"),
                                             separator(),
                                             command("settings", "Settings\u2026", "CmdOrCtrl+,"),
                                             separator(),
                                             standard(hide, "Hide Penwick"),
                                             standard(hide_others),
                                             standard(show_all),
                                             separator(),
                                             standard(quit, "Quit Penwick"),
                                         }));
  // Save as PDF takes CmdOrCtrl+Shift+P, which keeps it apart from Print on plain CmdOrCtrl+P.
  bar.menus.push_back(submenu("File", {
                                          command("new", "New", "CmdOrCtrl+N"),
                                          command("open", "Open\u2026", "CmdOrCtrl+O"),
                                          open_recent_menu(recent),
                                          separator(),
                                          command("save", "Save", "CmdOrCtrl+S"),
                                          command("save_as", "Save As\u2026", "CmdOrCtrl+Shift+S"),
                                          command("save_pdf", "Save as PDF\u2026", "CmdOrCtrl+Shift+P"),
                                          separator(),
                                          command("print", "Print\u2026", "CmdOrCtrl+P"),
                                          separator(),
                                          command("close_tab", "Close Tab", "CmdOrCtrl+W"),
                                          standard(close_window, "Close Window"),
                                      }));
  // Undo, the clipboard items and Select All are standard and left to the platform; only Find and
  // Replace go to the editor page as commands.
  bar.menus.push_back(submenu("Edit", {
                                          standard(undo),
                                          standard(redo),
                                          separator(),
                                          standard(cut),
                                          standard(copy),
                                          standard(paste),
                                          standard(select_all),
                                          separator(),
                                          command("find", "Find\u2026", "CmdOrCtrl+F"),
                                          command("replace", "Find and Replace\u2026", "CmdOrCtrl+R"),
                                      }));
  // The zoom ids map to steps of +1, -1 and 0 in dispatch_menu_event.
  bar.menus.push_back(submenu("View", {
                                          check("toggle_fm", "Show Skill Details", show_frontmatter),
                                          check("toggle_side_panel", "Side Panel", show_side_panel,
                                                "CmdOrCtrl+Shift+B"),
                                          separator(),
                                          theme_menu(theme),
                                          separator(),
                                          command("zoom_in", "Zoom In", "CmdOrCtrl+="),
                                          command("zoom_out", "Zoom Out", "CmdOrCtrl+-"),
                                          command("zoom_reset", "Actual Size", "CmdOrCtrl+Shift+0"),
                                          separator(),
                                          standard(toggle_full_screen),
                                      }));
  // Show Skill Details appears here as toggle_fm_claude, checked from the same flag as View's
  // toggle_fm, so both marks agree.
  bar.menus.push_back(submenu("Claude", {
                                            command("open_skills", "Organize Claude Skills\u2026", "CmdOrCtrl+Shift+K"),
                                            command("scan_skills", "Scan for Skills\u2026"),
                                            separator(),
                                            command("new_skill", "New Skill\u2026"),
                                            command("package_skill", "Package Skill\u2026"),
                                            command("install_package", "Install from Package\u2026"),
                                            separator(),
                                            command("skill_sources", "Skill Source Folders\u2026"),
                                            command("reveal_skills", "Open Skills Folder"),
                                            separator(),
                                            check("toggle_fm_claude", "Show Skill Details", show_frontmatter),
                                        }));
  // About appears again as help_about, which dispatch_menu_event opens the same About window for;
  // the site's label is built from kWebsiteHost.
  bar.menus.push_back(submenu("Help", {
                                          command("shortcuts", "Keyboard Shortcuts", "CmdOrCtrl+/"),
                                          separator(),
                                          command("help_about", "About Penwick"),
                                          command("website", std::string("Visit ") + kWebsiteHost),
                                      }));
  return bar;
}

}  // namespace penwick
