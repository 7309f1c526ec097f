/*
 * Gathers the command definitions of every area into one flat list, building each area from only
 * the services it needs, so that the program and the engine's tests get the same commands.
 */
#include "app/program_commands.h"

#include "drafts/draft_commands.h"
#include "files/file_commands.h"
#include "files/folder_tree.h"
#include "files/own_files.h"
#include "files/remote_content.h"
#include "menu/menu_shortcuts.h"
#include "settings/editor_view.h"
#include "settings/editor_preferences.h"
#include "settings/personal_words.h"
#include "settings/settings_commands.h"
#include "settings/side_panel.h"
#include "settings/theme.h"
#include "skills/skill_commands.h"

namespace penwick {

CommandList program_commands(const ProgramServices& services) {
  CommandList all;
  // Each area's list is taken by value, a copy whose commands the inner loop may move; the areas
  // appear in the result in this order, and names repeated across areas are not checked here.
  for (CommandList area : {file_commands(services.pending), own_file_commands(services.own_files),
                           panel_commands(services.own_files),
                           remote_content_commands(services.remote_grants), settings_commands(), theme_commands(),
                           editor_view_commands(), side_panel_commands(), editor_preference_commands(),
                           personal_word_commands(),
                           skills_commands(services.scan_timing), draft_commands(services.drafts), menu_commands()}) {
    for (CommandDef& command : area) all.push_back(std::move(command));
  }
  return all;
}

}  // namespace penwick
