// The theme of every window: light, dark, or the desktop's. A choice applies at once everywhere;
// the marks follow the choice however it was made (here, the View menu, the editor's button).
import { errorText, hostInvoke, hostListen } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";
import { choiceRow } from "./choice-row.js";

const CHOICES = [
  { id: "system", name: "Follow System", about: "Light or dark as the desktop is set; it changes when the desktop does. The default." },
  { id: "light", name: "Light", about: "Dark text on light backgrounds." },
  { id: "dark", name: "Dark", about: "Light text on dark backgrounds, in every window, menu and dialog." },
];

const themesEl = document.getElementById("themes");
const statusEl = document.getElementById("theme-status");

function mark(choice) {
  for (const radio of themesEl.querySelectorAll("input")) radio.checked = radio.value === choice;
}

async function choose(id) {
  try {
    await hostInvoke("set_theme", { theme: id });
    setStatusLine(statusEl, "", "");
  } catch (error) {
    setStatusLine(statusEl, "Could not keep the theme: " + errorText(error), "err");
  }
}

export async function loadThemeChoice() {
  themesEl.replaceChildren(...CHOICES.map((choice) => choiceRow({ group: "theme", value: choice.id, title: choice.name,
    about: choice.about, checked: false, onChoose: choose })));
  await hostListen("theme-changed", (event) => mark(event && event.payload && event.payload.choice));
  try {
    mark(await hostInvoke("get_theme_choice"));
  } catch (error) {
    setStatusLine(statusEl, "Could not read the theme: " + errorText(error), "err");
  }
}
