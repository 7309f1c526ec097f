// The editor page's one document: opening, saving, New and the file named at start-up, with their
// failures shown in the notice area. Its state is document-state.js's, changed through its
// functions; it stands above the modules it drives and is the only one that replaces the document.
import { dialogPath, errorText, hostBridge, hostInvoke } from "./shared/host.js";
import {
  adoptDocument, announceBodyReplaced, announceChange, bodyEdited, bodyKeeper, bodyNotEdited, bodyOpenedAs,
  bodyStateNow, currentPath, dirty, documentSavedAs, editor, forgetUndoHistory, frontmatterFixed, putBack, sourceShown,
  switchingModeNow, withoutChange,
} from "./document-state.js";
import { bodyToSave, composeContent, contentBlob } from "./document-text.js";
import {
  checkDiskBeforeSaving, documentNotWritten, documentReplaced, documentWritten, draftBeforeReplacing, keepDraftSoon,
  restoreDrafts, writingOwnText,
} from "./drafts.js";
import { preferences } from "./editor-preferences.js";
import { dismissFailure, failureReason, showFailure } from "./failures.js";
import { editorBody, parseFrontmatter } from "./frontmatter.js";
import { grantOwnFiles, grantOwnFilesSoon, showOwnFilesOf } from "./own-files.js";
import { placeHeldImages } from "./pasted-images.js";
import { forgetPanelHistory, showFrontmatter } from "./properties-panel.js";
import { useOwnFiles } from "./rendering.js";
import { leaveSourceEditor, loadSourceBody, sourceEditorReady } from "./source-editor.js";
import { keepViewAfterSwitch, keepViewBeforeSwitch, showDocumentTop } from "./view-place.js";
import { fileLabel, labelOf } from "./window-title.js";

// Bodies beyond these sizes come near what the editor library can load at all.
const RISKY_BODY_LENGTH = 500000;
const RISKY_BODY_LINES = 50000;

/* ---------- Body: what the editor holds ---------- */

// Replaces the editor's content from code: not an edit, and no undo leads back past it. A large
// body goes into the source editor.
function loadBody(markdown) {
  if (!loadSourceBody(markdown)) {
    withoutChange(() => editor.setMarkdown(markdown, false));
    leaveSourceEditor();
    bodyOpenedAs(markdown);
    prepareComposeWhenIdle();
  } else {
    bodyNotEdited();
  }
  forgetUndoHistory();
}

// The first save or draft after an open writes the whole document block by block, long enough to
// hold up a key if it came with the typing; that work is done ahead, in the page's idle time.
let composePreparation = 0;
export function prepareComposeWhenIdle() {
  cancelIdleCallback(composePreparation);
  // Short slices, so that a key pressed meanwhile waits less than a frame.
  const SLICE_MS = 8;
  const step = (idle) => {
    if (sourceShown || editor.isMarkdownMode()) return;
    const end = performance.now() + SLICE_MS;
    const deadline = { timeRemaining: () => Math.min(idle.timeRemaining(), end - performance.now()) };
    if (!bodyKeeper.prepare(editor.wwEditor.getModel(), deadline)) composePreparation = requestIdleCallback(step);
  };
  composePreparation = requestIdleCallback(step);
}

// The mode switch shows the file's own text in the Markdown editor and is not an edit itself.
export const modeSwitchHooks = {
  before(mode) {
    switchingModeNow(true);
    keepViewBeforeSwitch(mode);
  },
  markdown(model) {
    const text = bodyEdited ? bodyKeeper.compose(model) : bodyKeeper.source;
    bodyOpenedAs(text);
    // The caret is mapped into the editor's own text; it must at least lie inside this one.
    editor.convertor.toMarkdownText(model);
    const mapped = editor.convertor.getMappedPos();
    if (Array.isArray(mapped)) {
      const lines = text.split(/\r\n|\n|\r/);
      const line = Math.min(Math.max(mapped[0], 1), lines.length);
      editor.convertor.mappedPosWhenConverting = [line, Math.min(Math.max(mapped[1], 1), lines[line - 1].length + 1)];
    }
    return text;
  },
  after(mode) {
    if (mode === "wysiwyg" && bodyEdited) {
      // What was typed in the Markdown editor is the document's own text from now on.
      bodyOpenedAs(editor.mdEditor.getMarkdown());
    }
    if (mode === "wysiwyg") prepareComposeWhenIdle();
    switchingModeNow(false);
    forgetUndoHistory();
    keepViewAfterSwitch(mode);
  },
};

/* ---------- Document operations ---------- */

// Takes `contents`, the whole document with its frontmatter changed by a fix, as an edit of the
// frontmatter; a fix that would change the body as well is refused, and nothing changes.
export function takeFixedFrontmatter(contents) {
  const fm = parseFrontmatter(contents);
  if (!fm.hasBlock || editorBody(fm) !== bodyToSave()) throw "the fix would change more than the frontmatter";
  frontmatterFixed(fm);
  showFrontmatter();
  announceChange();
  keepDraftSoon();
}

// Makes this the open document. `fm` is the frontmatter as parseFrontmatter reads it; `fields`
// the details bar's text (as read, or as typed before a page was lost); `draftId` the draft it
// continues (none for a fresh one); `diskHash` the fingerprint of the file's text as read, or
// `diskText` that text itself; `atTop` false keeps the place (the same file read again); `lines`
// the block's lines as edited, when they are not as read.
// Unsaved changes of the document it replaces are set aside.
export function setDocument({ path, fm, fields, lines = fm.lines, body, isDirty, draftId: continuing = null,
  diskHash: readHash = null, diskText = null, atTop = true }) {
  const previous = draftBeforeReplacing();
  const ownFilesBefore = showOwnFilesOf(path);
  // The body goes in first: when the editor cannot take it, the open document stays as it was.
  // Writing an edited document's Markdown is slow, so that copy is made only for a body large
  // enough that the editor may refuse it.
  const risky = body.length > RISKY_BODY_LENGTH || body.split("\n", RISKY_BODY_LINES + 1).length > RISKY_BODY_LINES;
  const markdown = !bodyEdited ? bodyKeeper.source : risky ? bodyToSave() : null;
  const before = bodyStateNow();
  try {
    loadBody(body);
  } catch (error) {
    useOwnFiles(ownFilesBefore);
    putBack(before, () => {
      if (markdown !== null && !sourceShown) editor.setMarkdown(markdown, false);
    });
    announceBodyReplaced();
    throw error;
  }
  if (atTop) showDocumentTop();
  adoptDocument({ path, fm, fields, lines, isDirty });
  forgetPanelHistory();
  showFrontmatter();
  announceBodyReplaced();
  documentReplaced(previous, { id: continuing, hash: readHash, text: diskText });
  keepDraftSoon();
}

export function doNew() {
  setDocument({ path: null, fm: parseFrontmatter(""), fields: { name: "", description: "" }, body: "", isDirty: false });
  startNewDocumentInChosenMode();
}

// A new document starts in the editor the person chose in Settings (the rich one unless told).
export function startNewDocumentInChosenMode() {
  if (currentPath || dirty || sourceShown) return;
  const mode = preferences.default_mode === "markdown" ? "markdown" : "wysiwyg";
  if (editor.isMarkdownMode() !== (mode === "markdown")) editor.changeMode(mode, true);
}

// Opens the file; answers whether it is now the open document. A failure is shown and changes nothing.
export async function openPath(path) {
  if (!hostBridge() || !path) return false;
  let text;
  try {
    text = await hostInvoke("read_file", { path });
    if (typeof text !== "string") throw "the host answered no text";
  } catch (error) {
    showFailure("open", `Could not open ${await fileLabel(path)}: ${failureReason(error)}`);
    return false;
  }
  const fm = parseFrontmatter(text);
  const body = editorBody(fm);
  try {
    // The title names the document from the moment it opens.
    await Promise.all([sourceEditorReady(body), grantOwnFiles(path), labelOf(path)]);
  } catch (error) {
    showFailure("open", `Could not open ${await fileLabel(path)}: ${errorText(error)}`);
    return false;
  }
  try {
    setDocument({ path, fm, fields: fm, body, isDirty: false, diskText: text });
  } catch (error) {
    // The editors run out of room (a RangeError) on very large texts; anything else is the rich
    // editor's reading of this text, said as it is rather than blamed on the size.
    const lines = body.split("\n").length;
    const reason = error instanceof RangeError
      ? `it is too large for the editor (${lines.toLocaleString("en")} lines, ${text.length.toLocaleString("en")} characters).`
      : `the rich editor cannot read it (${errorText(error)}).`;
    showFailure("open", `Could not open ${await fileLabel(path)}: ${reason}`);
    return false;
  }
  dismissFailure("open");
  hostInvoke("add_recent", { path }).catch(() => {});
  return true;
}

export async function doOpen() {
  const bridge = hostBridge();
  if (!bridge) return;
  let answer;
  try {
    answer = await bridge.dialog.open({
      // The dialog starts in the open document's folder.
      ...(currentPath ? { defaultPath: currentPath } : {}),
      multiple: false,
      filters: [{ name: "Markdown", extensions: ["md", "markdown", "txt"] }],
    });
  } catch {
    return;
  }
  const path = dialogPath(answer);
  // The host opens it in its own tab (or in this one while it holds an untouched new document).
  if (path) await hostInvoke("open_document", { path }).catch(() => openPath(path));
}

// Writes the open document to `path`; answers whether it was written. `unasked` is a save nobody
// asked for (autosave): it declines while the file on disk is not the version this document knows.
export async function writeTo(path, { unasked = false } = {}) {
  // Known before the save, so that the title names a new path as soon as the document has it.
  const label = await fileLabel(path);
  // Before anything is composed or placed: a declined save leaves no trace.
  let checked = unasked ? await checkDiskBeforeSaving(path, null, { decline: true }) : null;
  if (checked && checked.declined) return false;
  let contents;
  // Taken with the text, at the same moment: from the source editor the file goes as bytes, most of
  // them kept from the last save or draft.
  const composed = composeContent();
  const blob = contentBlob();
  try {
    // Images pasted into an untitled document go beside the file first, so that its links hold.
    contents = await placeHeldImages(composed, path);
  } catch (error) {
    showFailure("save", `Could not save ${label}: ${failureReason(error)}`);
    return false;
  }
  checked ??= await checkDiskBeforeSaving(path, contents);
  if (checked.refused) {
    showFailure("save", `Could not save ${label}: ${checked.refused}`);
    return false;
  }
  writingOwnText(contents);
  try {
    await hostInvoke("write_file", { path, contents: blob && contents === composed ? blob : contents });
  } catch (error) {
    documentNotWritten(contents, checked.asideId);
    showFailure("save", `Could not save ${label}: ${failureReason(error)}`);
    return false;
  }
  dismissFailure("save");
  if (path !== currentPath) grantOwnFilesSoon(path);
  documentSavedAs(path);
  announceChange();
  documentWritten(path, contents, checked.asideId);
  keepDraftSoon();
  return true;
}

export async function doSaveAs() {
  const bridge = hostBridge();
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
  const path = dialogPath(answer);
  if (path) await writeTo(path);
}

export async function doSave() {
  if (!hostBridge()) return;
  if (currentPath) await writeTo(currentPath);
  else await doSaveAs();
}

// At start-up: the file named on the command line, unless a draft comes back in its place (the
// page was lost and reloaded, or the last run ended with unsaved changes and no file was named).
export async function loadPendingFile() {
  if (!hostBridge()) return;
  let path = null;
  try {
    path = dialogPath(await hostInvoke("take_pending_file"));
  } catch {
    // no pending file then
  }
  if (await restoreDrafts(path)) return;
  if (path) await openPath(path);
}
