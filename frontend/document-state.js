// The open document's state, and the only module that writes it: its path, whether it has unsaved
// changes, its text as opened (the frontmatter block and the body, block by block), whether the
// body was edited since, which editor shows it, and who owns the undo history. Other modules read
// the exported bindings (an import cannot assign them) and change the state through the functions
// here. It announces what changed to the modules above it, which never come down to ask.
import { createBodyKeeper } from "./markdown-preserve.js";

// The details bar's name and description fields: what they hold is the document's own.
export const fmName = document.getElementById("fm-name");
export const fmDesc = document.getElementById("fm-desc");

// The rich editor (Toast UI), made once at start-up.
export let editor = null;
export let currentPath = null;
export let dirty = false;

// The frontmatter as opened: the values read from it, its other lines, whether there was a block,
// the block's own text (written back as it was while the fields are unchanged), and how the file
// breaks its lines ("\n" or "\r\n"; the editors hold the body with "\n").
export let fmOriginal = { name: null, description: null };
export let fmOtherLines = [];
export let hadFrontmatter = false;
export let fmBlock = "";
export let lineBreak = "\n";

// The body as opened, block by block (markdown-preserve.js), and whether the editor may now differ.
export let bodyKeeper = null;
export let bodyEdited = false;

// Whether the Markdown source editor shows the body in place of the rich editor (large documents).
export let sourceShown = false;
// A mode switch fills the other editor from code; that is not an edit.
export let switchingMode = false;
// Set while the page puts content into an editor: that is no edit, and none of the page's own
// work (the word count reads the whole document back) runs for it.
export let loadingBody = false;

const changeListeners = [];
const editListeners = [];
const replacedListeners = [];

// `listener` runs whenever the document, its path or its text may have changed.
export function whenChanged(listener) {
  changeListeners.push(listener);
}

// `listener` runs after each edit of the body by the person, before the change listeners.
export function whenEdited(listener) {
  editListeners.push(listener);
}

// `listener` runs after code put another body in place (an open, a replacement, a move between the
// editors), after the change listeners.
export function whenBodyReplaced(listener) {
  replacedListeners.push(listener);
}

// Tells the listeners that the document, its path or its text may have changed.
export function announceChange() {
  for (const listener of changeListeners) listener();
}

// Tells the listeners that code put another body in place.
export function announceBodyReplaced() {
  announceChange();
  for (const listener of replacedListeners) listener();
}

export function attachEditor(made, initialMarkdown) {
  editor = made;
  bodyKeeper = createBodyKeeper(editor);
  bodyKeeper.setBaseline(initialMarkdown);
  forgetUndoHistory();
}

export function withoutChange(fill) {
  const was = loadingBody;
  loadingBody = true;
  try {
    return fill();
  } finally {
    loadingBody = was;
  }
}

// Each editor starts its undo history over: a Ctrl+Z must never bring back another document. The
// history plugin is taken out and put back, which starts its state afresh and leaves the others be.
export function forgetUndoHistory() {
  for (const part of [editor.wwEditor, editor.mdEditor]) {
    const { view } = part;
    const plugins = view.state.plugins;
    const others = plugins.filter((plugin) => !/^history\$/.test(plugin.key));
    view.updateState(view.state.reconfigure({ plugins: others }).reconfigure({ plugins }));
  }
}

// The person changed the body, in either editor.
export function bodyChanged() {
  dirty = true;
  bodyEdited = true;
  for (const listener of editListeners) listener();
  announceChange();
}

// The person changed the document elsewhere than through an editor's own edits (the fields, a
// replacement).
export function markDirty() {
  dirty = true;
}

// `text` is the body as opened from now on: every block not edited after this is written as it is.
export function bodyOpenedAs(text) {
  bodyKeeper.setBaseline(text);
  bodyEdited = false;
}

// The editor holds the body as opened (the source editor keeps no blocks of its own).
export function bodyNotEdited() {
  bodyEdited = false;
}

export function showingSource(show) {
  sourceShown = show;
}

export function switchingModeNow(switching) {
  switchingMode = switching;
}

// Makes this the open document: `fm` as parseFrontmatter reads it, `fields` the details bar's text.
export function adoptDocument({ path, fm, fields, isDirty }) {
  fmName.value = fields.name;
  fmDesc.value = fields.description;
  fmOriginal = fm.original;
  fmOtherLines = fm.otherLines;
  hadFrontmatter = fm.hasBlock;
  fmBlock = fm.block;
  lineBreak = fm.lineBreak;
  currentPath = path;
  dirty = isDirty;
}

// What putBack needs to undo a failed load of another body.
export function bodyStateNow() {
  return { baseline: bodyKeeper.source, bodyEdited, dirty };
}

// Puts back the state of bodyStateNow after the editor refused another body; `refill` puts the
// body back into the editor.
export function putBack(before, refill) {
  try {
    refill();
    bodyKeeper.setBaseline(before.baseline);
    forgetUndoHistory();
  } catch {
    // The editor keeps whatever it could take.
  } finally {
    ({ bodyEdited, dirty } = before);
  }
}

export function documentSavedAs(path) {
  currentPath = path;
  dirty = false;
}

// A fix changed the frontmatter to `fm` (as parseFrontmatter reads it): the fields take its values
// and its block is written as it stands, an unsaved change like any other.
export function frontmatterFixed(fm) {
  frontmatterWrittenElsewhere(fm);
  fmDesc.value = fm.description;
  dirty = true;
}

// Another program wrote the open file with this frontmatter (`fm` as parseFrontmatter reads it):
// the name field takes its name and its block becomes the block as opened, so that the next save
// writes it and keeps the unsaved changes here.
export function frontmatterWrittenElsewhere(fm) {
  fmName.value = fm.name;
  fmOriginal = fm.original;
  fmOtherLines = fm.otherLines;
  hadFrontmatter = true;
  fmBlock = fm.block;
}
