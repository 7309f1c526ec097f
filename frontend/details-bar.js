// The skill details bar above the editor: the name and description fields, the note on the other
// keys kept, and whether the bar is shown (a setting).
import { hostBridge } from "./shared/host.js";
import { fmDesc, fmName, fmOtherLines } from "./document-state.js";
import { fmNoteText } from "./frontmatter.js";
import { showSkillProblems, skillShown } from "./skill-problems.js";

export const fmBar = document.getElementById("fm-bar");
// The bar's fields, kept with the document's state that they hold.
export { fmDesc, fmName };
const fmNote = document.getElementById("fm-note");

export function updateFmNote() {
  fmNote.textContent = fmNoteText(fmOtherLines);
}

export function applyFmVisibility(show) {
  fmBar.hidden = !show;
  showSkillProblems(skillShown);
}

export function applyInitialFmVisibility() {
  const bridge = hostBridge();
  if (!bridge) return;
  bridge.core.invoke("get_settings")
    .then((settings) => applyFmVisibility(!(settings && settings.show_frontmatter === false)))
    .catch(() => {});
}
