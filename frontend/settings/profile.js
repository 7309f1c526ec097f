// The check profile: whose rules skills are checked against, as the host keeps it. A choice is
// written at once; one the host refuses puts the kept profile back.
import { errorText, hostInvoke } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";

// What each profile checks, as a person chooses between them.
const ABOUT = {
  "claude-code": "Every key Claude Code reads and the type of each value, and its listing limits. The default.",
  "agent-skills": "The open specification: its six keys, its name rule, compatibility up to 500 characters.",
  "claude-apps": "Uploads to Claude's apps and the API: the six keys only, no XML tags, no reserved words in names.",
};

const profilesEl = document.getElementById("profiles");
const statusEl = document.getElementById("profile-status");

let kept = ""; // the profile's id as the host last confirmed it

function choice(profile) {
  const row = document.createElement("label");
  row.className = "choice";
  const radio = document.createElement("input");
  radio.type = "radio";
  radio.name = "check-profile";
  radio.value = profile.id;
  radio.checked = profile.id === kept;
  radio.addEventListener("change", () => chooseProfile(profile.id));
  const text = document.createElement("span");
  text.className = "choice-text";
  const title = document.createElement("span");
  title.className = "choice-title";
  title.textContent = profile.name;
  const sub = document.createElement("span");
  sub.className = "choice-sub";
  sub.textContent = ABOUT[profile.id] ?? "";
  text.append(title, sub);
  row.append(radio, text);
  return row;
}

function showKept() {
  for (const radio of profilesEl.querySelectorAll("input")) radio.checked = radio.value === kept;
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
  try {
    await hostInvoke("set_check_profile", { profile: id });
    kept = id;
    setStatusLine(statusEl, "", "");
  } catch (error) {
    setStatusLine(statusEl, "Could not save the check profile: " + errorText(error), "err");
    showKept();
  }
}
