// The editor page's one document: opening, saving, New, the file named at start-up, and failures
// shown in the notice area. Uses the page state of editor.js, the frontmatter rules of
// frontmatter.js and the drafts of drafts.js.
"use strict";

// Bodies beyond these sizes come near what the editor library can load at all.
const RISKY_BODY_LENGTH = 500000;
const RISKY_BODY_LINES = 50000;

/* ---------- Body: what the editor holds and what is written ---------- */

// Set while the page puts content into an editor: that is no edit, and none of the page's own
// work (the word count reads the whole document back) runs for it.
let loadingBody = false;

function withoutChange(fill) {
  const was = loadingBody;
  loadingBody = true;
  try {
    return fill();
  } finally {
    loadingBody = was;
  }
}

// The body that saving writes: the Markdown editor's text as it stands; in WYSIWYG the text as
// opened for every block that was not edited.
function bodyToSave() {
  if (sourceActive()) return sourceText();
  if (editor.isMarkdownMode()) return bodyEdited ? editor.getMarkdown() : bodyKeeper.source;
  return bodyEdited ? bodyKeeper.compose(editor.wwEditor.getModel()) : bodyKeeper.source;
}

// The Markdown the word count reads: the text as opened until the body is edited.
function currentMarkdown() {
  if (sourceActive()) return sourceText();
  return bodyEdited ? editor.getMarkdown() : bodyKeeper.source;
}

// Each editor starts its undo history over: a Ctrl+Z must never bring back another document. The
// history plugin is taken out and put back, which starts its state afresh and leaves the others be.
function forgetUndoHistory() {
  for (const part of [editor.wwEditor, editor.mdEditor]) {
    const { view } = part;
    const plugins = view.state.plugins;
    const others = plugins.filter((plugin) => !/^history\$/.test(plugin.key));
    view.updateState(view.state.reconfigure({ plugins: others }).reconfigure({ plugins }));
  }
}

// Replaces the editor's content from code: not an edit, and no undo leads back past it. A large
// body goes into the source editor.
function loadBody(markdown) {
  if (!loadSourceBody(markdown)) {
    withoutChange(() => editor.setMarkdown(markdown, false));
    leaveSourceEditor();
    bodyKeeper.setBaseline(markdown);
    prepareComposeWhenIdle();
  }
  bodyEdited = false;
  forgetUndoHistory();
}

// The first save or draft after an open writes the whole document block by block, long enough to
// hold up a key if it came with the typing; that work is done ahead, in the page's idle time.
let composePreparation = 0;
function prepareComposeWhenIdle() {
  cancelIdleCallback(composePreparation);
  // Short slices, so that a key pressed meanwhile waits less than a frame.
  const SLICE_MS = 8;
  const step = (idle) => {
    if (sourceActive() || editor.isMarkdownMode()) return;
    const end = performance.now() + SLICE_MS;
    const deadline = { timeRemaining: () => Math.min(idle.timeRemaining(), end - performance.now()) };
    if (!bodyKeeper.prepare(editor.wwEditor.getModel(), deadline)) composePreparation = requestIdleCallback(step);
  };
  composePreparation = requestIdleCallback(step);
}

// The mode switch shows the file's own text in the Markdown editor and is not an edit itself.
const modeSwitchHooks = {
  before(mode) {
    switchingMode = true;
    keepViewBeforeSwitch(mode);
  },
  markdown(model) {
    const text = bodyEdited ? bodyKeeper.compose(model) : bodyKeeper.source;
    bodyKeeper.setBaseline(text);
    bodyEdited = false;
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
      bodyKeeper.setBaseline(editor.mdEditor.getMarkdown());
      bodyEdited = false;
    }
    if (mode === "wysiwyg") prepareComposeWhenIdle();
    switchingMode = false;
    forgetUndoHistory();
    keepViewAfterSwitch(mode);
  },
};

/* ---------- Composing ---------- */

function composeContent(body = bodyToSave()) {
  return composeFrontmatter({
    name: fmName.value,
    description: fmDesc.value,
    original: fmOriginal,
    otherLines: fmOtherLines,
    hadFrontmatter,
    body,
    block: fmBlock,
    lineBreak,
  });
}

// The name a person knows the file by, for notices: the title's label.
function fileLabel(path) {
  return "\u201C" + documentLabel(path) + "\u201D";
}

// Host errors as a person reads them.
function failureReason(error) {
  const text = errorText(error);
  if (/valid UTF-8/i.test(text)) return "it is not UTF-8 text";
  return text;
}

function showFailure(key, text) {
  showNotice(text, { kind: "err", key });
}

function dismissFailure(key) {
  for (const old of document.querySelectorAll(`#notices .notice[data-key="${key}"]`)) old.remove();
}

/* ---------- Document operations ---------- */

// Makes this the open document. `fm` is the frontmatter as parseFrontmatter reads it; `fields`
// the details bar's text (as read, or as typed before a page was lost); `draftId` the draft it
// continues (none for a fresh one); `diskHash` the file's text as read; `atTop` false keeps the
// place (the same file read again). Unsaved changes of the document it replaces are set aside.
function setDocument({ path, fm, fields, body, isDirty, draftId: continuing = null, diskHash: readHash = null,
  atTop = true }) {
  const previous = draftBeforeReplacing();
  const ownFilesBefore = showOwnFilesOf(path);
  // The body goes in first: when the editor cannot take it, the open document stays as it was.
  // Writing an edited document's Markdown is slow, so that copy is made only for a body large
  // enough that the editor may refuse it.
  const risky = body.length > RISKY_BODY_LENGTH || body.split("\n", RISKY_BODY_LINES + 1).length > RISKY_BODY_LINES;
  const before = { markdown: !bodyEdited ? bodyKeeper.source : risky ? bodyToSave() : null,
    baseline: bodyKeeper.source, bodyEdited, dirty };
  try {
    loadBody(body);
  } catch (error) {
    ownFilesPath = ownFilesBefore;
    try {
      if (before.markdown !== null && !sourceActive()) editor.setMarkdown(before.markdown, false);
      bodyKeeper.setBaseline(before.baseline);
      forgetUndoHistory();
    } catch {
      // The editor keeps whatever it could take.
    }
    ({ bodyEdited, dirty } = before);
    updateTitle();
    updateWordCount();
    throw error;
  }
  if (atTop) showDocumentTop();
  fmName.value = fields.name;
  fmDesc.value = fields.description;
  fmOriginal = fm.original;
  fmOtherLines = fm.otherLines;
  hadFrontmatter = fm.hasBlock;
  fmBlock = fm.block;
  lineBreak = fm.lineBreak;
  updateFmNote();
  currentPath = path;
  dirty = isDirty;
  updateTitle();
  updateWordCount();
  documentReplaced(previous, { id: continuing, hash: readHash });
  keepDraftSoon();
}

function doNew() {
  setDocument({ path: null, fm: parseFrontmatter(""), fields: { name: "", description: "" }, body: "", isDirty: false });
}

// Opens the file; answers whether it is now the open document. A failure is shown and changes nothing.
async function openPath(path) {
  if (!bridge || !path) return false;
  let text;
  try {
    text = await hostInvoke("read_file", { path });
    if (typeof text !== "string") throw "the host answered no text";
  } catch (error) {
    showFailure("open", `Could not open ${fileLabel(path)}: ${failureReason(error)}`);
    return false;
  }
  const fm = parseFrontmatter(text);
  const body = fm.lineBreak === "\r\n" ? fm.body.replace(/\r\n/g, "\n") : fm.body;
  try {
    await Promise.all([sourceEditorReady(body), grantOwnFiles(path)]);
  } catch (error) {
    showFailure("open", `Could not open ${fileLabel(path)}: ${errorText(error)}`);
    return false;
  }
  try {
    setDocument({ path, fm, fields: fm, body, isDirty: false, diskHash: textHash(text) });
  } catch {
    const lines = body.split("\n").length;
    showFailure("open", `Could not open ${fileLabel(path)}: it is too large for the editor ` +
      `(${lines.toLocaleString("en")} lines, ${text.length.toLocaleString("en")} characters).`);
    return false;
  }
  dismissFailure("open");
  hostInvoke("add_recent", { path }).catch(() => {});
  return true;
}

async function doOpen() {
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
  const path = pathOf(answer);
  if (path) await openPath(path);
}

async function writeTo(path) {
  let contents;
  try {
    // Images pasted into an untitled document go beside the file first, so that its links hold.
    contents = await placeHeldImages(composeContent(), path);
  } catch (error) {
    showFailure("save", `Could not save ${fileLabel(path)}: ${failureReason(error)}`);
    return false;
  }
  const asideId = await keepDiskVersionBeforeSaving(path, contents);
  try {
    await hostInvoke("write_file", { path, contents });
  } catch (error) {
    documentNotWritten(contents, asideId);
    showFailure("save", `Could not save ${fileLabel(path)}: ${failureReason(error)}`);
    return false;
  }
  dismissFailure("save");
  if (path !== currentPath) grantOwnFilesSoon(path);
  currentPath = path;
  dirty = false;
  updateTitle();
  documentWritten(path, contents, asideId);
  keepDraftSoon();
  return true;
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

// At start-up: the file named on the command line, unless a draft comes back in its place (the
// page was lost and reloaded, or the last run ended with unsaved changes and no file was named).
async function loadPendingFile() {
  if (!bridge) return;
  let path = null;
  try {
    path = pathOf(await hostInvoke("take_pending_file"));
  } catch {
    // no pending file then
  }
  if (await restoreDrafts(path)) return;
  if (path) await openPath(path);
}
