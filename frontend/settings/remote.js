// When the editor loads a document's remote pictures and diagrams: after asking, for each folder;
// always; or never. A choice is written at once; one the host refuses puts the kept one back.
import { errorText, hostInvoke } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";
import { choiceRow, saveChoice } from "./choice-row.js";

const CHOICES = [
  { id: "ask", name: "Ask for each folder",
    about: "A bar above the document offers to load them; the answer is remembered for the document's folder." },
  { id: "always", name: "Always load them", about: "Every document loads its remote pictures and diagrams when it opens." },
  { id: "never", name: "Never load them", about: "Placeholders stand for them, whatever was chosen for a folder before." },
];

const choicesEl = document.getElementById("remote-choices");
const statusEl = document.getElementById("remote-status");

let kept = ""; // the choice as the host last confirmed it

function row(choice) {
  return choiceRow({ group: "remote-content", value: choice.id, title: choice.name, about: choice.about,
    checked: choice.id === kept, onChoose: choose });
}

export async function loadRemoteChoice() {
  try {
    kept = (await hostInvoke("get_remote_content")).choice;
  } catch (error) {
    setStatusLine(statusEl, "Could not read the choice for remote content: " + errorText(error), "err");
  }
  choicesEl.replaceChildren(...CHOICES.map(row));
}

async function choose(id) {
  kept = await saveChoice({ container: choicesEl, statusEl, failure: "Could not save the choice for remote content: ", kept,
    value: id, save: () => hostInvoke("set_remote_content", { choice: id }) });
}
