// The list of keyboard shortcuts under Help: the menu bar's, as the host builds the bar, and the
// editors' own. A dialog of the page; Escape or its button closes it.
import { errorText, hostInvoke } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";
import { EDITOR_KEYS } from "./format-keys.js";

// The editor window's own keys for its tabs, which no menu item carries.
const TAB_KEYS = Object.freeze([
  ["Next tab", "Ctrl+Tab"],
  ["Previous tab", "Ctrl+Shift+Tab"],
  ["Close tab", "Ctrl+W or a middle click on the tab"],
  ["Close window", "Ctrl+Shift+W"],
]);

let dialog = null;

function row(label, keys) {
  const tr = document.createElement("tr");
  const name = document.createElement("td");
  name.textContent = label;
  const key = document.createElement("td");
  const kbd = document.createElement("kbd");
  kbd.textContent = keys;
  key.append(kbd);
  tr.append(name, key);
  return tr;
}

function section(title, rows) {
  const body = document.createElement("tbody");
  const head = document.createElement("tr");
  const th = document.createElement("th");
  th.colSpan = 2;
  th.textContent = title;
  head.append(th);
  body.append(head, ...rows);
  return body;
}

function made() {
  if (dialog) return dialog;
  dialog = document.createElement("dialog");
  dialog.id = "shortcuts";
  dialog.setAttribute("aria-label", "Keyboard Shortcuts");
  const close = document.createElement("button");
  close.type = "button";
  close.textContent = "Close";
  close.addEventListener("click", () => dialog.close());
  const title = document.createElement("h2");
  title.textContent = "Keyboard Shortcuts";
  const table = document.createElement("table");
  const actions = document.createElement("div");
  actions.className = "shortcuts-actions";
  actions.append(close);
  dialog.append(title, table, actions);
  document.body.append(dialog);
  return dialog;
}

export async function showShortcuts() {
  let menu;
  try {
    menu = await hostInvoke("keyboard_shortcuts");
  } catch (error) {
    showNotice(`Could not list the keyboard shortcuts: ${errorText(error)}`, { kind: "err", key: "shortcuts" });
    return;
  }
  const shown = made();
  shown.querySelector("table").replaceChildren(
    section("Writing", EDITOR_KEYS.map(([label, keys]) => row(label, keys))),
    section("Tabs", TAB_KEYS.map(([label, keys]) => row(label, keys))),
    section("Menus", menu.map((item) => row(`${item.menu}: ${item.label.replace(/\u2026$/, "")}`, item.keys))),
  );
  if (!shown.open) shown.showModal();
}
