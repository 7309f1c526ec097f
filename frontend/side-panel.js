// The side panel at the left of the editor: shown or hidden from the View menu, with two views,
// the document's Folder and its Outline; the host remembers both choices.
import { errorText, hostBridge, hostInvoke, hostListen } from "./shared/host.js";
import { folderDocumentChanged, refreshFolder, startFolderTree, stopFolder } from "./folder-tree.js";
import { markHeadingInView, refreshOutline, refreshOutlineSoon, startOutline } from "./outline.js";

const panel = document.getElementById("side-panel");
const tabs = {
  folder: document.getElementById("side-tab-folder"),
  outline: document.getElementById("side-tab-outline"),
};
const views = {
  folder: document.getElementById("folder-view"),
  outline: document.getElementById("outline-view"),
};

export let panelShown = false;
export let panelView = "folder";

function remember(command, args) {
  if (!hostBridge()) return;
  hostInvoke(command, args).catch((error) => console.error(errorText(error)));
}

// Brings the view shown up to date; a hidden view is left alone, and the folder unwatched.
function refreshShown() {
  if (panelShown && panelView === "folder") refreshFolder();
  else stopFolder();
  if (panelShown && panelView === "outline") refreshOutline();
}

export function showPanel(shown) {
  panelShown = shown;
  panel.hidden = !shown;
  refreshShown();
}

export function showView(name) {
  if (!(name in views)) return;
  panelView = name;
  for (const [key, tab] of Object.entries(tabs)) {
    tab.classList.toggle("active", key === name);
    tab.setAttribute("aria-selected", String(key === name));
    views[key].hidden = key !== name;
  }
  refreshShown();
}

// The open document, its path or its text may have changed.
export function panelDocumentChanged() {
  if (!panelShown) return;
  if (panelView === "folder") folderDocumentChanged();
  else refreshOutlineSoon();
}

// The body was edited, replaced or shown in another editor.
export function panelTextChanged(now = false) {
  if (!panelShown || panelView !== "outline") return;
  if (now) refreshOutline();
  else refreshOutlineSoon();
}

function startResizing(grip) {
  grip.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    grip.setPointerCapture(event.pointerId);
    const move = (moved) => {
      const width = Math.max(140, Math.min(moved.clientX, window.innerWidth * 0.6));
      document.documentElement.style.setProperty("--side-panel-width", `${Math.round(width)}px`);
    };
    const stop = () => {
      grip.removeEventListener("pointermove", move);
      grip.removeEventListener("pointerup", stop);
      markHeadingInView();
    };
    grip.addEventListener("pointermove", move);
    grip.addEventListener("pointerup", stop);
  });
}

export async function startSidePanel() {
  startFolderTree();
  startOutline();
  startResizing(document.getElementById("side-panel-grip"));
  for (const [name, tab] of Object.entries(tabs)) {
    tab.addEventListener("click", () => {
      showView(name);
      remember("set_side_panel_view", { view: name });
    });
  }
  document.getElementById("side-panel-close").addEventListener("click", () => {
    showPanel(false);
    remember("set_side_panel", { shown: false });
  });
  hostListen("set_side_panel", (event) => showPanel(!!(event && event.payload)));
  hostListen("side-panel-view", (event) => showView(event && event.payload));
  if (!hostBridge()) return;
  try {
    const kept = await hostInvoke("get_side_panel");
    showView(kept.view);
    showPanel(!!kept.shown);
  } catch (error) {
    console.error(errorText(error));
  }
}
