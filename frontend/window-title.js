// The window's title: how the page names a document, and the title it hands to the host.
import { hostBridge } from "./shared/host.js";
import { currentPath, dirty } from "./document-state.js";

const PRODUCT = "Penwick";

export function baseName(path) {
  if (!path) return "Untitled";
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// How the title and notices name a document: its base name; a skill's file with its folder's name,
// since every skill's file has the same name.
export function documentLabel(path) {
  const name = baseName(path);
  if (name !== "SKILL.md") return name;
  const parts = path.split(/[/\\]/).filter((part) => part !== "" && part !== ".");
  const folder = parts.length >= 2 ? parts[parts.length - 2] : "";
  return folder && folder !== ".." && !/^[A-Za-z]:$/.test(folder) ? folder + "/" + name : name;
}

function windowTitle(isDirty, path) {
  return (isDirty ? "\u25CF " : "") + documentLabel(path) + " \u2014 " + PRODUCT;
}

// The name a person knows the file by, for notices: the title's label.
export function fileLabel(path) {
  return "\u201C" + documentLabel(path) + "\u201D";
}

// The window's title as last handed to the host: it is sent again only when it changes, not with
// every key.
let nativeTitle = null;

export function updateTitle() {
  const title = windowTitle(dirty, currentPath);
  if (document.title !== title) document.title = title;
  const bridge = hostBridge();
  if (!bridge || !bridge.window || typeof bridge.window.getCurrentWindow !== "function") return;
  if (title === nativeTitle) return;
  nativeTitle = title;
  try {
    Promise.resolve(bridge.window.getCurrentWindow().setTitle(title)).catch(() => {});
  } catch {
    // The document title is set regardless of the native title.
  }
}
