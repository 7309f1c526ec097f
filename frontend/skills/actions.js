// The actions on one skill that are one host command each: fixing its declared name,
// uninstalling it, forgetting it; and showing the skills folder. The list is rebuilt only from
// the host's answers.
import { errorText, hostInvoke } from "../shared/host.js";
import { refresh, showSkills } from "./list.js";
import { setStatus } from "./status.js";

export async function fixName(skill, button) {
  setStatus("");
  button.disabled = true;
  button.textContent = "Fixing\u2026";
  try {
    await hostInvoke("fix_skill_name", { path: skill.path, name: skill.folder_name });
    refresh(`Updated SKILL.md \u2014 frontmatter name is now \u201C${skill.folder_name}\u201D.`);
  } catch (error) {
    setStatus("Could not fix name: " + errorText(error), "err");
    button.disabled = false;
    button.textContent = "Fix name";
  }
}

export async function uninstall(skill, button) {
  setStatus("");
  button.disabled = true;
  const name = skill.installed_as || skill.folder_name;
  try {
    await hostInvoke("uninstall_skill", { name });
    refresh(`Uninstalled \u201C${name}\u201D \u2014 the original files were not touched.`);
  } catch (error) {
    setStatus("Uninstall failed: " + errorText(error), "err");
    button.disabled = false;
  }
}

export async function forget(skill) {
  setStatus("");
  try {
    showSkills(await hostInvoke("forget_skill", { dir: skill.dir }));
    setStatus(`Forgot \u201C${skill.name}\u201D. Scan again to rediscover it.`, "ok");
  } catch (error) {
    setStatus("Could not forget: " + errorText(error), "err");
  }
}

export function revealSkillsFolder() {
  return hostInvoke("reveal_skills_folder").catch((error) =>
    setStatus("Could not open folder: " + errorText(error), "err"),
  );
}
