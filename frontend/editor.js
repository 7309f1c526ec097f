// The editor page: the editor and its toolbar, the skill details bar, the title and word count, and
// the menu wiring. The document operations live in document.js, block preservation in
// markdown-preserve.js.
"use strict";

/* ---------- Pure rules (also called directly by the end-to-end tests) ---------- */

const PRODUCT = "Penwick";
const INITIAL_MARKDOWN = "# Untitled\n\nStart writing…\n";
const MOON = "\u{1F319}";
const SUN = "\u2600\uFE0F";

// The runs of non-whitespace, counted without building a list of them: a large document has
// millions.
function countWords(markdown) {
  let count = 0;
  let inWord = false;
  for (let i = 0; i < markdown.length; i++) {
    const space = isWhitespace(markdown.charCodeAt(i));
    if (!space && !inWord) count++;
    inWord = !space;
  }
  return count;
}

// What \s matches in a regular expression.
function isWhitespace(code) {
  if (code < 128) return code === 32 || (code >= 9 && code <= 13);
  return code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 ||
    code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
}

function wordCountLabel(count) {
  return count + (count === 1 ? " word" : " words");
}

function baseName(path) {
  if (!path) return "Untitled";
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// How the title and notices name a document: its base name; a skill's file with its folder's name,
// since every skill's file has the same name.
function documentLabel(path) {
  const name = baseName(path);
  if (name !== "SKILL.md") return name;
  const parts = path.split(/[/\\]/).filter((part) => part !== "" && part !== ".");
  const folder = parts.length >= 2 ? parts[parts.length - 2] : "";
  return folder && folder !== ".." && !/^[A-Za-z]:$/.test(folder) ? folder + "/" + name : name;
}

function windowTitle(isDirty, path) {
  return (isDirty ? "\u25CF " : "") + documentLabel(path) + " \u2014 " + PRODUCT;
}

// A dialog answers a plain path, or a record carrying it in `path`; anything else means no path.
function pathOf(answer) {
  if (typeof answer === "string") return answer;
  if (answer && typeof answer.path === "string") return answer.path;
  return null;
}

/* ---------- Page state ---------- */

const bridge = window.HostBridge || null;
const canListen = !!(bridge && bridge.event && typeof bridge.event.listen === "function");

let currentPath = null;
let dirty = false;
let editor = null;
let fmOtherLines = [];
let hadFrontmatter = false;
let fmOriginal = { name: null, description: null };
// The frontmatter block as opened, written back as it was while the fields are unchanged.
let fmBlock = "";
// How the file breaks its lines ("\n" or "\r\n"); the editor itself holds the body with "\n".
let lineBreak = "\n";
// The body as opened, block by block (markdown-preserve.js), and whether the editor may now differ.
let bodyKeeper = null;
let bodyEdited = false;
// A mode switch fills the other editor from code; that is not an edit.
let switchingMode = false;

const fmBar = document.getElementById("fm-bar");
const fmName = document.getElementById("fm-name");
const fmDesc = document.getElementById("fm-desc");
const fmNote = document.getElementById("fm-note");
const wordCountEl = document.createElement("span");
const darkModeButton = document.createElement("button");

// The window's title as last handed to the host: it is sent again only when it changes, not with
// every key.
let nativeTitle = null;

function updateTitle() {
  const title = windowTitle(dirty, currentPath);
  if (document.title !== title) document.title = title;
  // The title follows every change of the document, its path and its text; so do a skill's checks.
  checkSkillSoon();
  if (!bridge || !bridge.window || typeof bridge.window.getCurrentWindow !== "function") return;
  if (title === nativeTitle) return;
  nativeTitle = title;
  try {
    Promise.resolve(bridge.window.getCurrentWindow().setTitle(title)).catch(() => {});
  } catch {
    // The document title is set regardless of the native title.
  }
}

// Rebuilding the Markdown from the rich editor to count its words takes about 1.5 ms a KiB of text
// (12 ms at 8 KiB, 108 ms at 64 KiB, measured in the page), so above a few thousand characters the
// count waits until the typing pauses instead of coming with every key.
const DEFERRED_COUNT_LENGTH = 4000;
let countedLength = 0;
let countTimer = null;

function updateWordCount() {
  clearTimeout(countTimer);
  countTimer = null;
  if (sourceActive()) {
    countedLength = 0;
    showWordCount(wordCountLabel(sourceWords));
    return;
  }
  const markdown = currentMarkdown();
  countedLength = markdown.length;
  showWordCount(wordCountLabel(countWords(markdown)));
}

// Most keys leave the count as it was; the bar is laid out again only when it changes.
function showWordCount(label) {
  if (wordCountEl.textContent !== label) wordCountEl.textContent = label;
}

function updateWordCountSoon() {
  if (countedLength < DEFERRED_COUNT_LENGTH) {
    updateWordCount();
    return;
  }
  clearTimeout(countTimer);
  countTimer = setTimeout(updateWordCount, 600);
}

function updateFmNote() {
  fmNote.textContent = fmNoteText(fmOtherLines);
}

function applyFmVisibility(show) {
  fmBar.hidden = !show;
  showSkillProblems(skillShown);
}

function applyInitialFmVisibility() {
  if (!bridge) return;
  bridge.core.invoke("get_settings")
    .then((settings) => applyFmVisibility(!(settings && settings.show_frontmatter === false)))
    .catch(() => {});
}

const MENU_ACTIONS = new Map([
  ["new", doNew],
  ["open", doOpen],
  ["save", doSave],
  ["save_as", doSaveAs],
  ["save_pdf", doExportPdf],
  ["print", doPrint],
  ["find", () => openFindReplace(false)],
  ["replace", () => openFindReplace(true)],
]);

function onMenu(event) {
  const action = MENU_ACTIONS.get(event && event.payload);
  if (action) action();
}

/* ---------- Links ---------- */

// A link never navigates the page; it is followed (own-files.js), except while the user is placing
// the caret in an editable link (a plain click there edits, Ctrl or Cmd opens). Link syntax in the
// Markdown and source editors is followed with Ctrl or Cmd too.
function onLinkClick(event) {
  const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
  if (!link) {
    if (event.type === "click") onSourceLinkClick(event);
    return;
  }
  event.preventDefault();
  if (event.type === "click" && link.isContentEditable && !(event.ctrlKey || event.metaKey)) return;
  followLink(link.getAttribute("href"));
}

/* ---------- Start-up ---------- */

// The editor and the page's own parts (details bar, notices, panels) in one theme.
function showDarkMode(dark) {
  const root = document.querySelector("#editor .toastui-editor-defaultUI");
  if (root) root.classList.toggle("toastui-editor-dark", dark);
  document.documentElement.classList.toggle("dark", dark);
  darkModeButton.textContent = dark ? SUN : MOON;
}

// The theme chosen last time.
async function restoreTheme() {
  if (!bridge) return;
  try {
    if ((await hostInvoke("get_theme")) === "dark") showDarkMode(true);
  } catch (error) {
    console.error(errorText(error));
  }
}

function buildEditor() {
  // The libraries report usage statistics unless told not to.
  window.tui = window.tui || {};
  window.tui.usageStatistics = false;

  darkModeButton.type = "button";
  darkModeButton.className = "custom-toolbar-btn";
  darkModeButton.textContent = MOON;
  darkModeButton.title = "Toggle dark mode";
  darkModeButton.setAttribute("aria-label", "Toggle dark mode");
  darkModeButton.addEventListener("click", () => {
    const dark = !document.documentElement.classList.contains("dark");
    showDarkMode(dark);
    // Remembered for the next start; a failure to keep it changes nothing here.
    hostInvoke("set_theme", { theme: dark ? "dark" : "light" }).catch((error) => console.error(errorText(error)));
  });
  wordCountEl.className = "wordcount-toolbar-item";

  editor = new toastui.Editor({
    el: document.getElementById("editor"),
    height: "100%",
    previewStyle: "tab",
    initialEditType: "wysiwyg",
    usageStatistics: false,
    initialValue: INITIAL_MARKDOWN,
    hooks: { addImageBlobHook },
    modeSwitch: modeSwitchHooks,
    toolbarItems: [
      ["heading", "bold", "italic", "strike"],
      ["hr", "quote"],
      ["ul", "ol", "task", "indent", "outdent"],
      ["table", "image", "link"],
      ["code", "codeblock"],
      [
        { name: "darkMode", tooltip: "Toggle dark mode", el: darkModeButton },
        { name: "wordCount", tooltip: "Word count", el: wordCountEl },
      ],
    ],
    // The sanitizer, reference links and the content plugins, as the print page has them too.
    ...contentOptions(lateChartPlugin),
  });
  bodyKeeper = createBodyKeeper(editor);
  bodyKeeper.setBaseline(INITIAL_MARKDOWN);
  forgetUndoHistory();
  editor.on("change", () => {
    if (!switchingMode && !loadingBody) onBodyChange();
  });
}

// The person changed the text, in either editor.
function onBodyChange() {
  forgetSkillBody();
  dirty = true;
  bodyEdited = true;
  updateWordCountSoon();
  updateTitle();
  keepDraftSoon();
}

function start() {
  buildEditor();
  wireFindReplace();
  document.addEventListener("click", onLinkClick, true);
  document.addEventListener("auxclick", onLinkClick, true);
  startOwnFiles();
  if (canListen) {
    bridge.event.listen("menu", onMenu);
    bridge.event.listen("open-file", (event) => openPath(event && event.payload));
    bridge.event.listen("set_frontmatter", (event) => applyFmVisibility(!!(event && event.payload)));
  }
  startDrafts();
  const onFieldInput = () => {
    dirty = true;
    updateTitle();
    keepDraftSoon();
  };
  fmName.addEventListener("input", onFieldInput);
  fmDesc.addEventListener("input", onFieldInput);
  applyInitialFmVisibility();
  restoreTheme();
  loadPendingFile();
  updateTitle();
  updateWordCount();
  // For timing the start from outside, without a debugger attached while the page loads.
  performance.mark("editor-ready");
}

start();
