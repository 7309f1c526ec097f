// The frontmatter as YAML text above the body, one switch away in Markdown mode, in step with the
// properties panel both ways. Text that does not read as YAML is shown with its error at its line,
// is still the document's, and the panel waits until it reads.
import { editor, fmDesc, fmLines, fmName, sourceShown } from "./document-state.js";
import { yamlError } from "./frontmatter-keys.js";
import { commitFrontmatter, fitHeight, showFrontmatter } from "./properties-panel.js";

const toggleEl = document.getElementById("fm-raw-toggle");
const rawEl = document.getElementById("fm-raw");
const rawText = document.getElementById("fm-raw-text");
const rawError = document.getElementById("fm-raw-error");
const waiting = () => [fmName, fmDesc, document.getElementById("fm-add-key"), document.getElementById("fm-keys")];

let rawWanted = false;

const markdownShown = () => sourceShown || (editor !== null && editor.isMarkdownMode());

// The lines as the text area holds them.
const textOf = (lines) => lines.join("\n");

// Shows the switch in Markdown mode, and the text while the switch is on there; the text follows
// the document unless the person is typing in it.
export function updateFrontmatterSource() {
  const markdown = markdownShown();
  toggleEl.hidden = !markdown;
  toggleEl.setAttribute("aria-pressed", String(rawWanted));
  const show = markdown && rawWanted;
  rawEl.hidden = !show;
  if (!show) {
    if (!rawError.hidden) {
      showError(null);
      showFrontmatter();
    }
    return;
  }
  if (document.activeElement !== rawText && rawText.value !== textOf(fmLines)) {
    rawText.value = textOf(fmLines);
    showError(yamlError(rawText.value));
  }
  fitHeight(rawText);
}

function showError(error) {
  rawError.textContent = error ? `Line ${error.line}: ${error.message}. The fields above wait until this reads as YAML.` : "";
  rawError.hidden = !error;
  for (const el of waiting()) el.inert = !!error;
  document.getElementById("fm-bar").classList.toggle("fm-waiting", !!error);
}

function onRawInput() {
  fitHeight(rawText);
  const error = yamlError(rawText.value);
  showError(error);
  // The text is the document's even while it does not read: nothing typed is dropped on saving.
  commitFrontmatter(rawText.value === "" ? [] : rawText.value.split("\n"));
  if (!error) showFrontmatter();
}

export function startFrontmatterSource() {
  toggleEl.addEventListener("click", () => {
    rawWanted = !rawWanted;
    updateFrontmatterSource();
    if (rawWanted) rawText.focus();
  });
  rawText.addEventListener("input", onRawInput);
  // Once the person leaves the text, it follows the document again.
  rawText.addEventListener("blur", updateFrontmatterSource);
}
