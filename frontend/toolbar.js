// The page's own items in the editor's toolbar: the dark mode button (it turns the program's one
// theme between light and dark) and the word count.
import { errorText } from "./shared/host.js";
import { chooseTheme, shownTheme, whenThemeShown } from "./shared/theme.js";
import { sourceShown } from "./document-state.js";
import { currentMarkdown } from "./document-text.js";
import { sourceWords, sourceWordsCounted } from "./source-editor.js";
import { countWords, wordCountLabel } from "./words.js";

const MOON = "\u{1F319}";
const SUN = "\u2600\uFE0F";

export const wordCountEl = document.createElement("span");
export const darkModeButton = document.createElement("button");

// The items, in the form the editor's toolbar takes them.
export function toolbarItems() {
  darkModeButton.type = "button";
  darkModeButton.className = "custom-toolbar-btn";
  darkModeButton.textContent = MOON;
  darkModeButton.title = "Toggle dark mode";
  darkModeButton.setAttribute("aria-label", "Toggle dark mode");
  // Every window turns when the host announces the choice; a failure to keep it is only logged.
  darkModeButton.addEventListener("click", () => {
    chooseTheme(shownTheme() === "dark" ? "light" : "dark").catch((error) => console.error(errorText(error)));
  });
  wordCountEl.className = "wordcount-toolbar-item";
  return [
    { name: "darkMode", tooltip: "Toggle dark mode", el: darkModeButton },
    { name: "wordCount", tooltip: "Word count", el: wordCountEl },
  ];
}

// The editor in the theme the page wears (shared/theme.js turns the page's own parts).
function showDarkMode(theme) {
  const dark = theme === "dark";
  const root = document.querySelector("#editor .toastui-editor-defaultUI");
  if (root) root.classList.toggle("toastui-editor-dark", dark);
  darkModeButton.textContent = dark ? SUN : MOON;
}

// Once the editor is built: it follows the theme from now on.
export function followTheme() {
  whenThemeShown(showDarkMode);
}

// Composing the body from the rich editor to count its words takes about 0.03 to 0.07 ms a KiB of
// text (2 ms at 64 KiB, 17 ms at 256 KiB, measured in the page on a loaded machine; writing the
// whole Markdown afresh took 20 times that), so above a few thousand characters the count waits
// until the typing pauses instead of coming with every key.
const DEFERRED_COUNT_LENGTH = 4000;
let countedLength = 0;
let countTimer = null;

export function updateWordCount() {
  clearTimeout(countTimer);
  countTimer = null;
  if (sourceShown) {
    countedLength = 0;
    showWordCount(sourceWordsCounted ? wordCountLabel(sourceWords) : "");
    return;
  }
  const markdown = currentMarkdown();
  countedLength = markdown.length;
  showWordCount(wordCountLabel(countWords(markdown)));
}

// Most keys leave the count as it was; the bar is laid out again only when it changes.
function showWordCount(label) {
  if (wordCountEl.textContent !== label) wordCountEl.textContent = label;
}

export function updateWordCountSoon() {
  if (countedLength < DEFERRED_COUNT_LENGTH) {
    updateWordCount();
    return;
  }
  clearTimeout(countTimer);
  countTimer = setTimeout(updateWordCount, 600);
}
