// The editor page's one document: opening, saving, New, the file named at start-up, failures shown
// in the notice area, and the copy of an unsaved document that the host keeps for a page that is
// lost and reloaded. Uses the page state of editor.js and the frontmatter rules of frontmatter.js.
"use strict";

// Bodies beyond these sizes come near what the editor library can load at all.
const RISKY_BODY_LENGTH = 500000;
const RISKY_BODY_LINES = 50000;
const DRAFT_DELAY_MS = 500;
const LARGE_DRAFT_LENGTH = 200000;
const LARGE_DRAFT_DELAY_MS = 2000;

/* ---------- Body: what the editor holds and what is written ---------- */

// The body that saving writes: the Markdown editor's text as it stands; in WYSIWYG the text as
// opened for every block that was not edited.
function bodyToSave() {
  if (editor.isMarkdownMode()) return bodyEdited ? editor.getMarkdown() : bodyKeeper.source;
  return bodyEdited ? bodyKeeper.compose(editor.wwEditor.getModel()) : bodyKeeper.source;
}

// The Markdown the word count reads: the text as opened until the body is edited.
function currentMarkdown() {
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

// Replaces the editor's content from code: not an edit, and no undo leads back past it.
function loadBody(markdown) {
  editor.setMarkdown(markdown, false);
  bodyKeeper.setBaseline(markdown);
  bodyEdited = false;
  forgetUndoHistory();
}

// The mode switch shows the file's own text in the Markdown editor and is not an edit itself.
const modeSwitchHooks = {
  before() {
    switchingMode = true;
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
    switchingMode = false;
    forgetUndoHistory();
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
// the details bar's text (as read, or as typed before a page was lost).
function setDocument({ path, fm, fields, body, isDirty }) {
  // The body goes in first: when the editor cannot take it, the open document stays as it was.
  // Writing an edited document's Markdown is slow, so that copy is made only for a body large
  // enough that the editor may refuse it.
  const risky = body.length > RISKY_BODY_LENGTH || body.split("\n", RISKY_BODY_LINES + 1).length > RISKY_BODY_LINES;
  const before = { markdown: !bodyEdited ? bodyKeeper.source : risky ? bodyToSave() : null,
    baseline: bodyKeeper.source, bodyEdited, dirty };
  try {
    loadBody(body);
  } catch (error) {
    try {
      if (before.markdown !== null) editor.setMarkdown(before.markdown, false);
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
    setDocument({ path, fm, fields: fm, body, isDirty: false });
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
    await hostInvoke("write_file", { path, contents });
  } catch (error) {
    showFailure("save", `Could not save ${fileLabel(path)}: ${failureReason(error)}`);
    return false;
  }
  dismissFailure("save");
  currentPath = path;
  dirty = false;
  updateTitle();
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

// At start-up: the document of a page that was lost comes back first; else the file named on the
// command line.
async function loadPendingFile() {
  if (!bridge) return;
  if (await takeDraft()) return;
  let path;
  try {
    path = pathOf(await hostInvoke("take_pending_file"));
  } catch {
    return; // no pending file then; the page keeps its initial document
  }
  if (path) await openPath(path);
}

/* ---------- The copy the host keeps ---------- */

let draftTimer = null;

function draftRecord() {
  if (!currentPath && !dirty) return null;
  return {
    path: currentPath,
    name: fmName.value,
    description: fmDesc.value,
    block: fmBlock,
    other_lines: fmOtherLines,
    had_frontmatter: hadFrontmatter,
    line_break: lineBreak,
    body: dirty ? bodyToSave() : "",
    dirty,
  };
}

// Tells the host, shortly after a change, what it would take to give this document back.
function keepDraftSoon() {
  if (!bridge) return;
  clearTimeout(draftTimer);
  // A large document waits for a longer pause: each report carries the whole text.
  const delay = bodyKeeper.source.length > LARGE_DRAFT_LENGTH ? LARGE_DRAFT_DELAY_MS : DRAFT_DELAY_MS;
  draftTimer = setTimeout(() => {
    let draft;
    try {
      draft = draftRecord();
    } catch {
      return;
    }
    hostInvoke("keep_draft", { draft }).catch(() => {});
  }, delay);
}

// Gives back the document of a page that was lost; answers whether there was one.
async function takeDraft() {
  let answer;
  try {
    answer = await hostInvoke("take_draft");
  } catch {
    return false;
  }
  const record = answer && answer.draft;
  if (!record) return false;
  // Nothing unsaved: the file itself, as it is now.
  if (!record.dirty) return record.path ? openPath(record.path) : false;
  // Repeated losses: the text comes back in the Markdown editor, which draws no charts or diagrams.
  if (answer.times_lost >= 2) editor.changeMode("markdown", true);
  // The block as it was opened tells which values were left as they stood.
  const fm = { ...parseFrontmatter(record.block), otherLines: record.other_lines, hasBlock: record.had_frontmatter,
    lineBreak: record.line_break };
  setDocument({ path: record.path, fm, fields: record, body: record.body, isDirty: record.dirty });
  showNotice(answer.times_lost >= 2
    ? "The page stopped again and was reloaded; your unsaved text is back, shown as Markdown."
    : "The page stopped and was reloaded; your unsaved text is back.", { kind: "warn", key: "draft", timeout: 10000 });
  return true;
}
