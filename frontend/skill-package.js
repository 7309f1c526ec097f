// Package Skill… from the Claude menu: packs the open document's skill, once it is a saved SKILL.md.
import { dirty, currentPath } from "./document-state.js";
import { showNotice } from "./shared/notices.js";
import { errorText } from "./shared/host.js";
import { packageSkill, packedSummary, skillFolderOf } from "./shared/skill-package.js";

export async function doPackageSkill() {
  const folder = skillFolderOf(currentPath);
  if (!folder) {
    showNotice("Package Skill\u2026 packs a skill: open its SKILL.md first, or use Package\u2026 on its card in the skills window.",
      { kind: "warn", key: "package" });
    return;
  }
  if (dirty) {
    showNotice("Save SKILL.md first: the package is made from the files on disk.", { kind: "warn", key: "package" });
    return;
  }
  try {
    const packed = await packageSkill(folder);
    if (packed) showNotice(packedSummary(packed), { kind: "ok", key: "package" });
  } catch (error) {
    showNotice("Could not package the skill: " + errorText(error), { kind: "err", key: "package" });
  }
}
