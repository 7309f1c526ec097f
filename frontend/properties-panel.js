// The properties panel: every frontmatter key in the details area, name and description first, the
// others below in file order, each with the control its type calls for (the host's table of keys);
// keys added and removed; Ctrl+Z for the controls that have no undo of their own. Each edit rewrites
// only its key's lines (frontmatter-keys.js).
import { errorText, hostInvoke, hostListen } from "./shared/host.js";
import { fmDesc, fmLines, fmName, fmOpenedLines, frontmatterEdited } from "./document-state.js";
import {
  keyLines, keysInOrder, linePrefix, readValue, withKeyLines, writeValue, yamlLines,
} from "./frontmatter-keys.js";

const keysEl = document.getElementById("fm-keys");
const addKeyEl = document.getElementById("fm-add-key");
const keyListEl = document.getElementById("fm-key-list");

// The host's table of keys (key → { type, about, values, suggested, profiles }) and the profile
// whose keys are offered for adding.
let keyTable = new Map();
let profile = "claude-code";
const editListeners = [];
// Undo of the controls without an undo of their own: each entry is a key and its lines before.
const panelHistory = [];
const PANEL_HISTORY_LIMIT = 200;

const FIELD_KEYS = ["name", "description"];
const MULTI_LINE_TEXT = new Set(["description", "when_to_use"]);

// `listener` runs after every change of the frontmatter's lines made here.
export function onFrontmatterEdit(listener) {
  editListeners.push(listener);
}

function typeOf(key) {
  if (FIELD_KEYS.includes(key)) return "text";
  const rule = keyTable.get(key);
  return rule && rule.type !== "mapping" ? rule.type : "yaml";
}

/* ---------- Writing a key ---------- */

// The key's lines for `value` of `kind`: its own lines as opened when the value is back to the
// one opened, or as they are when it is the same as now, else written in the style its lines
// have now. Null removes the key.
function linesFor(lines, openedLines, key, kind, value) {
  if (value === null) return null;
  const holds = (own) => {
    const read = own && readValue(own, typeOf(key));
    return !!read && read.kind === kind && JSON.stringify(read.value) === JSON.stringify(value);
  };
  const opened = keyLines(openedLines, key);
  if (holds(opened)) return opened;
  const now = keyLines(lines, key);
  if (holds(now)) return now;
  return writeValue(key, kind, value, now ?? opened);
}

// A field's value for its key: trimmed, and none when empty unless the key was opened empty.
function fieldKeyValue(lines, openedLines, key, text) {
  const value = text.trim();
  if (value !== "") return value;
  const opened = keyLines(openedLines, key);
  return opened && readValue(opened, "text").value === "" ? "" : null;
}

// `lines` with the text of the name and description fields (those given) written into them.
export function linesWithFields(lines, openedLines, fields) {
  let out = lines;
  for (const key of FIELD_KEYS) {
    if (!(key in fields)) continue;
    const value = fieldKeyValue(out, openedLines, key, fields[key]);
    out = withKeyLines(out, key, linesFor(out, openedLines, key, "text", value));
  }
  return out;
}

// The frontmatter's lines are now `lines`, changed by the person.
export function commitFrontmatter(lines) {
  frontmatterEdited(lines);
  for (const listener of editListeners) listener();
}

const commit = commitFrontmatter;

// Sets `key` to `value` of `kind` (null removes it); `undoable` keeps the lines before for Ctrl+Z.
function setKey(key, kind, value, { undoable = false } = {}) {
  const before = keyLines(fmLines, key);
  const lines = withKeyLines(fmLines, key, linesFor(fmLines, fmOpenedLines, key, kind, value));
  if (undoable) {
    panelHistory.push({ key, lines: before });
    if (panelHistory.length > PANEL_HISTORY_LIMIT) panelHistory.shift();
  }
  commit(lines);
}

/* ---------- The controls ---------- */

function element(tag, props = {}, children = []) {
  const el = document.createElement(tag);
  Object.assign(el, props);
  el.append(...children);
  return el;
}

// Grows a multi-line field with its text, from one line, up to the greatest height the style sheet
// gives it; past that it scrolls. A hidden one is fitted once it shows.
export function fitHeight(area) {
  area.style.overflowY = "hidden";
  area.style.height = "auto";
  if (area.scrollHeight > 0) area.style.height = area.scrollHeight + 2 + "px";
  if (area.scrollHeight > area.clientHeight + 1) area.style.overflowY = "auto";
}

// Fits a field again when its width changes (the window, the bar shown again).
function refitOnResize(area) {
  let width = -1;
  new ResizeObserver(() => {
    if (area.clientWidth === width) return;
    width = area.clientWidth;
    fitHeight(area);
  }).observe(area);
}

// A failure of a row's edit, shown under it; cleared by the next edit that succeeds.
function showRowError(row, text) {
  let note = row.querySelector(".fm-key-error");
  if (!text) {
    if (note) note.remove();
    row.classList.remove("fm-key-invalid");
    return;
  }
  if (!note) {
    note = element("div", { className: "fm-key-error", role: "status" });
    row.append(note);
  }
  note.textContent = text;
  row.classList.add("fm-key-invalid");
}

function tryEdit(row, edit) {
  try {
    edit();
    showRowError(row, "");
  } catch (error) {
    showRowError(row, `Not written: ${errorText(error)}`);
  }
}

function textControl(key, value, row) {
  const multi = MULTI_LINE_TEXT.has(key);
  const input = element(multi ? "textarea" : "input", { className: "fm-value", value, spellcheck: multi });
  if (multi) input.rows = 1;
  else input.type = "text";
  const rule = keyTable.get(key);
  const choices = rule ? [...rule.values, ...rule.suggested] : [];
  if (choices.length > 0) {
    const list = element("datalist", { id: `fm-choices-${key}` },
      choices.map((choice) => element("option", { value: choice })));
    row.append(list);
    input.setAttribute("list", list.id);
  }
  input.addEventListener("input", () => {
    if (multi) fitHeight(input);
    tryEdit(row, () => setKey(key, "text", input.value));
  });
  return input;
}

function switchControl(key, value, row) {
  const input = element("input", { type: "checkbox", className: "fm-switch", checked: value });
  input.setAttribute("role", "switch");
  input.addEventListener("change", () => tryEdit(row, () => setKey(key, "boolean", input.checked, { undoable: true })));
  return input;
}

function tagsControl(key, items, row) {
  const box = element("div", { className: "fm-tags" });
  box.setAttribute("role", "group");
  const entry = element("input", { type: "text", className: "fm-tag-entry", placeholder: "Add…", spellcheck: false });
  entry.setAttribute("aria-label", `Add to ${key}`);
  const change = (next) => {
    tryEdit(row, () => setKey(key, "list", next, { undoable: true }));
    showFrontmatter({ focusKey: key });
  };
  items.forEach((item, i) => {
    const remove = element("button", { type: "button", className: "fm-tag-remove", textContent: "×", title: `Remove ${item}` });
    remove.addEventListener("click", () => change(items.filter((_, j) => j !== i)));
    box.append(element("span", { className: "fm-tag" }, [element("span", { textContent: item }), remove]));
  });
  entry.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && entry.value.trim() !== "") {
      event.preventDefault();
      change([...items, entry.value.trim()]);
    } else if (event.key === "Backspace" && entry.value === "" && items.length > 0) {
      event.preventDefault();
      change(items.slice(0, -1));
    }
  });
  box.append(entry);
  box.addEventListener("click", (event) => {
    if (event.target === box) entry.focus();
  });
  return box;
}

// YAML text of the key's value, checked as typed: an error is shown at its line, and the key keeps
// its last lines that read.
function yamlControl(key, text, row) {
  const area = element("textarea", { className: "fm-value fm-yaml", value: text, spellcheck: false, rows: 1 });
  area.addEventListener("input", () => {
    fitHeight(area);
    const before = keyLines(fmLines, key);
    const opened = keyLines(fmOpenedLines, key);
    const written = yamlLines(linePrefix(key, before), area.value, before);
    if (written.error) {
      showRowError(row, `Line ${written.error.line}: ${written.error.message}`);
      return;
    }
    showRowError(row, "");
    const same = opened && readValue(opened, "yaml").value === area.value.replace(/\n+$/, "");
    commit(withKeyLines(fmLines, key, same ? opened : written.lines));
  });
  return area;
}

function keyRow(key, index) {
  const row = element("div", { className: "fm-key-row" });
  row.dataset.key = key;
  const rule = keyTable.get(key);
  const label = element("label", { textContent: key, htmlFor: `fm-key-${index}` });
  if (rule) label.title = rule.about;
  const lines = keyLines(fmLines, key);
  const { kind, value } = readValue(lines, typeOf(key));
  const control = kind === "boolean" ? switchControl(key, value, row)
    : kind === "list" ? tagsControl(key, value, row)
    : kind === "text" ? textControl(key, value, row)
    : yamlControl(key, value, row);
  const focusable = control.matches("input, textarea") ? control : control.querySelector("input");
  focusable.id = `fm-key-${index}`;
  const remove = element("button", { type: "button", className: "fm-key-remove", textContent: "×", title: `Remove ${key}` });
  remove.setAttribute("aria-label", `Remove ${key}`);
  remove.addEventListener("click", () => {
    setKey(key, null, null, { undoable: true });
    showFrontmatter();
  });
  row.prepend(label, control, remove);
  return row;
}

/* ---------- Showing the keys ---------- */

// Shows the open document's frontmatter: the fields' heights and a row for every other key.
// `focusKey` puts the focus back into that key's control.
export function showFrontmatter({ focusKey = null } = {}) {
  fitHeight(fmDesc);
  const rows = keysInOrder(fmLines).filter((key) => !FIELD_KEYS.includes(key)).map(keyRow);
  keysEl.replaceChildren(...rows);
  keysEl.hidden = rows.length === 0;
  for (const area of keysEl.querySelectorAll("textarea")) fitHeight(area);
  fillKeyList();
  if (focusKey) focusOn(focusKey);
}

function focusOn(key) {
  if (key === "name") return fmName.focus();
  if (key === "description") return fmDesc.focus();
  const row = [...keysEl.children].find((r) => r.dataset.key === key);
  const target = row && (row.querySelector(".fm-tag-entry") || row.querySelector("input, textarea"));
  if (target) target.focus();
}

// The keys the profile reads that the block does not have yet, each with what it is for.
function fillKeyList() {
  const present = new Set(keysInOrder(fmLines));
  const options = [...keyTable.entries()]
    .filter(([key, rule]) => !present.has(key) && rule.profiles.includes(profile))
    .map(([key, rule]) => element("option", { value: key, label: rule.about }));
  keyListEl.replaceChildren(...options);
}

// A new key's first value: what its control starts from.
function firstValue(key) {
  const type = typeOf(key);
  if (type === "boolean") return ["boolean", false];
  if (type === "text-or-list") return ["list", []];
  if (type === "text") return ["text", ""];
  return ["yaml", ""];
}

function addKey(key) {
  key = key.trim();
  if (key === "" || /[\n:#]/.test(key)) return;
  addKeyEl.value = "";
  if (!keyLines(fmLines, key)) {
    const [kind, value] = firstValue(key);
    setKey(key, kind, value, { undoable: true });
  }
  showFrontmatter({ focusKey: key });
}

/* ---------- Undo of the controls without their own ---------- */

// Text typed into a field has the field's own undo; everything else in the panel undoes here.
function hasOwnUndo(target) {
  if (target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && target.type === "text" &&
    !(target.classList.contains("fm-tag-entry") && target.value === "");
}

function undoPanelEdit() {
  const last = panelHistory.pop();
  if (!last) return;
  commit(withKeyLines(fmLines, last.key, last.lines));
  showFrontmatter({ focusKey: last.key });
}

// Forgets the undo of another document.
export function forgetPanelHistory() {
  panelHistory.length = 0;
}

/* ---------- Start ---------- */

async function loadKeyTable() {
  try {
    const answer = await hostInvoke("get_check_profile");
    keyTable = new Map((answer.keys || []).map((rule) => [rule.key, rule]));
    profile = answer.profile || profile;
  } catch {
    return; // every other key edits as YAML text then
  }
  showFrontmatter();
}

export function startPanel() {
  fmName.addEventListener("input", () => commit(linesWithFields(fmLines, fmOpenedLines, { name: fmName.value })));
  fmDesc.addEventListener("input", () => {
    fitHeight(fmDesc);
    commit(linesWithFields(fmLines, fmOpenedLines, { description: fmDesc.value }));
  });
  addKeyEl.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    addKey(addKeyEl.value);
  });
  // Picking a key from the list adds it at once.
  addKeyEl.addEventListener("input", (event) => {
    if (event.inputType === "insertReplacementText" || event.inputType === undefined) {
      if (keyTable.has(addKeyEl.value)) addKey(addKeyEl.value);
    }
  });
  keysEl.addEventListener("keydown", (event) => {
    const undo = (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "z";
    if (!undo || hasOwnUndo(event.target)) return;
    event.preventDefault();
    undoPanelEdit();
  });
  hostListen("check-profile", (event) => {
    if (event && event.payload && event.payload.id) profile = event.payload.id;
    fillKeyList();
  });
  refitOnResize(fmDesc);
  loadKeyTable();
}
