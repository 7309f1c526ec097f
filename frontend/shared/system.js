// Texts that name what differs between systems: the keys of a menu accelerator, the file manager.

// "mac", "windows" or "linux", from what the web engine says about the machine; any other
// desktop counts as "linux".
export function runningSystem() {
  const text = `${navigator.platform || ""} ${navigator.userAgent || ""}`.toLowerCase();
  if (text.includes("mac")) return "mac";
  if (text.includes("win")) return "windows";
  return "linux";
}

const MAC_KEY_SIGNS = { CmdOrCtrl: "\u2318", Cmd: "\u2318", Shift: "\u21E7", Alt: "\u2325", Ctrl: "\u2303" };

// A menu accelerator ("CmdOrCtrl+Shift+K") as the menu bar shows it: "⌘⇧K" on a Mac,
// "Ctrl+Shift+K" elsewhere.
export function acceleratorText(accelerator, system = runningSystem()) {
  const keys = accelerator.split("+");
  if (system === "mac") return keys.map((key) => MAC_KEY_SIGNS[key] || key).join("");
  return keys.map((key) => (key === "CmdOrCtrl" ? "Ctrl" : key)).join("+");
}

// The system's file manager, named as a person knows it.
export function fileManagerName(system = runningSystem()) {
  if (system === "mac") return "Finder";
  if (system === "windows") return "File Explorer";
  return "the file manager";
}
