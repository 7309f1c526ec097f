// A document's own files on the editor page: the grant under which the host serves its pictures
// (rendering.js draws them from it), and its links followed with Ctrl+click in the rich editor,
// the Markdown editor and the source editor.
import { errorText, hostBridge, hostInvoke } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";
import { currentPath, editor, sourceShown } from "./document-state.js";
import { currentMarkdown } from "./document-text.js";
import { linkOfOwnAddress, ownFilesPath, ownImageAddress, showMissingImages, useOwnFiles } from "./rendering.js";
import { showRemoteContentOf } from "./remote-images.js";
import { sourceText, sourceView } from "./source-editor.js";
import { fileLabel } from "./window-title.js";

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
export function linkAt(text, offset, definitionsText = text) {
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

// The latest grant of each document opened here ("/own/<token>"); the open document's own is
// ownFilesPath (rendering.js).
const ownFilesPaths = new Map();

// Asks the host to let this page show the document's own files; settles when it has answered.
export async function grantOwnFiles(path) {
  if (!hostBridge() || !path) return;
  try {
    const granted = await hostInvoke("own_files_address", { path });
    if (typeof granted === "string") ownFilesPaths.set(path, granted);
  } catch {
    // Its pictures then show as missing and its links say why they are not followed.
  }
}

// Pictures and links from now on belong to this document. A document whose grant has not come
// yet gets its pictures when it comes.
export function showOwnFilesOf(path) {
  const before = ownFilesPath;
  showRemoteContentOf(path ?? null);
  useOwnFiles((path && ownFilesPaths.get(path)) || null);
  if (path && !ownFilesPath) grantOwnFilesSoon(path);
  return before;
}

// Asks for the document's grant; its pictures are drawn anew with it when it comes (a document
// saved into another folder shows the pictures of that one).
export function grantOwnFilesSoon(path) {
  grantOwnFiles(path).then(() => {
    if (path === currentPath && ownFilesPaths.has(path)) readdressOwnImages(ownFilesPaths.get(path));
  });
}

// The pictures already drawn for the open document take its grant once it comes.
function readdressOwnImages(granted) {
  useOwnFiles(granted);
  for (const image of document.querySelectorAll("#editor img")) {
    const link = linkOfOwnAddress(image.getAttribute("src") || "");
    if (link !== null) image.src = ownImageAddress(link);
  }
}

/* ---------- Links ---------- */

// Follows a link of the open document: a web or mail address in the browser, one of its own
// Markdown files in a tab of its own (the document stays open in its tab), other own files with the
// system's program.
export async function followLink(link) {
  if (!hostBridge() || !link || link.startsWith("#")) return;
  let answer;
  try {
    answer = await hostInvoke("open_link", { url: link, document: currentPath });
  } catch (error) {
    showNotice(`The link was not followed: ${errorText(error)}`, { kind: "err", key: "link" });
    return;
  }
  await openAnswered(answer);
}

// Carries out the host's answer for one of the document's own files (or a file of its folder in
// the side panel): a Markdown file opens in its tab, as the editor's Open does (the tab that already
// holds it, else a new one); what could run as a program was shown in its folder instead, which is said.
export async function openAnswered(answer) {
  if (answer && typeof answer.edit === "string") {
    try {
      await hostInvoke("open_document", { path: answer.edit });
    } catch (error) {
      showNotice(`The file was not opened: ${errorText(error)}`, { kind: "err", key: "link" });
    }
  } else if (answer && typeof answer.instead === "string") {
    showNotice(`${await fileLabel(answer.instead)} could run as a program, so its folder was opened instead.`,
      { kind: "info", key: "link", timeout: 10000 });
  }
}

// The link written where a Ctrl+click landed in the Markdown editor, the source editor or a piece
// of kept source in the rich editor; null elsewhere.
function linkAtClick(event) {
  const at = { left: event.clientX, top: event.clientY };
  const target = event.target instanceof Element ? event.target : null;
  if (!target) return null;
  if (sourceShown && target.closest("#source-view")) {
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
export function onSourceLinkClick(event) {
  if (!(event.ctrlKey || event.metaKey) || event.button !== 0) return;
  const link = linkAtClick(event);
  if (!link) return;
  event.preventDefault();
  followLink(link);
}

export function startOwnFiles() {
  showMissingImages();
}
