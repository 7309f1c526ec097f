// The install dialog: the name a skill is installed under in the skills folder. The name is
// checked by the host's own rule, the one install_skill applies, as it is typed.
import { errorText, hostInvoke } from "../shared/host.js";
import { SKILLS_FOLDER, element } from "./dom.js";
import { refresh } from "./list.js";
import { setStatus } from "./status.js";

const installModal = document.getElementById("install-modal");
const installName = document.getElementById("install-name");
const installGo = document.getElementById("install-go");
const installPreview = document.getElementById("install-preview");
const installErr = document.getElementById("install-err");
const installMismatch = document.getElementById("install-mismatch");

let pendingInstall = null; // the skill the open dialog is about
let installing = false;
let checked = { name: null, problem: "" }; // the host's word on the name it was last asked about

// Why the host would refuse the name ("" for none); a check that cannot be made says why.
async function nameProblem(name) {
  try {
    const problem = await hostInvoke("validate_skill_name", { name });
    return typeof problem === "string" ? problem : "";
  } catch (error) {
    return errorText(error);
  }
}

function code(text) {
  return element("code", "", text);
}

// The field's name as the host judged it; until the host has answered, "Install" waits.
export async function updateInstallPreview() {
  const name = installName.value.trim();
  if (checked.name !== name) installGo.disabled = true;
  const problem = await nameProblem(name);
  // A later keystroke asks about its own name.
  if (installName.value.trim() !== name) return;
  checked = { name, problem };
  installErr.textContent = problem;
  installGo.disabled = installing || Boolean(problem);
  if (problem) installPreview.replaceChildren();
  else installPreview.replaceChildren("Installs to ", code(`${SKILLS_FOLDER}/${name}`), " \u00B7 invoke with ", code(`/${name}`));
}

export function openInstallModal(skill) {
  setStatus("");
  pendingInstall = skill;
  installName.value = skill.folder_name || skill.name || "";
  installMismatch.hidden = !skill.name_mismatch;
  installMismatch.textContent = skill.name_mismatch
    ? `Heads up: this folder is \u201C${skill.folder_name}\u201D but SKILL.md declares name: ${skill.fm_name}. ` +
      "Claude identifies a skill by its folder name, so installing as the folder name is usually right \u2014 " +
      "use \u201CFix name\u201D afterwards to make the frontmatter agree."
    : "";
  updateInstallPreview();
  installModal.hidden = false;
  installName.focus();
  installName.select();
}

export async function doInstall() {
  const skill = pendingInstall;
  const name = installName.value.trim();
  if (!skill || installing) return;
  const problem = checked.name === name ? checked.problem : await nameProblem(name);
  if (problem || pendingInstall !== skill || installing) return;
  installing = true;
  installGo.disabled = true;
  installGo.textContent = "Installing\u2026";
  try {
    await hostInvoke("install_skill", { dir: skill.dir, name });
    // The dialog may meanwhile have been closed, or reopened for another skill.
    if (pendingInstall === skill) hideInstallModal();
    refresh(`Installed as \u201C${name}\u201D \u2014 symlinked into ${SKILLS_FOLDER}. Invoke it with /${name}.`);
  } catch (error) {
    if (pendingInstall === skill) installErr.textContent = errorText(error);
  } finally {
    installing = false;
    installGo.textContent = "Install";
    const judged = checked.name === installName.value.trim();
    installGo.disabled = !judged || Boolean(checked.problem);
  }
}

export function hideInstallModal() {
  installModal.hidden = true;
  pendingInstall = null;
}
