// The skill details bar above the editor: the name and description fields (the other keys are the
// properties panel's), and whether the bar is shown (a setting).
import { hostBridge } from "./shared/host.js";
import { fmDesc, fmName } from "./document-state.js";
import { showSkillProblems, skillShown } from "./skill-problems.js";

export const fmBar = document.getElementById("fm-bar");
// The bar's fields, kept with the document's state that they hold.
export { fmDesc, fmName };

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
