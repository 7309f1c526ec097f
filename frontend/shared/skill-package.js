// Packing a skill into a .skill file: the system's save dialog for the file, then the host, which
// checks the skill in the current profile before it writes anything.
import { BRIDGE_UNAVAILABLE, dialogPath, errorText, hostBridge, hostInvoke } from "./host.js";

// The folder holding a SKILL.md, or null when the path names another file.
export function skillFolderOf(path) {
  const found = /^(.*)[\\/]SKILL\.md$/.exec(path || "");
  return found ? found[1] : null;
}

function lastStep(folder) {
  return folder.replace(/[\\/]+$/, "").split(/[\\/]/).pop();
}

// Asks where to write `<folder name>.skill` and packs the folder there; answers the host's report
// ({ path, files, bytes }), or null when the person cancels. Rejects with the reason as text.
export async function packageSkill(folder) {
  const bridge = hostBridge();
  if (!bridge || !bridge.dialog || typeof bridge.dialog.save !== "function") throw BRIDGE_UNAVAILABLE;
  let answer;
  try {
    answer = await bridge.dialog.save({
      defaultPath: `${lastStep(folder)}.skill`,
      filters: [{ name: "Claude skill package", extensions: ["skill"] }],
    });
  } catch (error) {
    throw errorText(error);
  }
  const target = dialogPath(answer);
  if (!target) return null;
  return hostInvoke("package_skill", { dir: folder, target });
}

// "Packed 3 files into …: SKILL.md, scripts/run.py, …" as a person reads it.
export function packedSummary(packed) {
  const count = packed.files.length;
  const inside = packed.files.map((file) => file.slice(file.indexOf("/") + 1));
  return `Packed ${count} file${count === 1 ? "" : "s"} into ${packed.path}: ${inside.join(", ")}`;
}
