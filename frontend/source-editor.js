// The Markdown source editor for large documents: the rich editor needs seconds per megabyte to
// open a document and to follow typing, a plain source editor milliseconds. A document longer than
// sourceEditorLength characters opens here; the person can move it into the rich editor on request.
import { showNotice } from "./shared/notices.js";
import { shownTheme, whenThemeShown } from "./shared/theme.js";
import {
  announceBodyReplaced, bodyChanged, bodyNotEdited, bodyOpenedAs, editor, forgetUndoHistory, lineBreak, showingSource,
  sourceShown, withoutChange,
} from "./document-state.js";
import { dismissFailure } from "./failures.js";
import { bodyWithBreaks } from "./frontmatter.js";
import { loadSourceEditorLibrary } from "./late-libraries.js";
import { countWords } from "./words.js";

// Measured in this webview: the rich editor opens 256 KiB in about 4 s and types with visible lag
// from about 200 KB on; the source editor opens 10 MiB in well under a second.
export let sourceEditorLength = 200000;

// Benchmarks and tests move the bound to open a document in the editor they measure.
export function setSourceEditorLength(length) {
  sourceEditorLength = length;
}
// Past this the rich editor needs minutes and may run out of memory, which would lose the page.
const RICH_EDITOR_LIMIT = 2000000;

export let sourceView = null;
let sourceLoading = false;
// The text's word count, kept up to date edit by edit; a long text is counted in the page's idle
// moments after it opens (the edits meanwhile add up beside it), and shown once counted.
export let sourceWords = 0;
export let sourceWordsCounted = true;
const COUNT_NOW_LENGTH = 1 << 20;
const COUNT_SLICE_LENGTH = 1 << 18;
let countJob = 0;
const countedListeners = [];

export function whenSourceCounted(listener) {
  countedListeners.push(listener);
}

function countSourceWords(markdown) {
  const job = ++countJob;
  if (markdown.length <= COUNT_NOW_LENGTH) {
    sourceWords = countWords(markdown);
    sourceWordsCounted = true;
    return;
  }
  sourceWords = 0;
  sourceWordsCounted = false;
  let from = 0;
  let counted = 0;
  const step = (idle) => {
    if (job !== countJob) return;
    // Slices end after a line feed, where no word goes on.
    do {
      const next = markdown.indexOf("\n", Math.min(markdown.length, from + COUNT_SLICE_LENGTH));
      const to = next < 0 ? markdown.length : next + 1;
      counted += countWords(markdown.slice(from, to));
      from = to;
    } while (from < markdown.length && idle.timeRemaining() > 2);
    if (from < markdown.length) {
      requestIdleCallback(step, { timeout: 500 });
      return;
    }
    sourceWords += counted;
    sourceWordsCounted = true;
    for (const listener of countedListeners) listener();
  };
  requestIdleCallback(step, { timeout: 500 });
}

const sourceRoot = document.getElementById("source-editor");
const sourceBar = document.getElementById("source-bar");
const sourceMount = document.getElementById("source-view");

export function sourceText() {
  return sourceView.state.doc.toString();
}

// Whether the editor draws for a dark background, turned with the program's theme.
let darkness = null;
let darkColours = null;

// The library's default colours, lightened for the dark theme's background (#121212).
function darkHighlightStyle() {
  const { tags } = CodeMirror.highlight;
  return CodeMirror.language.HighlightStyle.define([
    { tag: tags.meta, color: "#a8b0a8" },
    { tag: tags.link, textDecoration: "underline" },
    { tag: tags.heading, textDecoration: "underline", fontWeight: "bold" },
    { tag: tags.emphasis, fontStyle: "italic" },
    { tag: tags.strong, fontWeight: "bold" },
    { tag: tags.strikethrough, textDecoration: "line-through" },
    { tag: tags.keyword, color: "#d8a4f5" },
    { tag: [tags.atom, tags.bool, tags.url, tags.contentSeparator, tags.labelName], color: "#8cb4ff" },
    { tag: [tags.literal, tags.inserted], color: "#6ee7b7" },
    { tag: [tags.string, tags.deleted], color: "#f59a9a" },
    { tag: [tags.regexp, tags.escape, tags.special(tags.string)], color: "#fdae6b" },
    { tag: tags.comment, color: "#d6a75c" },
    { tag: tags.invalid, color: "#ff6b6b" },
  ], { themeType: "dark" });
}

function darkTheme(theme) {
  return CodeMirror.view.EditorView.darkTheme.of(theme === "dark");
}

whenThemeShown((theme) => {
  if (sourceView && darkness) sourceView.dispatch({ effects: darkness.reconfigure(darkTheme(theme)) });
});

// The editor's own make-up: what it shows and how it edits, without the page's listening.
export function sourceEditorExtensions() {
  const { EditorState, Compartment } = CodeMirror.state;
  const { EditorView, keymap, drawSelection, highlightActiveLine } = CodeMirror.view;
  const { defaultKeymap, history, historyKeymap } = CodeMirror.commands;
  const { syntaxHighlighting, defaultHighlightStyle } = CodeMirror.language;
  darkness ??= new Compartment();
  darkColours ??= darkHighlightStyle();
  return [
    // Only a line feed ends a line, so that any other character (a lone CR) is kept as it is.
    EditorState.lineSeparator.of("\n"),
    history(),
    drawSelection(),
    highlightActiveLine(),
    EditorView.lineWrapping,
    keymap.of([...defaultKeymap, ...historyKeymap]),
    CodeMirror.markdown.markdown(),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    // Active only while the editor draws for a dark background; the default serves the light one.
    syntaxHighlighting(darkColours),
    darkness.of(darkTheme(shownTheme())),
    EditorView.contentAttributes.of({ "aria-label": "Markdown source", spellcheck: "false" }),
  ];
}

export function sourceExtensions() {
  return [
    ...sourceEditorExtensions(),
    CodeMirror.view.EditorView.updateListener.of((update) => {
      if (!update.docChanged) return;
      recountWords(update);
      if (!sourceLoading) bodyChanged();
    }),
  ];
}

// An edit changes the count only on the lines it touches, as no word runs across a line feed. The
// touched lines of neighbouring changes are taken together when they meet in either text, so that
// the lines between groups are the same on both sides.
function recountWords(update) {
  const before = update.startState.doc;
  const after = update.state.doc;
  const groups = [];
  update.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    const span = { oldFrom: before.lineAt(fromA).from, oldTo: before.lineAt(toA).to,
      newFrom: after.lineAt(fromB).from, newTo: after.lineAt(toB).to };
    const last = groups[groups.length - 1];
    if (last && (span.oldFrom <= last.oldTo || span.newFrom <= last.newTo)) {
      last.oldTo = Math.max(last.oldTo, span.oldTo);
      last.newTo = Math.max(last.newTo, span.newTo);
    } else {
      groups.push(span);
    }
  });
  for (const group of groups) {
    sourceWords += countWords(after.sliceString(group.newFrom, group.newTo)) -
      countWords(before.sliceString(group.oldFrom, group.oldTo));
  }
}

// The rich editor's toolbar items that the source editor's bar shows too (toolbar.js makes them).
let darkModeButton = null;
let wordCountEl = null;

// The entry hands over the toolbar's items at start-up.
export function useToolbarItems(items) {
  ({ darkModeButton, wordCountEl } = items);
}

// The bar shows the toolbar's word count and dark mode button as they stand (the toolbar is hidden
// with the rich editor, and it puts its items back in place whenever it draws itself).
function mirrorToolbarItems() {
  const count = document.createElement("span");
  count.className = "wordcount-toolbar-item";
  const dark = document.createElement("button");
  dark.type = "button";
  dark.className = "custom-toolbar-btn";
  dark.title = darkModeButton.title;
  dark.setAttribute("aria-label", darkModeButton.getAttribute("aria-label"));
  dark.addEventListener("click", () => darkModeButton.click());
  const copy = () => {
    count.textContent = wordCountEl.textContent;
    dark.textContent = darkModeButton.textContent;
  };
  const observer = new MutationObserver(copy);
  for (const el of [wordCountEl, darkModeButton]) observer.observe(el, { childList: true, characterData: true, subtree: true });
  copy();
  sourceBar.append(dark, count);
}

// The source text as UTF-8 bytes. CodeMirror keeps a text as a tree whose leaves hold a few dozen
// lines each, and an edit makes new leaves only where it falls: each leaf's bytes are kept beside
// it, so that a draft or a save after an edit encodes the few lines it touched (10 MiB made into a
// blob from the text held the page for about 90 ms, and the check for lone surrogates 40 ms more).
// A leaf holding half a surrogate pair alone cannot become bytes (the text itself goes then, and
// gets its exact error). `crlf` gives the bytes with every line feed written as CR LF, as a file
// with those line ends is saved (a CR of the text's own stays as it is).
const leafBytes = new WeakMap(); // leaf -> { lf, crlf }: Uint8Array, or null for a lone surrogate
const LF = new Uint8Array([10]);
const CRLF = new Uint8Array([13, 10]);
const utf8 = new TextEncoder();

function leavesOf(text, into = []) {
  if (text.children) {
    for (const child of text.children) leavesOf(child, into);
  } else {
    into.push(text);
  }
  return into;
}

// Encodes a leaf unless its bytes are kept; answers the characters it encoded.
function encodeLeaf(leaf, crlf) {
  let kept = leafBytes.get(leaf);
  const form = crlf ? "crlf" : "lf";
  if (kept && kept[form] !== undefined) return 0;
  if (!kept) leafBytes.set(leaf, (kept = {}));
  let piece = leaf.sliceString(0);
  if (/[\uD800-\uDFFF]/.test(piece) && /[\uD800-\uDFFF]/u.test(piece)) {
    kept.lf = kept.crlf = null;
    return piece.length;
  }
  if (crlf) piece = bodyWithBreaks(piece);
  kept[form] = utf8.encode(piece);
  return piece.length;
}

// A blob of the text `head` and the bytes of leaves already encoded, joined by their line breaks;
// null for a lone surrogate.
function joinLeaves(leaves, crlf, head = "") {
  const form = crlf ? "crlf" : "lf";
  const parts = [utf8.encode(head)];
  for (const leaf of leaves) {
    const bytes = leafBytes.get(leaf)[form];
    if (!bytes) return null;
    if (parts.length > 1) parts.push(crlf ? CRLF : LF); // the line break between two leaves
    parts.push(bytes);
  }
  return new Blob(parts);
}

// A blob of `head` and the source text's bytes now; null when the text holds half a surrogate pair
// alone.
export function sourceBlob({ crlf = false, head } = {}) {
  const leaves = leavesOf(sourceView.state.doc);
  for (const leaf of leaves) encodeLeaf(leaf, crlf);
  return joinLeaves(leaves, crlf, head);
}

// The text's bytes encoded a slice at a time in the page's idle moments, so that keeping a large
// draft holds no key up. Settles with a Blob; with null when `stillWanted` says no or the text
// changed meanwhile, or for a lone surrogate.
let sourceSliceLength = 1 << 19;

// Tests make the slices small, to see a change come between two of them.
export function setSourceSliceLength(length) {
  sourceSliceLength = length;
}

// Encodes the leaves of `doc` that are not yet encoded, a slice in each idle moment; answers the
// leaves, or null once `stillWanted` says no or the text shown is no longer `doc`.
async function encodeWhenIdle(doc, crlf, stillWanted) {
  const leaves = leavesOf(doc);
  for (let next = 0; next < leaves.length;) {
    await new Promise((resolve) => requestIdleCallback(resolve, { timeout: 1000 }));
    if (!stillWanted() || !sourceShown || sourceView.state.doc !== doc) return null;
    for (let encoded = 0; next < leaves.length && encoded < sourceSliceLength; next++) encoded += encodeLeaf(leaves[next], crlf);
  }
  return leaves;
}

export async function sourceBytesWhenIdle(stillWanted) {
  const leaves = await encodeWhenIdle(sourceView.state.doc, false, stillWanted);
  return leaves && joinLeaves(leaves, false);
}

// Settles once the editor for this body is in the page: a body that the source editor takes needs
// its library, which is loaded the first time. Call it before putting the body in place.
export function sourceEditorReady(markdown) {
  if (markdown.length <= sourceEditorLength || typeof CodeMirror !== "undefined") return Promise.resolve();
  return loadSourceEditorLibrary();
}

// Puts the text into the source editor, with a fresh undo history; answers false for a text that
// the rich editor takes.
export function loadSourceBody(markdown) {
  if (markdown.length <= sourceEditorLength) return false;
  if (typeof CodeMirror === "undefined") throw new Error("the source editor is not loaded");
  const wasShown = sourceShown;
  // Shown first, so that the editor measures itself in place.
  showSourceEditor(true);
  sourceLoading = true;
  try {
    const state = CodeMirror.state.EditorState.create({ doc: markdown, extensions: sourceExtensions() });
    if (sourceView) {
      sourceView.setState(state);
    } else {
      sourceView = new CodeMirror.view.EditorView({ state, parent: sourceMount });
      mirrorToolbarItems();
    }
  } catch (error) {
    showSourceEditor(wasShown);
    throw error;
  } finally {
    sourceLoading = false;
  }
  countSourceWords(markdown);
  // The first save finds the text encoded, with the file's line breaks (known once the open is done).
  const doc = sourceView.state.doc;
  setTimeout(() => encodeWhenIdle(doc, lineBreak === "\r\n", () => true), 0);
  // The rich editor lets go of the document it held.
  if (!wasShown) withoutChange(() => editor.setMarkdown("", false));
  bodyNotEdited();
  if (markdown.length > RICH_EDITOR_LIMIT) {
    showNotice("This document is large, so it opened in the Markdown source editor.",
      { kind: "info", key: "source-editor", timeout: 12000 });
  } else {
    showNotice("This document is large, so it opened in the Markdown source editor. " +
      "The rich editor can take it but is slow with it.",
    { kind: "info", key: "source-editor", timeout: 12000, actions: [{ label: "Open in rich editor", run: openInRichEditor }] });
  }
  return true;
}

function showSourceEditor(show) {
  showingSource(show);
  sourceRoot.hidden = !show;
  document.getElementById("editor").hidden = show;
}

// Leaves the source editor for the rich one without carrying text over (a new document is loaded).
export function leaveSourceEditor() {
  if (!sourceShown) return;
  countJob++;
  showSourceEditor(false);
  sourceView.setState(CodeMirror.state.EditorState.create({ doc: "", extensions: sourceExtensions() }));
  dismissFailure("source-editor");
}

// The person asked for the rich editor: the text as it stands goes there, and what was not
// changed there is written back as it is.
export function openInRichEditor() {
  if (!sourceShown) return;
  const length = sourceView.state.doc.length;
  if (length > RICH_EDITOR_LIMIT) {
    showNotice(`This document is too large for the rich editor (${(length / 1e6).toFixed(1)} million characters; ` +
      `it takes up to ${RICH_EDITOR_LIMIT / 1e6} million), so it stays in the Markdown source editor.`,
    { kind: "warn", key: "source-editor" });
    return;
  }
  // The move takes seconds for a large text: the notice is drawn before it starts.
  const notice = showNotice("Opening the document in the rich editor\u2026", { kind: "info", key: "source-editor" });
  requestAnimationFrame(() => setTimeout(() => {
    notice.dismiss();
    moveToRichEditor();
  }, 0));
}

function moveToRichEditor() {
  if (!sourceShown) return;
  const text = sourceText();
  withoutChange(() => editor.setMarkdown(text, false));
  leaveSourceEditor();
  bodyOpenedAs(text);
  forgetUndoHistory();
  announceBodyReplaced();
  editor.focus();
}

export function focusBody() {
  if (sourceShown) {
    sourceView.focus();
  } else {
    editor.focus();
  }
}

/* ---------- Find and replace in the source text ---------- */

function sourcePattern(query) {
  return new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "gi");
}

// The first match of a global pattern at or after `from`, else the first of all: replacing wraps
// round to the top.
export function frMatchFrom(pattern, text, from) {
  pattern.lastIndex = Math.min(from, text.length);
  const match = pattern.exec(text);
  if (match) return match;
  pattern.lastIndex = 0;
  return pattern.exec(text);
}

// The first match at or after `from`, else the first of all; null when there is none.
function sourceMatch(text, query, from) {
  const match = frMatchFrom(sourcePattern(query), text, from);
  return match ? { from: match.index, to: match.index + match[0].length } : null;
}

function sourceSelect(from, to) {
  sourceView.dispatch({ selection: { anchor: from, head: to }, scrollIntoView: true });
}

// Selects the next match after the selection; answers whether there was one.
export function sourceFindNext(query) {
  const match = sourceMatch(sourceText(), query, sourceView.state.selection.main.to);
  if (match) sourceSelect(match.from, match.to);
  return !!match;
}

// Replaces the first match at or after `from`; answers where the replacement ends, or -1.
export function sourceReplaceOne(query, replacement, from) {
  const match = sourceMatch(sourceText(), query, from);
  if (!match) return -1;
  sourceView.dispatch({ changes: { from: match.from, to: match.to, insert: replacement } });
  sourceSelect(match.from, match.from + replacement.length);
  return match.from + replacement.length;
}

// Replaces every match in one change; answers how many there were.
export function sourceReplaceAll(query, replacement) {
  const changes = [];
  const text = sourceText();
  const pattern = sourcePattern(query);
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    changes.push({ from: match.index, to: match.index + match[0].length, insert: replacement });
  }
  if (changes.length > 0) sourceView.dispatch({ changes });
  return changes.length;
}

document.getElementById("source-to-rich").addEventListener("click", openInRichEditor);
