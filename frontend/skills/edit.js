// Editing a skill's SKILL.md in the editor window, and the dialog that asks which file when an
// installed skill has two paths.
import { errorText, hostInvoke } from "../shared/host.js";
import { SKILLS_FOLDER, element } from "./dom.js";
import { setStatus } from "./status.js";

const editModal = document.getElementById("edit-modal");

let pendingEdit = null; // { skill, choices: [{ label, note, path }] } of the open dialog

function choiceRow(group, value, title, sub, checked) {
  const row = element("label", "choice");
  const radio = document.createElement("input");
  radio.type = "radio";
  radio.name = group;
  radio.value = value;
  radio.checked = checked;
  const text = element("span", "choice-text");
  text.append(element("span", "choice-title", title), element("span", "choice-sub", sub));
  row.append(radio, text);
  return row;
}

async function openInEditor(path) {
  setStatus("");
  try {
    await hostInvoke("open_in_editor", { path });
    setStatus("Opened in the editor window.", "ok");
  } catch (error) {
    setStatus("Could not open: " + errorText(error), "err");
  }
}

export function startEdit(skill) {
  const own = skill.path;
  const installed = skill.install_path ? `${skill.install_path}/SKILL.md` : null;
  if (!skill.installed || !installed || installed === own) {
    openInEditor(own);
    return;
  }
  const choices = [
    { label: "The installed skill", note: `${SKILLS_FOLDER} \u2014 what Claude loads`, path: installed },
    { label: "The original file", note: "Where the skill actually lives", path: own },
  ];
  document
    .getElementById("edit-choices")
    .replaceChildren(
      ...choices.map((choice, i) => choiceRow("edittarget", String(i), choice.label, `${choice.note} \u2014 ${choice.path}`, i === 0)),
    );
  document.getElementById("edit-symlink").hidden = skill.install_kind !== "symlink";
  pendingEdit = { skill, choices };
  editModal.hidden = false;
  document.getElementById("edit-go").focus();
}

export function openChosenFile() {
  if (!pendingEdit) return;
  const chosen = document.querySelector('input[name="edittarget"]:checked');
  const path = pendingEdit.choices[chosen ? Number(chosen.value) : 0].path;
  hideEditModal();
  openInEditor(path);
}

export function hideEditModal() {
  editModal.hidden = true;
  pendingEdit = null;
}
