// The New Skill window: the name is checked by the host's rule as it is typed, the folder comes from
// the system's folder picker, and Create makes the skill and opens its SKILL.md in the editor.
import { errorText, hostInvoke, pickFolder } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";

const nameField = document.getElementById("skill-name");
const parentField = document.getElementById("skill-parent");
const problemLine = document.getElementById("name-problem");
const placeLine = document.getElementById("skill-place");
const createButton = document.getElementById("create-skill");
const statusLine = document.getElementById("status");

// Each check answers for the name and folder it was asked about; only the latest one counts.
let checkNumber = 0;
let creating = false;

async function checkName() {
  const number = ++checkNumber;
  const name = nameField.value;
  const parent = parentField.value;
  createButton.disabled = true;
  placeLine.textContent = "";
  if (!name) {
    setStatusLine(problemLine, "");
    return;
  }
  let problem;
  try {
    problem = await hostInvoke("new_skill_name_problem", { name, parent: parent || null });
  } catch (error) {
    problem = errorText(error);
  }
  if (number !== checkNumber) return;
  setStatusLine(problemLine, problem || "", "err");
  if (!problem && parent) placeLine.textContent = `Creates ${parent}/${name}/SKILL.md`;
  createButton.disabled = Boolean(problem) || !parent || creating;
}

async function chooseParent() {
  try {
    const folder = await pickFolder(parentField.value || undefined);
    if (!folder) return;
    parentField.value = folder;
  } catch (error) {
    setStatusLine(statusLine, "Could not choose a folder: " + errorText(error), "err");
    return;
  }
  await checkName();
}

async function createSkill() {
  if (createButton.disabled) return;
  creating = true;
  createButton.disabled = true;
  setStatusLine(statusLine, "");
  try {
    const made = await hostInvoke("create_skill", { parent: parentField.value, name: nameField.value });
    await hostInvoke("open_in_editor", { path: made.path });
    setStatusLine(statusLine, `Created ${made.path}; it is open in the editor.`, "ok");
    nameField.value = "";
  } catch (error) {
    setStatusLine(statusLine, "Could not create the skill: " + errorText(error), "err");
  } finally {
    creating = false;
    await checkName();
  }
}

nameField.addEventListener("input", checkName);
nameField.addEventListener("keydown", (event) => {
  if (event.key === "Enter") createSkill();
});
document.getElementById("choose-parent").addEventListener("click", chooseParent);
createButton.addEventListener("click", createSkill);

hostInvoke("new_skill_parent")
  .then((parent) => {
    parentField.value = parent || "";
  })
  .catch((error) => setStatusLine(statusLine, "Could not find a folder for new skills: " + errorText(error), "err"))
  .finally(() => {
    checkName();
    nameField.focus();
  });
