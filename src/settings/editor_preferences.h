#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "core/json.h"
#include "core/result.h"

namespace penwick {

// How the person likes the editor to behave. Kept in view.json beside the theme (member "editor"),
// never in settings.json, whose layout other programs rely on.
struct EditorPreferences {
  bool autosave = false;          // write a document that has a file a moment after typing stops
  bool splash = true;             // show the splash window at start
  std::string default_mode = "wysiwyg";  // the editor a new document starts in: "wysiwyg" or "markdown"
  bool spelling = true;
  std::string spelling_language;  // a dictionary's name ("en-GB"); empty follows the system's language
};

// The kept preferences; a missing, damaged or mistyped member keeps its default.
EditorPreferences load_editor_preferences();

// The preferences as pages read them.
Json editor_preferences_json(const EditorPreferences& preferences);

// Sets one preference by its JSON name and keeps the others. An unknown name or a value of the wrong
// kind is refused with the reason, and nothing is written.
Status save_editor_preference(std::string_view key, const Json& value);

// The event that announces a change of the preferences, with the preferences as its payload. The
// shell hears it too and applies what it owns of them (spelling).
inline constexpr const char* kEditorPreferencesEvent = "editor-preferences";

// get_editor_preferences and set_editor_preference, which announces the change.
std::vector<CommandDef> editor_preference_commands();

}  // namespace penwick
