/*
 * Collects every accelerator in a menu bar into a JSON list. It walks submenus depth first and
 * tags each entry with the title of its top-level menu, then serves the list to
 * keyboard_shortcuts.
 */
#include "menu/menu_shortcuts.h"

#include <string>

namespace penwick {
namespace {

// Only a leading CmdOrCtrl is rewritten, so "CmdOrCtrl+Shift+S" becomes "Ctrl+Shift+S".
std::string readable_keys(std::string accelerator) {
  constexpr std::string_view kCommandOrControl = "CmdOrCtrl";
  if (accelerator.starts_with(kCommandOrControl)) accelerator.replace(0, kCommandOrControl.size(), "Ctrl");
  return accelerator;
}

void add_shortcuts(Json& list, const std::string& menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::submenu) {
      add_shortcuts(list, menu, item.children);
    } else if (!item.accelerator.empty()) {
      list.push_back(Json{{"menu", menu}, {"label", item.label}, {"keys", readable_keys(item.accelerator)}});
    }
  }
}

}  // namespace

Json menu_shortcuts(const MenuBar& bar) {
  Json list = Json::array();
  for (const MenuItem& menu : bar.menus) add_shortcuts(list, menu.label, menu.children);
  return list;
}

std::vector<CommandDef> menu_commands() {
  // The model is built with no recent files and the default theme; these inputs set no
  // accelerators.
  return {{"keyboard_shortcuts", {}, [](Args&, CallContext&) -> Outcome {
             return Answer(menu_shortcuts(build_menu_model({}, true, false)));
           }}};
}

}  // namespace penwick
