#pragma once

#include <string>
#include <vector>

#include "core/version.h"  // the web site's address and host name for the Help menu

namespace penwick {

// Items the platform carries out itself; the program may give some of them its own label.
enum class StandardAction {
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_full_screen,
  hide,
  hide_others,
  show_all,
  close_window,
  quit,
};

struct MenuItem {
  enum class Kind { command, check, submenu, separator, standard };

  Kind kind = Kind::command;
  std::string id;           // command and check items
  std::string label;        // empty on a standard item that takes the platform's label
  std::string accelerator;  // "CmdOrCtrl+Shift+S"; empty for none
  bool enabled = true;
  bool checked = false;  // check items
  StandardAction standard = StandardAction::undo;
  std::vector<MenuItem> children;  // submenus

  bool operator==(const MenuItem&) const = default;
};

// The whole menu bar: its menus, left to right, each a submenu item.
struct MenuBar {
  std::vector<MenuItem> menus;

  bool operator==(const MenuBar&) const = default;
};

// The menu bar built from the recent files, the details flag, whether the side panel shows and the
// theme chosen ("system", "light" or "dark"; its item in View's Theme submenu is checked).
MenuBar build_menu_model(const std::vector<std::string>& recent, bool show_frontmatter, bool show_side_panel,
                         const std::string& theme = "system");

}  // namespace penwick
