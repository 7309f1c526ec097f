// Saving by itself, when the person asked for it in Settings: a document that has a file is written
// a second after the last change, through the same save as Ctrl+S. It never writes while the file on
// disk differs from the version this document was read from or last wrote (the disk-change notice
// is then the person's to answer), nor while an earlier save is still under way.
import { currentPath, dirty, whenChanged } from "./document-state.js";
import { preferences, whenPreferencesChange } from "./editor-preferences.js";

export const AUTOSAVE_PAUSE_MS = 1000;

let timer = 0;
let saving = false;
let again = false;

// `save(path, { unasked: true })` writes the open document to its file unless the file on disk is no
// longer the version the document knows.
export function startAutosave({ save }) {
  async function saveNow() {
    timer = 0;
    const path = currentPath;
    if (!preferences.autosave || !path || !dirty) return;
    if (saving) {
      again = true;
      return;
    }
    saving = true;
    try {
      await save(path, { unasked: true });
    } finally {
      saving = false;
      if (again) {
        again = false;
        saveSoon();
      }
    }
  }

  function saveSoon() {
    clearTimeout(timer);
    timer = 0;
    if (preferences.autosave && currentPath && dirty) timer = setTimeout(saveNow, AUTOSAVE_PAUSE_MS);
  }

  whenChanged(saveSoon);
  whenPreferencesChange(saveSoon);
}
