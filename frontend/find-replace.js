// The editor page's find and replace panel: finding moves through the page's visible text with the
// webview's find-in-page; replacing works on the Markdown source and puts it back into the editor.
import { setStatusLine } from "./shared/status.js";
import { announceBodyReplaced, editor, markDirty, sourceShown } from "./document-state.js";
import { focusBody, frMatchFrom, sourceFindNext, sourceReplaceAll, sourceReplaceOne } from "./source-editor.js";

/* ---------- The tolerant pattern (also called directly by the end-to-end tests) ---------- */

const FR_SPECIAL = new Set([".", "*", "+", "?", "^", "$", "{", "}", "(", ")", "|", "[", "]", "\\"]);

// The editor writes an underscore as "\_" while the person types what the screen shows, so every
// character may come with a backslash in front of it.
export function frTolerantRegex(text) {
  let source = "";
  for (const character of text) {
    source += "\\\\?" + (FR_SPECIAL.has(character) ? "\\" + character : character);
  }
  return new RegExp(source, "gi");
}

export function frReplacedText(count) {
  return "Replaced " + count + (count === 1 ? " match" : " matches");
}

/* ---------- State ---------- */

export let frIndex = 0;

const frDialog = document.getElementById("fr-dialog");
const frTabFind = document.getElementById("fr-tab-find");
const frTabReplace = document.getElementById("fr-tab-replace");
const frFind = document.getElementById("fr-find");
const frReplace = document.getElementById("fr-replace");
const frStatus = document.getElementById("fr-status");

// Searches empty the fields for a moment, so the panel's actions run one at a time, each reading
// the fields only after the previous one has put them back.
export let frQueue = Promise.resolve();

function frSerial(task) {
  const run = frQueue.then(task);
  frQueue = run.catch(() => {});
  return run;
}

/* ---------- The guarded webview search ---------- */

// The host's find-in-page walks from match to match and highlights them, and the panel keeps the
// focus; the page's own window.find would move the focus into the editor with the match selected,
// where the next Enter would replace the match. window.find serves only a page without a host.
async function pageFind(query) {
  const page = window.HostBridge && window.HostBridge.page;
  if (!page || typeof page.findText !== "function") {
    return !!window.find(query, false, false, true, false, false, false);
  }
  // The search starts after the page's selection; a caret in the panel's own fields is no place to
  // start from, so the search goes on after its last match instead.
  const selection = document.getSelection();
  if (selection && selection.anchorNode && frDialog.contains(selection.anchorNode)) selection.removeAllRanges();
  const result = await page.findText(query);
  const found = !!result && result.matches > 0;
  if (found) await selectActiveMatch(page, query);
  return found;
}

// The page's selection as it next becomes a range, read when it changes (the webview sets it a
// moment after its search has answered); null when it does not within `timeout` ms.
function nextSelectedRange(timeout) {
  return new Promise((resolve) => {
    const done = (range) => {
      document.removeEventListener("selectionchange", changed, true);
      clearTimeout(timer);
      resolve(range);
    };
    const changed = () => {
      const selection = document.getSelection();
      if (selection && selection.rangeCount > 0 && !selection.isCollapsed) done(selection.getRangeAt(0).cloneRange());
    };
    const timer = setTimeout(() => done(null), timeout);
    document.addEventListener("selectionchange", changed, true);
  });
}

// A caret just before the range, from which the webview's next search finds the range itself. At
// the very start of an editor's text the webview would pass over it, so the caret goes to the end
// of the text before.
function caretBefore(range) {
  const selection = document.getSelection();
  if (range.startOffset > 0 || range.startContainer.nodeType !== Node.TEXT_NODE) {
    selection.collapse(range.startContainer, range.startOffset);
    return;
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  walker.currentNode = range.startContainer;
  const previous = walker.previousNode();
  if (previous) selection.collapse(previous, previous.data.length);
  else selection.collapse(range.startContainer, 0);
}

// The webview highlights its match without selecting it, and selects it when its search ends. So
// the search is ended, the match read from the selection, and the search run again from just
// before the match, which highlights it again; the editor's selection is then put on it, so that
// the next search starts after it and the match stays selected when the panel closes.
async function selectActiveMatch(page, query) {
  const selected = nextSelectedRange(1000);
  await page.findText("");
  const match = await selected;
  if (!match) return;
  caretBefore(match);
  await page.findText(query);
  const view = editor.isWysiwygMode() ? editor.wwEditor.view : editor.mdEditor.view;
  if (!view.dom.contains(match.startContainer) || !view.dom.contains(match.endContainer)) return;
  const from = view.posAtDOM(match.startContainer, match.startOffset);
  const to = view.posAtDOM(match.endContainer, match.endOffset);
  if (editor.isWysiwygMode()) {
    editor.wwEditor.setSelection(from, to);
  } else {
    // The Markdown editor counts lines and characters from 1.
    const place = (pos) => {
      const $pos = view.state.doc.resolve(pos);
      return [$pos.index(0) + 1, $pos.parentOffset + 1];
    };
    editor.mdEditor.setSelection(place(from), place(to));
  }
}

// Both fields are emptied while the page is searched, so that the query cannot match itself.
async function windowFindDoc(query) {
  const findValue = frFind.value;
  const replaceValue = frReplace.value;
  const focused = frFocusInPanel();
  frFind.value = "";
  frReplace.value = "";
  try {
    return await pageFind(query);
  } catch {
    return false;
  } finally {
    frFind.value = findValue;
    frReplace.value = replaceValue;
    frRefocus(focused);
  }
}

function frFocusInPanel() {
  return frDialog.contains(document.activeElement) ? document.activeElement : null;
}

// The webview's search takes the focus from the page; the person goes on where they were.
function frRefocus(element) {
  if (element && !frDialog.hidden && document.activeElement !== element) element.focus();
}

function frEndPageFind() {
  const page = window.HostBridge && window.HostBridge.page;
  if (page && typeof page.findText === "function") Promise.resolve(page.findText("")).catch(() => {});
}

/* ---------- Operations ---------- */

export function openFindReplace(replaceMode) {
  const replacing = !!replaceMode;
  frDialog.hidden = false;
  frDialog.classList.toggle("replace-mode", replacing);
  frTabFind.classList.toggle("active", !replacing);
  frTabReplace.classList.toggle("active", replacing);
  frTabFind.setAttribute("aria-selected", String(!replacing));
  frTabReplace.setAttribute("aria-selected", String(replacing));
  setStatusLine(frStatus, "");
  frIndex = 0;
  const selected = String(document.getSelection() || "");
  if (selected !== "" && Array.from(selected).length < 100 && frFind.value.trim() === "") frFind.value = selected;
  frFind.focus();
  frFind.select();
}

// The panel hides at once; the search ends and the editor gets the focus once a search still
// under way is done, so that it cannot take the focus or leave its highlights after the close.
export function closeFindReplace() {
  frDialog.hidden = true;
  return frSerial(() => {
    if (!frDialog.hidden) return;
    frEndPageFind();
    focusBody();
  });
}

export function frFindNext() {
  return frSerial(async () => {
    const query = frFind.value;
    if (query === "") return;
    const found = sourceShown ? sourceFindNext(query) : await windowFindDoc(query);
    setStatusLine(frStatus, found ? "" : "No matches");
  });
}

function frMarkChanged() {
  markDirty();
  announceBodyReplaced();
}

export function frReplaceOne() {
  return frSerial(async () => {
    const query = frFind.value;
    if (query === "") return;
    const replacement = frReplace.value;
    const focused = frFocusInPanel();
    if (sourceShown) {
      const end = sourceReplaceOne(query, replacement, frIndex);
      if (end >= 0) {
        frIndex = end;
        frMarkChanged();
      }
      setStatusLine(frStatus, end >= 0 ? "" : "No matches");
      frRefocus(focused);
      return;
    }
    const source = editor.getMarkdown();
    const match = frMatchFrom(frTolerantRegex(query), source, frIndex);
    if (!match) {
      setStatusLine(frStatus, "No matches");
      return;
    }
    editor.setMarkdown(source.slice(0, match.index) + replacement + source.slice(match.index + match[0].length), false);
    frIndex = match.index + replacement.length;
    frMarkChanged();
    setStatusLine(frStatus, "");
    try {
      document.getSelection().removeAllRanges();
      await windowFindDoc(replacement || query);
    } catch {
      // Showing where the replacement went is a courtesy; the text is replaced either way.
    }
    frRefocus(focused);
  });
}

export function frReplaceAll() {
  return frSerial(() => {
    const query = frFind.value;
    if (query === "") return;
    const replacement = frReplace.value;
    let count = 0;
    if (sourceShown) {
      count = sourceReplaceAll(query, replacement);
    } else {
      const next = editor.getMarkdown().replace(frTolerantRegex(query), () => {
        count += 1;
        return replacement;
      });
      if (count > 0) editor.setMarkdown(next, false);
    }
    if (count === 0) {
      setStatusLine(frStatus, "No matches");
      return;
    }
    frIndex = 0;
    frMarkChanged();
    setStatusLine(frStatus, frReplacedText(count));
  });
}

/* ---------- Wiring ---------- */

// Enter and Escape act only while their field has the focus; their default action is suppressed.
function frKeys(onEnter) {
  return (event) => {
    if (event.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      onEnter();
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeFindReplace();
    }
  };
}

export function wireFindReplace() {
  frTabFind.addEventListener("click", () => openFindReplace(false));
  frTabReplace.addEventListener("click", () => openFindReplace(true));
  document.getElementById("fr-close").addEventListener("click", closeFindReplace);
  document.getElementById("fr-next").addEventListener("click", frFindNext);
  document.getElementById("fr-replace-one").addEventListener("click", frReplaceOne);
  document.getElementById("fr-replace-all").addEventListener("click", frReplaceAll);
  frFind.addEventListener("keydown", frKeys(frFindNext));
  frReplace.addEventListener("keydown", frKeys(frReplaceOne));
  frFind.addEventListener("input", () => {
    frIndex = 0;
  });
}
