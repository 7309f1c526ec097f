// A document's own files: its pictures shown from its folder in every view of it (the host serves
// them under a grant for the open document, and only pictures beside it and below its folder), a
// plain look for a missing one, and its links followed with Ctrl+click in the rich editor, the
// Markdown editor and the source editor. Uses the page state of editor.js and the document
// operations of document.js.
"use strict";

/* ---------- Links in Markdown source (pure; also called directly by the end-to-end tests) ---------- */

// Link text may hold one level of brackets, as a picture inside a link does: [![alt](a.png)](b.md).
const LINK_TEXT = String.raw`(?:[^\[\]\\\n]|\\.|\[(?:[^\[\]\\\n]|\\.)*\])*`;
const LINK_DESTINATION = String.raw`<[^<>\n]*>|(?:[^\s()\\]|\\.|\((?:[^\s()\\]|\\.)*\))*`;
const LINK_TITLE = String.raw`"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|\((?:[^()\\]|\\.)*\)`;
const LINK_LABEL = String.raw`(?:[^\[\]\\\n]|\\.)+`;

// Each form of link in one line: how it is written, and what gives its destination.
const LINK_FORMS = [
  { pattern: new RegExp(String.raw`!?\[${LINK_TEXT}\]\(\s*(${LINK_DESTINATION})(?:\s+(?:${LINK_TITLE}))?\s*\)`, "g"),
    destination: (match) => match[1] },
  { pattern: new RegExp(String.raw`!?\[(${LINK_TEXT})\]\[(${LINK_LABEL})?\]`, "g"), label: (match) => match[2] || match[1] },
  { pattern: new RegExp(String.raw`!?\[(${LINK_LABEL})\](?![\[(:])`, "g"), label: (match) => match[1] },
  { pattern: new RegExp(String.raw`^ {0,3}\[(${LINK_LABEL})\]:.*`, "g"), label: (match) => match[1] },
  { pattern: /<((?:https?|mailto):[^<>\s]*)>/gi, destination: (match) => match[1] },
  { pattern: /<([^<>\s@:/]+@[^<>\s@]+\.[^<>\s@]+)>/g, destination: (match) => "mailto:" + match[1] },
  { pattern: /https?:\/\/[^\s<>()]*[^\s<>().,;:!?'"*_~]/gi, destination: (match) => match[0] },
];

// Labels match as CommonMark matches them: case folded, runs of white space as one space.
function normalizeLinkLabel(label) {
  return label.trim().replace(/\s+/g, " ").toLowerCase().toUpperCase().toLowerCase();
}

// A destination as written, without its angle brackets and backslash escapes.
function linkDestinationText(written) {
  const text = written.trim();
  const bare = text.startsWith("<") && text.endsWith(">") ? text.slice(1, -1) : text;
  return bare.replace(/\\([!-/:-@[-`{-~])/g, "$1");
}

// The text's link reference definitions: label -> destination; the first of a label counts.
function linkDefinitions(text) {
  const definitions = new Map();
  const pattern = new RegExp(String.raw`^ {0,3}\[(${LINK_LABEL})\]:[ \t]*\n?[ \t]*(<[^<>\n]*>|\S+)`, "gm");
  for (const match of text.matchAll(pattern)) {
    const label = normalizeLinkLabel(match[1]);
    if (label !== "" && !definitions.has(label)) definitions.set(label, linkDestinationText(match[2]));
  }
  return definitions;
}

// The destination of the link or picture written where `offset` lies in the text, or null: inline
// links, reference links of the full, collapsed and shortcut forms, definitions, autolinks and
// bare web addresses. Where links nest, the innermost one counts. Reference labels are looked up in
// `definitionsText` (the whole document when the text is a part of it).
function linkAt(text, offset, definitionsText = text) {
  const lineStart = text.lastIndexOf("\n", offset - 1) + 1;
  const lineEnd = text.indexOf("\n", offset) < 0 ? text.length : text.indexOf("\n", offset);
  const line = text.slice(lineStart, lineEnd);
  const column = offset - lineStart;
  let definitions = null;
  let best = null;
  for (const form of LINK_FORMS) {
    // Each start is tried, so that a link inside another one's text is found too.
    const pattern = new RegExp(form.pattern.source, form.pattern.flags);
    for (let match = pattern.exec(line); match; pattern.lastIndex = match.index + 1, match = pattern.exec(line)) {
      const from = match.index;
      const to = from + match[0].length;
      if (column < from || column > to || (best && to - from >= best.to - best.from)) continue;
      let destination;
      if (form.destination) {
        destination = linkDestinationText(form.destination(match));
      } else {
        definitions = definitions || linkDefinitions(definitionsText);
        destination = definitions.get(normalizeLinkLabel(form.label(match)));
      }
      if (destination) best = { from, to, destination };
    }
  }
  return best ? best.destination : null;
}

/* ---------- Pictures ---------- */

// The open document's grant ("/own/<token>"), and the latest grant of each document opened here.
let ownFilesPath = null;
const ownFilesPaths = new Map();

// Asks the host to let this page show the document's own files; settles when it has answered.
async function grantOwnFiles(path) {
  if (!bridge || !path) return;
  try {
    const granted = await hostInvoke("own_files_address", { path });
    if (typeof granted === "string") ownFilesPaths.set(path, granted);
  } catch {
    // Its pictures then show as missing and its links say why they are not followed.
  }
}

// Pictures and links from now on belong to this document. A document whose grant has not come
// yet gets its pictures when it comes.
function showOwnFilesOf(path) {
  const before = ownFilesPath;
  ownFilesPath = (path && ownFilesPaths.get(path)) || null;
  if (path && !ownFilesPath) grantOwnFilesSoon(path);
  return before;
}

// A scheme of two letters or more: a drive letter ("C:") is no scheme.
const HAS_SCHEME = /^[a-z][a-z0-9+.-]+:/i;

// Where the page loads a picture that the document links: a web, data or memory address as it
// is, anything else as one of the document's own files, which the host serves when it is one.
function ownImageAddress(link) {
  if (typeof link !== "string" || link === "" || HAS_SCHEME.test(link)) return link;
  return new URL((ownFilesPath || "/own/none") + "?link=" + encodeURIComponent(link), location.href).href;
}

// The link as the document writes it, for an address made by ownImageAddress.
function linkOfOwnAddress(address) {
  try {
    const url = new URL(address, location.href);
    if (url.origin !== location.origin || !url.pathname.startsWith("/own/")) return null;
    return url.searchParams.get("link");
  } catch {
    return null;
  }
}

// Asks for the document's grant; its pictures are drawn anew with it when it comes (a document
// saved into another folder shows the pictures of that one).
function grantOwnFilesSoon(path) {
  grantOwnFiles(path).then(() => {
    if (path === currentPath && ownFilesPaths.has(path)) readdressOwnImages(ownFilesPaths.get(path));
  });
}

// The pictures already drawn for the open document take its grant once it comes.
function readdressOwnImages(granted) {
  ownFilesPath = granted;
  for (const image of document.querySelectorAll("#editor img, #source-editor img")) {
    const link = linkOfOwnAddress(image.getAttribute("src") || "");
    if (link !== null) image.src = ownImageAddress(link);
  }
}

// Pictures in the rendered HTML (the preview and printing) are found the same way.
DOMPurify.addHook("afterSanitizeAttributes", (node) => {
  if (node.nodeName === "IMG" && node.hasAttribute("src")) node.setAttribute("src", ownImageAddress(node.getAttribute("src")));
});

const MISSING_IMAGE_CLASS = "image-missing";

function missingImageText(link) {
  return `Missing picture: \u201C${link}\u201D is not a picture beside the document or in a folder below it.`;
}

// A picture that did not load is framed and named, with its own title kept for when it loads.
function onImageLoadOrError(event) {
  const image = event.target;
  if (!(image instanceof HTMLImageElement) || image.classList.contains("ProseMirror-separator")) return;
  if (event.type === "error") {
    if (!image.classList.contains(MISSING_IMAGE_CLASS)) image.dataset.ownTitle = image.getAttribute("title") || "";
    image.classList.add(MISSING_IMAGE_CLASS);
    image.title = missingImageText(linkOfOwnAddress(image.src) ?? image.getAttribute("src") ?? "");
  } else if (image.classList.contains(MISSING_IMAGE_CLASS)) {
    image.classList.remove(MISSING_IMAGE_CLASS);
    if (image.dataset.ownTitle) image.title = image.dataset.ownTitle;
    else image.removeAttribute("title");
    delete image.dataset.ownTitle;
  }
}

/* ---------- Links ---------- */

// Follows a link of the open document: a web or mail address in the browser, one of its own
// Markdown files here (the document open now is set aside with its unsaved changes, as for any
// open), other own files with the system's program.
async function followLink(link) {
  if (!bridge || !link || link.startsWith("#")) return;
  let answer;
  try {
    answer = await hostInvoke("open_link", { url: link, document: currentPath });
  } catch (error) {
    showNotice(`The link was not followed: ${errorText(error)}`, { kind: "err", key: "link" });
    return;
  }
  if (answer && typeof answer.edit === "string") {
    await openPath(answer.edit);
  } else if (answer && typeof answer.instead === "string") {
    showNotice(`${fileLabel(answer.instead)} could run as a program, so its folder was opened instead.`,
      { kind: "info", key: "link", timeout: 10000 });
  }
}

// The link written where a Ctrl+click landed in the Markdown editor, the source editor or a piece
// of kept source in the rich editor; null elsewhere.
function linkAtClick(event) {
  const at = { left: event.clientX, top: event.clientY };
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return null;
  if (sourceActive() && target.closest("#source-view")) {
    const offset = sourceView.posAtCoords({ x: at.left, y: at.top });
    return offset === null ? null : linkAt(sourceText(), offset);
  }
  if (editor.isMarkdownMode() && target.closest(".toastui-editor-md-container .ProseMirror")) {
    const { view } = editor.mdEditor;
    const found = view.posAtCoords(at);
    if (!found) return null;
    const $pos = view.state.doc.resolve(found.pos);
    const lines = [];
    view.state.doc.forEach((line) => lines.push(line.textContent));
    const lineIndex = Math.min($pos.index(0), lines.length - 1);
    const offset = lines.slice(0, lineIndex).reduce((sum, line) => sum + line.length + 1, 0) +
      ($pos.depth > 0 ? $pos.parentOffset : 0);
    return linkAt(lines.join("\n"), offset);
  }
  const kept = target.closest(".tui-kept-source");
  if (kept && document.caretRangeFromPoint) {
    const caret = document.caretRangeFromPoint(at.left, at.top);
    if (!caret || !kept.contains(caret.startContainer)) return null;
    const before = document.createRange();
    before.setStart(kept, 0);
    before.setEnd(caret.startContainer, caret.startOffset);
    return linkAt(kept.textContent, before.toString().length, currentMarkdown());
  }
  return null;
}

// A Ctrl+click (Cmd on macOS) on link syntax in the text follows the link; a plain click places
// the caret as always.
function onSourceLinkClick(event) {
  if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return;
  const link = linkAtClick(event);
  if (!link) return;
  event.preventDefault();
  followLink(link);
}

function startOwnFiles() {
  document.addEventListener("error", onImageLoadOrError, true);
  document.addEventListener("load", onImageLoadOrError, true);
}
