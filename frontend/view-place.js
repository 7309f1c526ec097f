// Where the document is shown: each document opens at its top with the caret at its start, and a
// switch between the rich and the Markdown editor keeps the same text at the same height in view.
import { editor, sourceShown, withoutChange } from "./document-state.js";
import { sourceView } from "./source-editor.js";

/* ---------- Opening at the top ---------- */

// Each editor view scrolls its own element.
function scrollToTop(view) {
  const Selection = view.state.selection.constructor;
  view.dispatch(view.state.tr.setSelection(Selection.atStart(view.state.doc)));
  view.dom.scrollTop = 0;
}

export function showDocumentTop() {
  if (sourceShown) {
    sourceView.dispatch({ selection: { anchor: 0 } });
    sourceView.scrollDOM.scrollTop = 0;
    return;
  }
  withoutChange(() => {
    scrollToTop(editor.wwEditor.view);
    scrollToTop(editor.mdEditor.view);
  });
  const preview = document.querySelector("#editor .toastui-editor-md-preview");
  if (preview) preview.scrollTop = 0;
}

/* ---------- The caret and the place, kept for later ---------- */

// The caret as the editor reports it, to be put back after the file is read again.
export function caretNow() {
  try {
    return { mode: editor.mode, selection: editor.getSelection() };
  } catch {
    return null;
  }
}

export function putCaretBack(caret) {
  if (!caret || caret.mode !== editor.mode) return;
  try {
    const [start, end] = caret.selection;
    if (Array.isArray(start)) {
      const lines = editor.getMarkdown().split("\n");
      const clamp = ([line, ch]) => {
        const row = Math.min(Math.max(line, 1), lines.length);
        return [row, Math.min(Math.max(ch, 1), lines[row - 1].length + 1)];
      };
      editor.setSelection(clamp(start), clamp(end));
    } else {
      const size = editor.wwEditor.view.state.doc.content.size;
      const clamp = (at) => Math.min(Math.max(at, 1), Math.max(size - 1, 1));
      editor.setSelection(clamp(start), clamp(end));
    }
  } catch {
    // The caret stays where the editor put it.
  }
}

// The element that scrolls the document as it is shown now.
function scroller() {
  if (sourceShown) return sourceView.scrollDOM;
  return (editor.isMarkdownMode() ? editor.mdEditor.view : editor.wwEditor.view).dom;
}

// Where the document is shown, for the host to keep with the tab: the editor, the caret and how far
// it is scrolled.
export function placeNow() {
  try {
    return { ...(sourceShown ? {} : caretNow()), top: scroller().scrollTop };
  } catch {
    return {};
  }
}

// Shows the document as placeNow found it; what no longer fits the document is left as it opened.
export function putPlaceBack(place) {
  if (!place || typeof place !== "object") return;
  try {
    if (!sourceShown && (place.mode === "markdown" || place.mode === "wysiwyg") && place.mode !== editor.mode) {
      editor.changeMode(place.mode, true);
    }
    if (!sourceShown) putCaretBack(place);
    if (Number.isFinite(place.top)) {
      const element = scroller();
      requestAnimationFrame(() => { element.scrollTop = place.top; });
    }
  } catch {
    // The document stays shown at its top.
  }
}

/* ---------- Keeping the view across a mode switch ---------- */

// The start of each top-level block of a view's document.
export function blockStarts(doc) {
  const starts = [];
  doc.forEach((node, offset) => starts.push(offset));
  return starts;
}

// Scrolling goes by whole pixels: a block that shows less than this is not in view.
const VISIBLE_PIXELS = 2;

// The first top-level block whose box reaches below the top of the view, and how far its top lies
// below the view's top (negative when it begins above).
export function topVisibleBlock(view) {
  const starts = blockStarts(view.state.doc);
  const top = view.dom.getBoundingClientRect().top;
  const box = (index) => {
    const dom = view.nodeDOM(starts[index]);
    return dom instanceof Element ? dom.getBoundingClientRect() : null;
  };
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    const rect = box(middle);
    if (rect && rect.bottom <= top + VISIBLE_PIXELS) low = middle + 1;
    else high = middle;
  }
  const rect = box(low);
  return { index: low, offset: rect ? rect.top - top : 0 };
}

// Scrolls the view so that its block `index` begins `offset` pixels below the view's top.
export function scrollBlockTo(view, index, offset) {
  const starts = blockStarts(view.state.doc);
  const dom = view.nodeDOM(starts[Math.max(0, Math.min(index, starts.length - 1))]);
  if (!(dom instanceof Element)) return;
  view.dom.scrollTop += dom.getBoundingClientRect().top - view.dom.getBoundingClientRect().top - offset;
}

// The webview brings a focused editor's caret into view after the switch: a caret that the kept
// view does not show goes to the first block that begins in it, where the person is looking.
function keepCaretInView(view) {
  const frame = view.dom.getBoundingClientRect();
  const caret = view.coordsAtPos(view.state.selection.head);
  if (caret.top >= frame.top && caret.bottom <= frame.bottom) return;
  const top = topVisibleBlock(view);
  const starts = blockStarts(view.state.doc);
  const index = Math.min(top.offset < -VISIBLE_PIXELS ? top.index + 1 : top.index, starts.length - 1);
  const Selection = view.state.selection.constructor;
  const at = Math.min(starts[index] + 1, view.state.doc.content.size);
  view.dispatch(view.state.tr.setSelection(Selection.near(view.state.doc.resolve(at))));
}

const STOP_RECORDING = {};

// Follows a conversion of the Markdown tree `root` into the rich editor's model: the converter
// reports where it puts the node that it is asked for, so it is asked for each top-level block in
// turn. Gives, for each block, the position just inside or just after its rich-editor node;
// `enough(count)` may end the conversion early.
function recordBlockPlaces(root, enough = () => false) {
  const convertors = editor.convertor.toWwConvertors;
  const shown = (node) => {
    while (node && !convertors[node.type]) node = node.next;
    return node;
  };
  const places = [];
  let next = shown(root.firstChild);
  return {
    places,
    info: {
      get node() {
        return next;
      },
      setMappedPos(pos) {
        places.push({ block: next, pos });
        next = shown(next.next);
        if (enough(places.length)) throw STOP_RECORDING;
      },
    },
  };
}

// How many top-level nodes of the rich editor each top-level block of the reader's tree becomes, as
// its converter makes them: none for a block it does not show, two for a paragraph right after a
// paragraph (an empty one goes between), one for any other.
export function richNodeCounts(root) {
  const convertors = editor.convertor.toWwConvertors;
  const counts = [];
  for (let node = root.firstChild; node; node = node.next) {
    if (!convertors[node.type]) counts.push({ block: node, count: 0 });
    else counts.push({ block: node, count: node.type === "paragraph" && node.prev && node.prev.type === "paragraph" ? 2 : 1 });
  }
  return counts;
}

// The first line (1-based) of the block of the reader's tree that the rich editor's top-level node
// `index` came from, or of the last block before it. Counted where the counts add up to the rich
// editor's nodes; otherwise the converter is followed up to that node.
function markdownLineOfRichNode(root, index, starts) {
  const counts = richNodeCounts(root);
  if (counts.reduce((sum, { count }) => sum + count, 0) === starts.length) {
    let line = 1;
    let at = 0;
    for (const { block, count } of counts) {
      if (count > 0 && at > index) break;
      if (count > 0) line = block.sourcepos[0][0];
      at += count;
    }
    return line;
  }
  const recorder = recordBlockPlaces(root, () => blockIndexOf(starts, recorder.places.at(-1).pos) >= index);
  convertingWith(recorder.info, () => editor.convertor.toWysiwygModel(root));
  let line = 1;
  for (const { block, pos } of recorder.places) {
    if (blockIndexOf(starts, pos) > index) break;
    line = block.sourcepos[0][0];
  }
  return line;
}

// Runs `convert` with the converter reporting to `info`.
function convertingWith(info, convert) {
  const { convertor } = editor;
  const mapped = convertor.mappedPosWhenConverting;
  convertor.getInfoForPosSync = () => info;
  try {
    return convert();
  } catch (error) {
    if (error !== STOP_RECORDING) throw error;
    return null;
  } finally {
    delete convertor.getInfoForPosSync;
    convertor.mappedPosWhenConverting = mapped;
  }
}

// The rich editor's top-level block that a recorded place lies in.
function blockIndexOf(starts, pos) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= pos - 1) low = middle;
    else high = middle - 1;
  }
  return low;
}

// The block of the reader's tree that holds the line (1-based), or the first after it; only blocks
// that the rich editor shows count (a link reference definition is not one).
function markdownBlockAt(root, line) {
  const convertors = editor.convertor.toWwConvertors;
  let last = null;
  for (let node = root.firstChild; node; node = node.next) {
    if (!convertors[node.type]) continue;
    if (node.sourcepos[1][0] >= line) return node;
    last = node;
  }
  return last;
}

let pendingView = null;
// Benchmarks switch the keeping off, to measure a switch without it.
let keepingView = true;

export function keepViewOnSwitch(keep) {
  keepingView = keep;
}

// Before a switch: what is at the top of the editor that is shown now.
export function keepViewBeforeSwitch(mode) {
  pendingView = null;
  if (sourceShown || !keepingView) return;
  try {
    if (mode === "wysiwyg") {
      const { view } = editor.mdEditor;
      const top = topVisibleBlock(view);
      const root = editor.toastMark.getRootNode();
      const [[caretLine]] = editor.mdEditor.getSelection();
      const recorder = recordBlockPlaces(root);
      // The switch's own conversion says where every block goes; the caret is placed from that
      // (keepViewAfterSwitch), not from a place left over from an earlier conversion.
      editor.convertor.getInfoForPosSync = () => recorder.info;
      editor.convertor.mappedPosWhenConverting = null;
      pendingView = { mode, recorder, topBlock: markdownBlockAt(root, top.index + 1), offset: top.offset,
        caretBlock: markdownBlockAt(root, caretLine) };
    } else {
      const { view } = editor.wwEditor;
      pendingView = { mode, top: topVisibleBlock(view), starts: blockStarts(view.state.doc) };
    }
  } catch {
    pendingView = null;
  }
}

// After a switch: the same text at the same height, in the editor shown now.
export function keepViewAfterSwitch(mode) {
  delete editor.convertor.getInfoForPosSync;
  const kept = pendingView;
  pendingView = null;
  if (!kept || kept.mode !== mode) return;
  try {
    if (mode === "wysiwyg") {
      const { view } = editor.wwEditor;
      const starts = blockStarts(view.state.doc);
      const indexOf = (block) => {
        const place = kept.recorder.places.find((recorded) => recorded.block === block);
        return place ? blockIndexOf(starts, place.pos) : null;
      };
      const caret = indexOf(kept.caretBlock);
      if (caret !== null) {
        const Selection = view.state.selection.constructor;
        const at = Math.min(starts[caret] + 1, view.state.doc.content.size);
        view.dispatch(view.state.tr.setSelection(Selection.near(view.state.doc.resolve(at))));
      }
      const top = indexOf(kept.topBlock);
      if (top !== null) scrollBlockTo(view, top, kept.offset);
      keepCaretInView(view);
    } else {
      const line = markdownLineOfRichNode(editor.toastMark.getRootNode(), kept.top.index, kept.starts);
      scrollBlockTo(editor.mdEditor.view, line - 1, kept.top.offset);
      keepCaretInView(editor.mdEditor.view);
    }
  } catch {
    // The view stays where the switch put it.
  }
}
