// How the person likes the editor to behave, as the host keeps it (Settings changes it): whether
// to save by itself, the mode a new document starts in. Read once at start and kept up to date.
import { errorText, hostInvoke, hostListen } from "./shared/host.js";

export const preferences = {
  autosave: false,
  default_mode: "wysiwyg",
};

const listeners = [];

// `listener` runs with the preferences each time they are read or changed.
export function whenPreferencesChange(listener) {
  listeners.push(listener);
}

function adopt(read) {
  if (!read || typeof read !== "object") return;
  preferences.autosave = read.autosave === true;
  preferences.default_mode = read.default_mode === "markdown" ? "markdown" : "wysiwyg";
  for (const listener of listeners) listener(preferences);
}

// Reads the kept preferences and follows their changes; answers once they are read (the defaults
// stay when they cannot be).
export async function startEditorPreferences() {
  hostListen("editor-preferences", (event) => adopt(event && event.payload));
  try {
    adopt(await hostInvoke("get_editor_preferences"));
  } catch (error) {
    console.error("The editor preferences could not be read: " + errorText(error));
  }
}
