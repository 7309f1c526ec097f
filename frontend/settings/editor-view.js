// The editor's text size and its body and code fonts. A change is kept at once and every open
// editor shows it; the fields follow changes made elsewhere (View → Zoom In).
import { errorText, hostInvoke, hostListen } from "../shared/host.js";
import { setStatusLine } from "../shared/status.js";

const sizeEl = document.getElementById("text-size");
const fontEls = { body_font: document.getElementById("body-font"), code_font: document.getElementById("code-font") };
const familiesEl = document.getElementById("font-families");
const statusEl = document.getElementById("editor-status");

function show(view) {
  if (!view) return;
  sizeEl.value = String(view.text_size);
  for (const [key, field] of Object.entries(fontEls)) {
    // The field being typed in keeps what is typed.
    if (document.activeElement !== field) field.value = view[key] ?? "";
  }
}

async function change(view) {
  try {
    await hostInvoke("set_editor_view", { view });
    setStatusLine(statusEl, "", "");
  } catch (error) {
    setStatusLine(statusEl, "Could not change the editor's text: " + errorText(error), "err");
  }
}

async function listFamilies() {
  try {
    const families = await hostInvoke("list_font_families");
    familiesEl.replaceChildren(...families.map((family) => Object.assign(document.createElement("option"), { value: family })));
  } catch (error) {
    console.error(errorText(error));
  }
}

export async function loadEditorView() {
  sizeEl.addEventListener("change", () => change({ text_size: Number(sizeEl.value) }));
  for (const [key, field] of Object.entries(fontEls)) field.addEventListener("change", () => change({ [key]: field.value.trim() }));
  await hostListen("editor-view-changed", (event) => show(event && event.payload));
  try {
    const view = await hostInvoke("get_editor_view");
    sizeEl.replaceChildren(...view.text_sizes.map((size) => new Option(`${size}%`, String(size))));
    show(view);
  } catch (error) {
    setStatusLine(statusEl, "Could not read the editor's text settings: " + errorText(error), "err");
  }
  listFamilies();
}
