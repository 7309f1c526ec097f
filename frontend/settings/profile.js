// The check profile: whose rules skills are checked against, as the host keeps it. A choice is
// written at once; one the host refuses puts the kept profile back.
import { errorText, hostInvoke } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";
import { choiceRow, saveChoice } from "./choice-row.js";

// What each profile checks, as a person chooses between them.
const ABOUT = {
  "claude-code": "Every key Claude Code reads and the type of each value, and its listing limits. The default.",
  "agent-skills": "The open Agent Skills standard: its six keys, its name rule, compatibility up to 500 characters.",
  "claude-apps": "Uploads to Claude's apps and the API: the six keys only, no XML tags, no reserved words in names.",
};

const profilesEl = document.getElementById("profiles");
const statusEl = document.getElementById("profile-status");

let kept = ""; // the profile's id as the host last confirmed it

function choice(profile) {
  return choiceRow({ group: "check-profile", value: profile.id, title: profile.name, about: ABOUT[profile.id] ?? "",
    checked: profile.id === kept, onChoose: chooseProfile });
}

export async function loadProfile() {
  try {
    const answer = await hostInvoke("get_check_profile");
    kept = answer.profile;
    profilesEl.replaceChildren(...answer.profiles.map(choice));
  } catch (error) {
    setStatusLine(statusEl, "Could not read the check profile: " + errorText(error), "err");
  }
}

async function chooseProfile(id) {
  kept = await saveChoice({ container: profilesEl, statusEl, failure: "Could not save the check profile: ", kept,
    value: id, save: () => hostInvoke("set_check_profile", { profile: id }) });
}
