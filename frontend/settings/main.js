// The settings window: the skill source folders, the keys that open the skills window, how the
// editor behaves, the check profile and remote content.
import { acceleratorText } from "../shared/system.js";
import { loadPreferences } from "./preferences.js";
import { loadProfile } from "./profile.js";
import { loadRemoteChoice } from "./remote.js";
import { addFolder, loadSources } from "./sources.js";

document.getElementById("add-folder").addEventListener("click", addFolder);
document.getElementById("skills-keys").textContent = acceleratorText("CmdOrCtrl+Shift+K");
loadSources();
loadProfile();
loadPreferences();
loadRemoteChoice();
