// The window's title: how the page names a document, and the title it hands to the host.
import { hostBridge, hostInvoke } from "./shared/host.js";
import { currentPath, dirty } from "./document-state.js";

const PRODUCT = "Penwick";
const UNTITLED = "Untitled";

export function baseName(path) {
  if (!path) return UNTITLED;
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// The labels the host gave, by path. The host names documents by one rule, the Open Recent
// menu's: the file's name, and a skill's file with its folder's name ("pdf-tools/SKILL.md").
const labels = new Map();

// The questions on their way, by path: a title that waits for one asks no second time.
const asked = new Map();

// How the title and notices name the document at `path`; the whole path while the host cannot say.
export function labelOf(path) {
  if (!path) return Promise.resolve(UNTITLED);
  if (labels.has(path)) return Promise.resolve(labels.get(path));
  if (!asked.has(path)) asked.set(path, askLabel(path).finally(() => asked.delete(path)));
  return asked.get(path);
}

async function askLabel(path) {
  try {
    const label = await hostInvoke("document_label", { path });
    if (typeof label === "string" && label !== "") {
      labels.set(path, label);
      return label;
    }
  } catch {
    // Named by its path, which says at least as much.
  }
  return path;
}

// The name a person knows the file by, for notices: the title's label.
export async function fileLabel(path) {
  return "\u201C" + (await labelOf(path)) + "\u201D";
}

// The window's title as last handed to the host: it is sent again only when it changes, not with
// every key.
let nativeTitle = null;

export function updateTitle() {
  const label = currentPath ? labels.get(currentPath) : UNTITLED;
  if (label === undefined) {
    // A document opens only once its label is known; another path waits for the host's answer.
    const path = currentPath;
    labelOf(path).then(() => {
      if (path === currentPath && labels.has(path)) updateTitle();
    });
    return;
  }
  const title = (dirty ? "\u25CF " : "") + label + " \u2014 " + PRODUCT;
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
