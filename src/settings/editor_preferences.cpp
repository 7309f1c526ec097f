/*
 * Reads and writes the editor preferences as one JSON object under the "editor" member of the view
 * file, and offers them as two commands. Loading takes each member only when it has the right kind
 * and passes the same check that saving uses, so anything saved here loads back. Saving changes
 * one member of the kept object, leaving the rest of the object as it was. The set command then
 * reloads the preferences and announces them to the pages.
 */
#include "settings/editor_preferences.h"

#include <algorithm>

#include "settings/spelling_dictionaries.h"
#include "settings/view_file.h"

namespace penwick {

namespace {

constexpr const char* kPreferencesMember = "editor";

bool is_mode(const std::string& mode) { return mode == "wysiwyg" || mode == "markdown"; }

// A dictionary name is a language tag: letters, digits and hyphens, as the web engine names them.
bool is_language_name(const std::string& name) {
  // At most 32 ASCII letters, digits, hyphens or underscores. The empty name passes, because
  // all_of holds on an empty range, and empty means the system's language.
  if (name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Reads one member into `field` when it has the field's kind and passes `valid`.
template <class T, class Valid>
void read_member(const Json& object, const char* key, T& field, Valid valid) {
  // A missing member, one of the wrong kind, or one that fails `valid` leaves the field at its
  // default. Booleans are taken without calling `valid`.
  const auto found = object.find(key);
  if (found == object.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (found->is_boolean()) field = found->template get<bool>();
  } else {
    if (found->is_string() && valid(found->template get<std::string>())) field = found->template get<std::string>();
  }
}

// The check for members that any value of the right kind may take.
bool any(const std::string&) { return true; }

// A missing or non-object value gives an empty object. Saving one key then writes an object that
// holds only that key.
Json kept_object() {
  std::optional<Json> kept = load_view_value(kPreferencesMember);
  return kept && kept->is_object() ? std::move(*kept) : Json::object();
}

}  // namespace

EditorPreferences load_editor_preferences() {
  EditorPreferences preferences;
  const Json object = kept_object();
  read_member(object, "autosave", preferences.autosave, any);
  read_member(object, "splash", preferences.splash, any);
  read_member(object, "default_mode", preferences.default_mode, is_mode);
  read_member(object, "spelling", preferences.spelling, any);
  read_member(object, "spelling_language", preferences.spelling_language, is_language_name);
  return preferences;
}

Json editor_preferences_json(const EditorPreferences& preferences) {
  return Json{{"autosave", preferences.autosave},
              {"splash", preferences.splash},
              {"default_mode", preferences.default_mode},
              {"spelling", preferences.spelling},
              {"spelling_language", preferences.spelling_language}};
}

// Each key is checked with the same rule load_editor_preferences applies, so a value that is
// refused here would also be ignored on load.
Status save_editor_preference(std::string_view key, const Json& value) {
  const std::string name(key);
  if (name == "autosave" || name == "splash" || name == "spelling") {
    if (!value.is_boolean()) return fail("The preference \u201C" + name + "\u201D is on or off (true or false).");
  } else if (name == "default_mode") {
    if (!value.is_string() || !is_mode(value.get<std::string>()))
      return fail("The default mode is \u201Cwysiwyg\u201D or \u201Cmarkdown\u201D.");
  } else if (name == "spelling_language") {
    if (!value.is_string() || !is_language_name(value.get<std::string>()))
      return fail("A spelling language is a dictionary's name, such as \u201Cen-US\u201D, or empty for the system's.");
  } else {
    return fail("There is no editor preference \u201C" + name + "\u201D.");
  }
  // Starts from the object as kept, not from the defaults, so other keys, including unknown ones,
  // are written back unchanged.
  Json object = kept_object();
  object[name] = value;
  return save_view_value(kPreferencesMember, object);
}

std::vector<CommandDef> editor_preference_commands() {
  return {
      {"get_editor_preferences", {},
       [](Args&, CallContext&) -> Outcome {
         Json answer = editor_preferences_json(load_editor_preferences());
         // The list of installed dictionaries goes only into this answer. It is not part of the
         // preferences or the change event.
         answer["spelling_languages"] = installed_spelling_dictionaries();
         return Answer(std::move(answer));
       }},
      {"set_editor_preference",
       {{"key", ArgKind::string}, record_arg<Json>("value", [](const Json& value) -> Result<Json> { return value; })},
       [](Args& args, CallContext& context) -> Outcome {
         if (Status saved = save_editor_preference(args.string(0), args.record<Json>(1)); !saved)
           return fail(saved.error());
         // Reloaded from the view file, so the answer and the event show what was actually kept.
         const Json preferences = editor_preferences_json(load_editor_preferences());
         // The preference is already saved when the announcement fails. The command still reports
         // the failure.
         if (Status told = context.host.emit(kEditorPreferencesEvent, preferences); !told) return fail(told.error());
         return Answer(preferences);
       }},
  };
}

}  // namespace penwick
