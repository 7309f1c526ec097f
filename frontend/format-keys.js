// Formatting from the keyboard, alike in the rich and the Markdown editor: Ctrl+1 to Ctrl+6 make
// the blocks of the selection headings of that level and Ctrl+0 paragraphs again, Ctrl+K opens the
// link dialog, Ctrl+` marks inline code. Bold and italic (Ctrl+B, Ctrl+I) are the editor's own.
import { editor } from "./document-state.js";

// A heading's opening mark, as CommonMark reads one: up to three spaces, one to six "#", then a
// space or the end of the line.
const HEADING_MARK = /^ {0,3}#{1,6}(?=[ \t]|$)[ \t]*/;

// The Markdown editor: each line of the selection loses its heading mark and gets the new one, in
// one edit, so that one undo takes it back.
function markLines(level) {
  const [[anchor], [head]] = editor.getSelection();
  const from = Math.min(anchor, head);
  const to = Math.max(anchor, head);
  const lines = editor.getMarkdown().split("\n").slice(from - 1, to);
  const marked = lines.map((line) => {
    if (line.trim() === "") return line; // a blank line parts blocks and stays one
    const text = line.replace(HEADING_MARK, "");
    return level === 0 ? text : `${"#".repeat(level)} ${text}`;
  });
  if (marked.every((line, i) => line === lines[i])) return;
  editor.setSelection([from, 1], [to, lines[lines.length - 1].length + 1]);
  editor.replaceSelection(marked.join("\n"));
}

function setBlockLevel(level) {
  if (editor.isMarkdownMode()) markLines(level);
  else editor.exec("heading", { level });
}

function openLinkDialog() {
  const button = document.querySelector("#editor .toastui-editor-toolbar-icons.link");
  if (button) button.click();
}

// The keys above, and the editors' own, as the list under Help shows them.
export const EDITOR_KEYS = Object.freeze([
  ["Heading 1 to 6", "Ctrl+1 … Ctrl+6"],
  ["Paragraph", "Ctrl+0"],
  ["Bold", "Ctrl+B"],
  ["Italic", "Ctrl+I"],
  ["Inline code", "Ctrl+`"],
  ["Link", "Ctrl+K"],
  ["Undo", "Ctrl+Z"],
  ["Redo", "Ctrl+Shift+Z"],
]);

const DIGIT = /^Digit([0-6])$/;

function onKey(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.defaultPrevented || !editor) return;
  let act = null;
  const digit = !event.shiftKey && DIGIT.exec(event.code);
  if (digit) act = () => setBlockLevel(Number(digit[1]));
  else if (!event.shiftKey && event.key.toLowerCase() === "k") act = openLinkDialog;
  else if (!event.shiftKey && event.code === "Backquote") act = () => editor.exec("code");
  if (!act) return;
  event.preventDefault();
  event.stopPropagation();
  act();
}

// Listens on the editors' container, ahead of the editors' own key handling.
export function startFormatKeys() {
  document.getElementById("editor").addEventListener("keydown", onKey, true);
}
