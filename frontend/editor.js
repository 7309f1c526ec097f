// The editor page: one Markdown document, its skill details bar, and the file operations behind the menu.
"use strict";

/* ---------- Pure rules (also called directly by the end-to-end tests) ---------- */

const PRODUCT = "Penwick";
const INITIAL_MARKDOWN = "# Untitled\n\nStart writing…\n";
const MOON = "\u{1F319}";
const SUN = "\u2600\uFE0F";

function countWords(markdown) {
  const text = markdown.trim();
  return text === "" ? 0 : text.split(/\s+/).length;
}

function wordCountLabel(count) {
  return count + (count === 1 ? " word" : " words");
}

function baseName(path) {
  if (!path) return "Untitled";
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

function windowTitle(isDirty, path) {
  return (isDirty ? "\u25CF " : "") + baseName(path) + " \u2014 " + PRODUCT;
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
// The body as last loaded from code, written verbatim while the user has not edited the editor,
// so that opening and saving a file does not reformat its Markdown.
let loadedBody = null;
let bodyEdited = true;

const fmBar = document.getElementById("fm-bar");
const fmName = document.getElementById("fm-name");
const fmDesc = document.getElementById("fm-desc");
const fmNote = document.getElementById("fm-note");
const wordCountEl = document.createElement("span");
const darkModeButton = document.createElement("button");

function updateTitle() {
  const title = windowTitle(dirty, currentPath);
  document.title = title;
  if (!bridge || !bridge.window || typeof bridge.window.getCurrentWindow !== "function") return;
  try {
    Promise.resolve(bridge.window.getCurrentWindow().setTitle(title)).catch(() => {});
  } catch {
    // The document title is set regardless of the native title.
  }
}

// The Markdown the page would save: the text as opened until the body is edited, which also spares
// the editor rebuilding a large document's Markdown.
function currentMarkdown() {
  return !bodyEdited && loadedBody !== null ? loadedBody : editor.getMarkdown();
}

// Above this size rebuilding the Markdown takes long enough to stall typing, so the count waits
// until the typing pauses.
const DEFERRED_COUNT_LENGTH = 100000;
// Bodies beyond these sizes come near what the editor library can load at all.
const RISKY_BODY_LENGTH = 500000;
const RISKY_BODY_LINES = 50000;
let countedLength = 0;
let countTimer = null;

function updateWordCount() {
  clearTimeout(countTimer);
  countTimer = null;
  const markdown = currentMarkdown();
  countedLength = markdown.length;
  wordCountEl.textContent = wordCountLabel(countWords(markdown));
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
}

function applyInitialFmVisibility() {
  if (!bridge) return;
  bridge.core.invoke("get_settings")
    .then((settings) => applyFmVisibility(!(settings && settings.show_frontmatter === false)))
    .catch(() => {});
}

function composeContent() {
  return composeFrontmatter({
    name: fmName.value,
    description: fmDesc.value,
    original: fmOriginal,
    otherLines: fmOtherLines,
    hadFrontmatter,
    body: currentMarkdown(),
  });
}

// Replaces the editor's content from code; the change event it raises is not a user edit.
function loadBody(markdown) {
  editor.setMarkdown(markdown, false);
  loadedBody = markdown;
  bodyEdited = false;
}

/* ---------- Document operations ---------- */

function doNew() {
  loadBody("");
  fmName.value = "";
  fmDesc.value = "";
  fmOtherLines = [];
  hadFrontmatter = false;
  fmOriginal = { name: null, description: null };
  updateFmNote();
  currentPath = null;
  dirty = false;
  updateTitle();
  updateWordCount();
}

async function openPath(path) {
  if (!bridge || !path) return;
  let text;
  try {
    text = await bridge.core.invoke("read_file", { path });
  } catch {
    return;
  }
  if (typeof text !== "string") return;
  const fm = parseFrontmatter(text);
  // The body goes in first: when the editor cannot take it, the open document stays as it was.
  // Rebuilding an edited document's Markdown is slow, so that copy is made only for a body large
  // enough that the editor may refuse it.
  const risky = fm.body.length > RISKY_BODY_LENGTH || fm.body.split("\n", RISKY_BODY_LINES + 1).length > RISKY_BODY_LINES;
  const kept = !bodyEdited && loadedBody !== null ? loadedBody : risky ? editor.getMarkdown() : null;
  const before = { markdown: kept, loadedBody, bodyEdited, dirty };
  try {
    loadBody(fm.body);
  } catch {
    try {
      if (before.markdown !== null) editor.setMarkdown(before.markdown, false);
    } catch {
      // The editor keeps whatever it could take.
    }
    ({ loadedBody, bodyEdited, dirty } = before);
    updateTitle();
    updateWordCount();
    return;
  }
  fmName.value = fm.name;
  fmDesc.value = fm.description;
  fmOtherLines = fm.otherLines;
  hadFrontmatter = fm.hasBlock;
  fmOriginal = fm.original;
  updateFmNote();
  currentPath = path;
  dirty = false;
  updateTitle();
  updateWordCount();
  try {
    Promise.resolve(bridge.core.invoke("add_recent", { path })).catch(() => {});
  } catch {
    // The recent-files list is a convenience; the file is open either way.
  }
}

async function doOpen() {
  if (!bridge) return;
  let answer;
  try {
    answer = await bridge.dialog.open({
      multiple: false,
      filters: [{ name: "Markdown", extensions: ["md", "markdown", "txt"] }],
    });
  } catch {
    return;
  }
  const path = pathOf(answer);
  if (path) await openPath(path);
}

async function writeTo(path) {
  const contents = composeContent();
  try {
    await bridge.core.invoke("write_file", { path, contents });
  } catch {
    return;
  }
  currentPath = path;
  dirty = false;
  updateTitle();
}

async function doSaveAs() {
  if (!bridge) return;
  let answer;
  try {
    answer = await bridge.dialog.save({
      defaultPath: currentPath || "document.md",
      filters: [{ name: "Markdown", extensions: ["md", "markdown"] }],
    });
  } catch {
    return;
  }
  const path = pathOf(answer);
  if (path) await writeTo(path);
}

async function doSave() {
  if (!bridge) return;
  if (currentPath) await writeTo(currentPath);
  else await doSaveAs();
}

async function loadPendingFile() {
  if (!bridge) return;
  try {
    const path = pathOf(await bridge.core.invoke("take_pending_file"));
    if (path) await openPath(path);
  } catch {
    // No pending file then; the page keeps its initial document.
  }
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

/* ---------- Links and sanitising ---------- */

const SANITIZE_OPTIONS = {
  ADD_ATTR: ["rel", "target", "hreflang", "type"],
  FORBID_TAGS: ["input", "script", "textarea", "form", "button", "select", "meta", "style", "link",
    "title", "object", "base", "iframe", "embed"],
};

function sanitizeHTML(html) {
  return DOMPurify.sanitize(html, SANITIZE_OPTIONS);
}

// A link never navigates the page; web links go to the system browser, except while the user is
// placing the caret in an editable link (a plain click there edits, Ctrl or Cmd opens).
function onLinkClick(event) {
  const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
  if (!link) return;
  event.preventDefault();
  if (event.type === "click" && link.isContentEditable && !(event.ctrlKey || event.metaKey)) return;
  if (!bridge || !/^(https?:|mailto:)/i.test(link.href)) return;
  Promise.resolve(bridge.core.invoke("open_external", { url: link.href })).catch(() => {});
}

/* ---------- Start-up ---------- */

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
    const root = document.querySelector("#editor .toastui-editor-defaultUI");
    const dark = root.classList.toggle("toastui-editor-dark");
    // The page's own parts (notices and panels) follow the editor's theme.
    document.documentElement.classList.toggle("dark", dark);
    darkModeButton.textContent = dark ? SUN : MOON;
  });
  wordCountEl.className = "wordcount-toolbar-item";

  const { chart, codeSyntaxHighlight, colorSyntax, tableMergedCell, uml } = toastui.Editor.plugin;
  editor = new toastui.Editor({
    el: document.getElementById("editor"),
    height: "100%",
    previewStyle: "tab",
    initialEditType: "wysiwyg",
    usageStatistics: false,
    initialValue: INITIAL_MARKDOWN,
    customHTMLSanitizer: sanitizeHTML,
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
    plugins: [
      [chart, { minWidth: 100, maxWidth: 600, minHeight: 100, maxHeight: 300 }],
      [codeSyntaxHighlight, { highlighter: Prism }],
      colorSyntax,
      tableMergedCell,
      // With a scheme: the plugin's own address has none and would resolve against the page's scheme.
      [uml, { rendererURL: "https://www.plantuml.com/plantuml/png/" }],
    ],
  });
  editor.on("change", () => {
    dirty = true;
    bodyEdited = true;
    updateWordCountSoon();
    updateTitle();
  });
}

function start() {
  buildEditor();
  wireFindReplace();
  document.addEventListener("click", onLinkClick, true);
  document.addEventListener("auxclick", onLinkClick, true);
  if (canListen) {
    bridge.event.listen("menu", onMenu);
    bridge.event.listen("open-file", (event) => openPath(event && event.payload));
    bridge.event.listen("set_frontmatter", (event) => applyFmVisibility(!!(event && event.payload)));
  }
  const onFieldInput = () => {
    dirty = true;
    updateTitle();
  };
  fmName.addEventListener("input", onFieldInput);
  fmDesc.addEventListener("input", onFieldInput);
  applyInitialFmVisibility();
  loadPendingFile();
  updateTitle();
  updateWordCount();
}

start();
