// The settings window: the skill source folders, and the keys that open the skills window.
import { acceleratorText } from "../shared/system.js";
import { loadProfile } from "./profile.js";
import { loadRemoteChoice } from "./remote.js";
import { addFolder, loadSources } from "./sources.js";

document.getElementById("add-folder").addEventListener("click", addFolder);
document.getElementById("skills-keys").textContent = acceleratorText("CmdOrCtrl+Shift+K");
loadSources();
loadProfile();
loadRemoteChoice();
