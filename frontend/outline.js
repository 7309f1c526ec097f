// The side panel's Outline: the open document's headings as a tree, the one in view marked; a
// click brings a heading to the top of whichever editor shows the text.
import { editor, sourceShown } from "./document-state.js";
import { sourceText, sourceView } from "./source-editor.js";
import { blockStarts, scrollBlockTo, topVisibleBlock } from "./view-place.js";

/* ---------- Headings of Markdown text (pure; also called directly by the end-to-end tests) ---------- */

const ATX_HEADING = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const SETEXT_UNDERLINE = /^ {0,3}(=+|-+)[ \t]*$/;
// Lines that cannot be the text of a setext heading: blank, list items, quotes, tables, indented code.
const NOT_HEADING_TEXT = /^(?:\s*$| {0,3}(?:[-+*]|\d{1,9}[.)])(?:\s|$)| {0,3}>| {4}|\t|\s*\|)/;

// The headings of the text: {level, text, line} (line 1-based), in order. Lines in code fences and
// a frontmatter block at the very top are not headings.
export function markdownHeadings(text) {
  const lines = text.split(/\r\n|\r|\n/);
  const headings = [];
  let at = 0;
  if (lines[0] === "---") {
    const end = lines.findIndex((line, index) => index > 0 && (line === "---" || line === "..."));
    if (end > 0) at = end + 1;
  }
  let fence = null;
  for (; at < lines.length; at += 1) {
    const line = lines[at];
    const fenced = FENCE.exec(line);
    if (fence) {
      if (fenced && fenced[1][0] === fence[0] && fenced[1].length >= fence.length && fenced[2].trim() === "") fence = null;
      continue;
    }
    if (fenced && !(fenced[1][0] === "`" && fenced[2].includes("`"))) {
      fence = fenced[1];
      continue;
    }
    const atx = ATX_HEADING.exec(line);
    if (atx) {
      headings.push({ level: atx[1].length, text: (atx[2] || "").trim(), line: at + 1 });
      continue;
    }
    const next = lines[at + 1];
    const underline = next === undefined ? null : SETEXT_UNDERLINE.exec(next);
    const previous = at > 0 ? lines[at - 1] : "";
    // A setext heading's text is a paragraph's first line here: one that follows a blank line.
    if (underline && !NOT_HEADING_TEXT.test(line) && /^\s*$/.test(previous)) {
      headings.push({ level: underline[1][0] === "=" ? 1 : 2, text: line.trim(), line: at + 1 });
      at += 1;
    }
  }
  return headings;
}

// Each heading's depth in the tree: below the nearest heading before it of a higher rank.
export function headingDepths(headings) {
  const open = [];
  return headings.map((heading) => {
    while (open.length && open[open.length - 1] >= heading.level) open.pop();
    open.push(heading.level);
    return open.length - 1;
  });
}

/* ---------- The editors ---------- */

// Where each editor keeps its headings: `block` is the top-level block (the rich editor, the
// Markdown editor, whose blocks are lines) or the line (the source editor) to scroll to.
function headingsShown() {
  if (sourceShown && sourceView) {
    return markdownHeadings(sourceText()).map((heading) => ({ ...heading, block: heading.line }));
  }
  if (editor.isMarkdownMode()) {
    const lines = [];
    editor.mdEditor.view.state.doc.forEach((line) => lines.push(line.textContent));
    return markdownHeadings(lines.join("\n")).map((heading) => ({ ...heading, block: heading.line - 1 }));
  }
  const headings = [];
  editor.wwEditor.view.state.doc.forEach((node, offset, index) => {
    if (node.type.name === "heading") headings.push({ level: node.attrs.level, text: node.textContent.trim(), block: index });
  });
  return headings;
}

// The block (or source line) at the top of the editor shown now.
function topBlock() {
  if (sourceShown && sourceView) {
    const frame = sourceView.scrollDOM.getBoundingClientRect();
    const block = sourceView.lineBlockAtHeight(frame.top - sourceView.documentTop + 2);
    return sourceView.state.doc.lineAt(block.from).number;
  }
  const { view } = editor.isMarkdownMode() ? editor.mdEditor : editor.wwEditor;
  if (blockStarts(view.state.doc).length === 0) return 0;
  return topVisibleBlock(view).index;
}

function scrollToBlock(block) {
  if (sourceShown && sourceView) {
    // The library measures the lines it has not drawn yet on the way, which a computed offset cannot.
    const line = sourceView.state.doc.line(Math.min(block, sourceView.state.doc.lines));
    sourceView.dispatch({ effects: CodeMirror.view.EditorView.scrollIntoView(line.from, { y: "start", yMargin: 0 }) });
    return;
  }
  scrollBlockTo((editor.isMarkdownMode() ? editor.mdEditor : editor.wwEditor).view, block, 0);
}

/* ---------- The view ---------- */

const view = document.getElementById("outline-view");
let shown = [];

// Fills the outline anew from the editor shown now.
export function refreshOutline() {
  if (!editor) return;
  shown = headingsShown();
  const depths = headingDepths(shown);
  const list = document.createElement("ul");
  list.className = "outline-list";
  shown.forEach((heading, index) => {
    const item = document.createElement("li");
    item.className = "outline-item side-row";
    item.setAttribute("role", "treeitem");
    item.dataset.index = String(index);
    item.dataset.level = String(heading.level);
    item.style.paddingLeft = `${8 + depths[index] * 14}px`;
    item.textContent = heading.text || "(untitled heading)";
    item.title = heading.text;
    list.append(item);
  });
  view.replaceChildren(list);
  if (shown.length === 0) {
    const empty = document.createElement("p");
    empty.className = "side-empty";
    empty.textContent = "No headings in this document.";
    view.append(empty);
  }
  markHeadingInView();
}

let refreshTimer = 0;
export function refreshOutlineSoon() {
  clearTimeout(refreshTimer);
  refreshTimer = setTimeout(refreshOutline, 300);
}

// The last heading at or above the top of the view is the one the person reads under.
export function markHeadingInView() {
  if (!editor || view.offsetParent === null) return;
  let top;
  try {
    top = topBlock();
  } catch {
    return;
  }
  let current = -1;
  shown.forEach((heading, index) => {
    if (heading.block <= top) current = index;
  });
  for (const item of view.querySelectorAll(".outline-item")) {
    const on = Number(item.dataset.index) === current;
    item.classList.toggle("current", on);
    if (on) item.setAttribute("aria-current", "location");
    else item.removeAttribute("aria-current");
  }
}

let markFrame = 0;
function markSoon() {
  if (markFrame) return;
  markFrame = requestAnimationFrame(() => {
    markFrame = 0;
    markHeadingInView();
  });
}

export function startOutline() {
  view.addEventListener("click", (event) => {
    const item = event.target instanceof Element ? event.target.closest(".outline-item") : null;
    if (!item) return;
    const heading = shown[Number(item.dataset.index)];
    if (!heading) return;
    scrollToBlock(heading.block);
    markHeadingInView();
  });
  // Every editor scrolls an element of its own; one listener hears them all.
  document.addEventListener("scroll", (event) => {
    if (event.target instanceof Element && event.target.closest("#side-panel")) return;
    markSoon();
  }, true);
}
