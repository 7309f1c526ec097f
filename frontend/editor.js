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

/* ---------- Frontmatter: reading ---------- */

const FM_KEYS = ["name", "description"];
const isBlankLine = (line) => line.trim() === "";
const isIndentedLine = (line) => line.startsWith(" ") || line.startsWith("\t");

// Splits a file's text into the frontmatter block's lines and the body; a text that does not open
// with a fence (after at most a byte order mark) or never closes it is all body.
function splitFrontmatter(text) {
  const start = text.startsWith("\uFEFF") ? 1 : 0;
  if (!text.startsWith("---", start)) return null;
  let pos = start + 3;
  if (text.startsWith("\r\n", pos)) pos += 2;
  else if (text[pos] === "\n") pos += 1;
  else return null;
  const contentStart = pos;
  for (let lineStart = pos; ;) {
    if (text.startsWith("---", lineStart)) {
      const content = text.slice(contentStart, lineStart).replace(/\r?\n$/, "");
      let after = lineStart + 3;
      if (text[after] === "\r") after++;
      if (text[after] === "\n") after++;
      return { lines: content === "" ? [] : content.split(/\r?\n/), body: text.slice(after) };
    }
    const nl = text.indexOf("\n", lineStart);
    if (nl < 0) return null;
    lineStart = nl + 1;
  }
}

// How many lines after `from` belong to the value that started just before: indented lines, and
// blank lines that lie between them (or that close a keep-chomped block scalar).
function continuationEnd(lines, from, keepTrailingBlanks) {
  let end = from;
  for (let i = from; i < lines.length; i++) {
    if (isBlankLine(lines[i])) continue;
    if (!isIndentedLine(lines[i])) break;
    end = i + 1;
  }
  if (keepTrailingBlanks) {
    while (end < lines.length && isBlankLine(lines[end])) end++;
  }
  return end;
}

const keyOf = (line) => FM_KEYS.find((key) => line.startsWith(key + ":"));
const valueTextOf = (line, key) => line.slice(key.length + 1).replace(/^\s/, "");

// Reads the block's lines: name and description with the lines their values span, and every other
// line (blank lines only where they sit inside an indented value) in file order.
function readFrontmatterLines(lines) {
  const raw = { name: null, description: null };
  const otherLines = [];
  for (let i = 0; i < lines.length;) {
    const line = lines[i];
    const key = keyOf(line);
    if (key) {
      const keep = /^[|>](?:[1-9]?\+|\+[1-9]?)/.test(valueTextOf(line, key).trim());
      const end = continuationEnd(lines, i + 1, keep);
      raw[key] = lines.slice(i, end);
      i = end;
      continue;
    }
    if (isBlankLine(line)) {
      const next = lines.findIndex((l, j) => j > i && !isBlankLine(l));
      if (otherLines.length > 0 && next > 0 && isIndentedLine(lines[next])) otherLines.push(line);
      i++;
      continue;
    }
    otherLines.push(line);
    i++;
  }
  return { raw, otherLines };
}

// What the field shows for a value: one line, as the single-line field cannot hold line breaks.
function shownValue(value) {
  return value.replace(/\n+$/, "").replace(/\n/g, " ");
}

function parseFrontmatter(text) {
  const split = splitFrontmatter(text);
  if (!split) {
    return { name: "", description: "", otherLines: [], body: text, hasBlock: false,
      original: { name: null, description: null } };
  }
  const { raw, otherLines } = readFrontmatterLines(split.lines);
  const original = {};
  for (const key of FM_KEYS) {
    if (!raw[key]) { original[key] = null; continue; }
    const value = fmUnquote(valueTextOf(raw[key][0], key), raw[key].slice(1));
    original[key] = { lines: raw[key], shown: shownValue(value) };
  }
  return {
    name: original.name ? original.name.shown : "",
    description: original.description ? original.description.shown : "",
    otherLines,
    body: split.body,
    hasBlock: true,
    original,
  };
}

/* ---------- Frontmatter: scalar values as a YAML reader reads them ---------- */

const DOUBLE_QUOTED_ESCAPES = {
  "0": "\0", a: "\x07", b: "\b", t: "\t", "\t": "\t", n: "\n", v: "\v", f: "\f", r: "\r", e: "\x1b",
  " ": " ", '"': '"', "/": "/", "\\": "\\", N: "\x85", _: "\xa0", L: "\u2028", P: "\u2029",
};
const HEX_ESCAPE_DIGITS = { x: 2, u: 4, U: 8 };

// Reads a quoted scalar that starts at text[0]; line breaks fold as YAML folds them. Null when the
// scalar is malformed or something other than a comment follows its closing quote.
function readQuoted(text) {
  const quote = text[0];
  let out = "";
  let kept = 0; // length of `out` that folding must not trim (escaped white space)
  let i = 1;
  while (i < text.length) {
    const c = text[i];
    if (c === quote) {
      if (quote === "'" && text[i + 1] === "'") { out += "'"; kept = out.length; i += 2; continue; }
      const rest = text.slice(i + 1);
      return /^([ \t]+#[^\n]*)?[ \t]*(\n[ \t]*(#[^\n]*)?)*$/.test(rest) ? out : null;
    }
    if (c === "\\" && quote === '"') {
      const e = text[i + 1];
      if (e === "\n") {
        i += 2;
        while (text[i] === " " || text[i] === "\t") i++;
        continue;
      }
      if (e in HEX_ESCAPE_DIGITS) {
        const digits = text.substr(i + 2, HEX_ESCAPE_DIGITS[e]);
        if (!new RegExp(`^[0-9a-fA-F]{${HEX_ESCAPE_DIGITS[e]}}$`).test(digits)) return null;
        out += String.fromCodePoint(parseInt(digits, 16));
        i += 2 + digits.length;
      } else if (e in DOUBLE_QUOTED_ESCAPES) {
        out += DOUBLE_QUOTED_ESCAPES[e];
        i += 2;
      } else {
        return null;
      }
      kept = out.length;
      continue;
    }
    if (c === "\n") {
      out = out.slice(0, kept) + out.slice(kept).replace(/[ \t]+$/, "");
      let breaks = 0;
      i++;
      for (;;) {
        while (text[i] === " " || text[i] === "\t") i++;
        if (text[i] !== "\n") break;
        breaks++;
        i++;
      }
      out += breaks ? "\n".repeat(breaks) : " ";
      continue;
    }
    out += c;
    i++;
  }
  return null;
}

// Joins trimmed lines of a flow scalar: a single break becomes a space, each empty line a line feed.
function foldFlowLines(lines) {
  let out = "";
  let breaks = 0;
  for (const line of lines) {
    if (line === "") { if (out) breaks++; continue; }
    if (out) out += breaks ? "\n".repeat(breaks) : " ";
    out += line;
    breaks = 0;
  }
  return out;
}

function readPlain(first, continuation) {
  const lines = [];
  for (const [index, line] of [first, ...continuation].entries()) {
    const text = line.trim();
    if (text.startsWith("#")) {
      if (index > 0) break;
      lines.push("");
      continue;
    }
    const comment = text.search(/[ \t]#/);
    lines.push(comment >= 0 ? text.slice(0, comment).trim() : text);
    if (comment >= 0) break;
  }
  return foldFlowLines(lines);
}

function readBlockScalar(style, indicators, continuation) {
  const chomp = indicators.includes("-") ? "strip" : indicators.includes("+") ? "keep" : "clip";
  const explicit = indicators.match(/[1-9]/);
  const firstContent = continuation.find((line) => !isBlankLine(line));
  const indent = explicit ? Number(explicit[0]) : firstContent ? firstContent.match(/^ */)[0].length : 0;
  const lines = continuation.map((line) => (isBlankLine(line) ? "" : line.replace(new RegExp(`^ {0,${indent}}`), "")));
  let last = lines.length - 1;
  while (last >= 0 && lines[last] === "") last--;
  const trailing = lines.length - 1 - last;
  const content = lines.slice(0, last + 1);
  let text;
  if (style === "|") {
    text = content.join("\n");
  } else {
    const moreIndented = (line) => line.startsWith(" ") || line.startsWith("\t");
    let lead = 0;
    while (lead < content.length && content[lead] === "") lead++;
    text = "\n".repeat(lead);
    let previous = null;
    let empties = 0;
    for (const line of content.slice(lead)) {
      if (line === "") { empties++; continue; }
      if (previous !== null) {
        const literalBreak = moreIndented(previous) || moreIndented(line);
        text += "\n".repeat(empties) + (empties === 0 ? (literalBreak ? "\n" : " ") : literalBreak ? "\n" : "");
      }
      text += line;
      previous = line;
      empties = 0;
    }
  }
  if (content.length === 0) return chomp === "keep" ? "\n".repeat(trailing) : "";
  if (chomp === "strip") return text;
  if (chomp === "clip") return text + "\n";
  return text + "\n" + "\n".repeat(trailing);
}

// The value as a YAML reader reads it: quotes removed and escapes decoded, block scalars joined and
// chomped, comments dropped. A value that no reader would accept falls back to the trimmed text
// without one pair of enclosing quotes.
function fmUnquote(rawValue, continuation = []) {
  const value = rawValue.trim();
  if (value.startsWith('"') || value.startsWith("'")) {
    const read = readQuoted([value, ...continuation].join("\n"));
    if (read !== null) return read;
    const q = value[0];
    return value.length >= 2 && value.endsWith(q) ? value.slice(1, -1) : value === q ? "" : value;
  }
  const header = /^([|>])([1-9][+-]?|[+-][1-9]?)?[ \t]*(#.*)?$/.exec(value);
  if (header) return readBlockScalar(header[1], header[2] || "", continuation);
  return readPlain(value, continuation);
}

/* ---------- Frontmatter: writing ---------- */

const RESERVED_PLAIN = /^(?:~|null|true|false|yes|no|on|off|y|n)$/i;

// True when a YAML reader reads the text written bare as this very string.
function isPlainSafe(value) {
  if (value === "" || value !== value.trim()) return false;
  if (/^[-?:,[\]{}#&*!|>'"%@`]/.test(value)) return false;
  if (/[\x00-\x1f\x7f-\x9f\u2028\u2029\ufeff\ufffe\uffff\ud800-\udfff]/.test(value)) return false;
  if (/: |:$| #/.test(value)) return false;
  if (RESERVED_PLAIN.test(value)) return false;
  if (/^[-+.]?[0-9]/.test(value) || /^[-+]?\.(?:inf|nan)$/i.test(value)) return false;
  return true;
}

function doubleQuote(value) {
  const named = { "\\": "\\\\", '"': '\\"', "\0": "\\0", "\x07": "\\a", "\b": "\\b", "\t": "\\t",
    "\n": "\\n", "\v": "\\v", "\f": "\\f", "\r": "\\r", "\x1b": "\\e", "\x85": "\\N",
    "\u2028": "\\L", "\u2029": "\\P" };
  let out = '"';
  for (const ch of value) {
    const code = ch.codePointAt(0);
    if (ch in named) out += named[ch];
    else if (code < 0x20 || (code >= 0x7f && code < 0xa0) || (code >= 0xd800 && code <= 0xdfff) ||
      code === 0xfeff || code === 0xfffe || code === 0xffff) out += "\\u" + code.toString(16).toUpperCase().padStart(4, "0");
    else out += ch;
  }
  return out + '"';
}

// The text to write after "key: " so that a YAML reader reads back exactly `value`.
function fmQuote(value) {
  return isPlainSafe(value) ? value : doubleQuote(value);
}

// The pure core of composing: a value the user left as it was opened goes back as its own lines;
// a changed one is written trimmed and quoted where a YAML reader needs it.
function composeFrontmatter({ name, description, original, otherLines, hadFrontmatter, body }) {
  const fields = { name, description };
  const trimmedEmpty = name.trim() === "" && description.trim() === "";
  if (!hadFrontmatter && trimmedEmpty && otherLines.length === 0) return body;
  let out = "---\n";
  for (const key of FM_KEYS) {
    const before = original && original[key];
    if (before && fields[key] === before.shown) {
      for (const line of before.lines) out += line + "\n";
      continue;
    }
    const value = fields[key].trim();
    if (value !== "") out += key + ": " + fmQuote(value) + "\n";
  }
  for (const line of otherLines) out += line + "\n";
  // Exactly one empty line parts block and body, however many the opened file had.
  return out + "---\n\n" + body.replace(/^(?:\r?\n)+/, "");
}

function fmNoteText(otherLines) {
  const n = otherLines.filter((line) => !isBlankLine(line)).length;
  return n === 0 ? "" : `+ ${n} more key${n === 1 ? "" : "s"} preserved`;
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
