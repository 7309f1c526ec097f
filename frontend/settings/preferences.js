// How the editor behaves: saving by itself, spelling and its language, the mode of new documents,
// the splash at start. Each change is written at once; one the host refuses is put back as kept.
import { errorText, hostInvoke } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";

const statusEl = document.getElementById("pref-status");
const autosaveEl = document.getElementById("pref-autosave");
const spellingEl = document.getElementById("pref-spelling");
const languageEl = document.getElementById("pref-language");
const modeEl = document.getElementById("pref-mode");
const splashEl = document.getElementById("pref-splash");
const wordsEl = document.getElementById("pref-words");

let kept = null; // the preferences as the host last confirmed them

function show(preferences) {
  kept = preferences;
  autosaveEl.checked = preferences.autosave;
  spellingEl.checked = preferences.spelling;
  languageEl.value = preferences.spelling_language;
  languageEl.disabled = !preferences.spelling;
  modeEl.value = preferences.default_mode;
  splashEl.checked = preferences.splash;
}

function languageOption(value, text) {
  const option = document.createElement("option");
  option.value = value;
  option.textContent = text;
  return option;
}

async function save(key, value) {
  try {
    show(await hostInvoke("set_editor_preference", { key, value }));
    setStatusLine(statusEl, "", "");
  } catch (error) {
    setStatusLine(statusEl, "Could not save the choice: " + errorText(error), "err");
    if (kept) show(kept);
  }
}

async function showWordCount() {
  try {
    const words = await hostInvoke("get_personal_words");
    wordsEl.textContent = words.length === 1 ? "1 word in your dictionary" : `${words.length} words in your dictionary`;
  } catch {
    wordsEl.textContent = "";
  }
}

export async function loadPreferences() {
  let read;
  try {
    read = await hostInvoke("get_editor_preferences");
  } catch (error) {
    setStatusLine(statusEl, "Could not read the editor preferences: " + errorText(error), "err");
    for (const input of [autosaveEl, spellingEl, languageEl, modeEl, splashEl]) input.disabled = true;
    return;
  }
  const languages = Array.isArray(read.spelling_languages) ? read.spelling_languages : [];
  languageEl.replaceChildren(languageOption("", "The system's language"),
    ...languages.map((name) => languageOption(name, name)));
  // A kept language whose dictionary is gone still shows, so that the choice is not silently lost.
  if (read.spelling_language && !languages.includes(read.spelling_language)) {
    languageEl.append(languageOption(read.spelling_language, `${read.spelling_language} (not installed)`));
  }
  show(read);
  autosaveEl.addEventListener("change", () => save("autosave", autosaveEl.checked));
  spellingEl.addEventListener("change", () => save("spelling", spellingEl.checked));
  languageEl.addEventListener("change", () => save("spelling_language", languageEl.value));
  modeEl.addEventListener("change", () => save("default_mode", modeEl.value));
  splashEl.addEventListener("change", () => save("splash", splashEl.checked));
  showWordCount();
}
