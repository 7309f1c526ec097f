#pragma once

#include <string>
#include <vector>

#include "bridge/command.h"
#include "core/host.h"
#include "core/result.h"

namespace penwick {

// The editor's side panel: whether it shows and which of its views, remembered in view.json
// (settings/view_file.h) between runs, as the theme is.
inline constexpr const char* kFolderView = "folder";
inline constexpr const char* kOutlineView = "outline";

// Whether the panel shows; hidden when nothing was kept.
bool side_panel_shown();

// The view shown last; the folder when nothing was kept.
std::string side_panel_view();

// Keeps the choice, has the menus rebuilt with it and tells the pages ("set_side_panel" with the
// flag), also when the save fails, so that what shows agrees with the menu's mark this run.
Status show_side_panel(Host& host, bool shown);

// Shows the panel on its Folder view, and keeps both choices: a skill opened from the skills
// window shows its folder there.
void show_folder_in_side_panel(Host& host);

// get_side_panel ({"shown", "view"}), set_side_panel (shown) and set_side_panel_view (view).
std::vector<CommandDef> side_panel_commands();

}  // namespace penwick
