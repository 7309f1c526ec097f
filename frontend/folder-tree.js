// The side panel's Folder: the skill folder around the open document (or its own folder) as a
// tree, kept as the disk changes; a Markdown file opens in its tab, other files with the system's program.
import { errorText, hostBridge, hostInvoke, hostListen } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";
import { currentPath } from "./document-state.js";
import { openAnswered } from "./own-files.js";

const view = document.getElementById("folder-view");

// The tree last answered, and for which document; folders opened or closed by the person, by path.
let tree = null;
let treeOf = undefined;
let watching = false;
const openFolders = new Map();
// The document the tree was last drawn for: its file is scrolled into view once.
let drawnFor = undefined;

// Whether a folder shows its entries: as the person left it, else the top level and the folders
// on the way to the open document do.
function isOpen(entry, depth) {
  if (openFolders.has(entry.path)) return openFolders.get(entry.path);
  return depth === 0 || (currentPath !== null && currentPath.startsWith(entry.path) &&
    /[\\/]/.test(currentPath.charAt(entry.path.length)));
}

function moreRow(count, depth) {
  const row = document.createElement("li");
  row.className = "side-row tree-more";
  row.style.paddingLeft = `${8 + depth * 14}px`;
  row.textContent = `${count} more`;
  return row;
}

// The rows of one folder's entries; a closed folder's entries are made when it opens.
function entryRows(entries, more, depth) {
  const list = document.createElement("ul");
  list.setAttribute("role", "group");
  for (const entry of entries) {
    const item = document.createElement("li");
    item.setAttribute("role", "treeitem");
    const row = document.createElement("div");
    row.className = entry.folder ? "side-row tree-row tree-folder" : "side-row tree-row tree-file";
    row.style.paddingLeft = `${8 + depth * 14}px`;
    row.dataset.path = entry.path;
    row.textContent = entry.name;
    row.title = entry.path;
    item.append(row);
    if (entry.folder) {
      const open = isOpen(entry, depth);
      item.setAttribute("aria-expanded", String(open));
      if (open) item.append(entryRows(entry.children, entry.more || 0, depth + 1));
    } else if (entry.path === currentPath) {
      row.classList.add("current");
      item.setAttribute("aria-current", "page");
    }
    list.append(item);
  }
  if (more > 0) list.append(moreRow(more, depth));
  return list;
}

function findEntry(entries, path) {
  for (const entry of entries) {
    if (entry.path === path) return entry;
    if (entry.folder && path.startsWith(entry.path)) {
      const found = findEntry(entry.children, path);
      if (found) return found;
    }
  }
  return null;
}

function message(text) {
  const note = document.createElement("p");
  note.className = "side-empty";
  note.textContent = text;
  view.replaceChildren(note);
}

// Draws the tree, keeping where the person had scrolled it.
function drawTree() {
  if (!tree) return;
  const scrolled = view.scrollTop;
  const head = document.createElement("div");
  head.className = "tree-root";
  head.textContent = tree.name || tree.root;
  head.title = tree.root;
  if (tree.skill) {
    const mark = document.createElement("span");
    mark.className = "tree-skill";
    mark.textContent = "skill";
    head.append(mark);
  }
  const rows = entryRows(tree.entries, tree.more || 0, 0);
  rows.setAttribute("role", "tree");
  rows.classList.add("tree-list");
  view.replaceChildren(head, rows);
  view.scrollTop = scrolled;
  const current = view.querySelector(".tree-file.current");
  if (current && treeOf !== drawnFor) current.scrollIntoView({ block: "nearest" });
  drawnFor = treeOf;
}

let asking = 0;
// Asks the host for the tree of the open document's folder, which then watches its folders.
export async function refreshFolder() {
  if (!hostBridge()) return;
  const path = currentPath;
  const ask = ++asking;
  treeOf = path;
  let answer;
  try {
    answer = await hostInvoke("panel_tree", { path });
  } catch (error) {
    if (ask !== asking) return;
    tree = null;
    watching = false;
    message(`The folder could not be shown: ${errorText(error)}`);
    return;
  }
  if (ask !== asking) return;
  watching = path !== null;
  tree = answer;
  if (!tree) message("Save the document to see the files of its folder.");
  else drawTree();
}

// The folder follows the open document: another document, or this one saved elsewhere; its text
// changing changes nothing here.
export function folderDocumentChanged() {
  if (currentPath !== treeOf) refreshFolder();
}

// The host stops watching while the folder is not shown.
export function stopFolder() {
  if (treeOf === undefined || !hostBridge()) return;
  watching = false;
  treeOf = undefined;
  asking += 1;
  hostInvoke("panel_tree", { path: null }).catch(() => {});
}

// Opens a file the tree shows: the one place the panel opens a path.
async function openShownFile(path) {
  let answer;
  try {
    answer = await hostInvoke("open_panel_file", { path, document: currentPath });
  } catch (error) {
    showNotice(`The file was not opened: ${errorText(error)}`, { kind: "err", key: "panel" });
    return;
  }
  await openAnswered(answer);
}

export function startFolderTree() {
  view.addEventListener("click", (event) => {
    const row = event.target instanceof Element ? event.target.closest(".tree-row") : null;
    if (!row || !tree) return;
    const entry = findEntry(tree.entries, row.dataset.path);
    if (!entry) return;
    if (entry.folder) {
      const item = row.parentElement;
      openFolders.set(entry.path, item.getAttribute("aria-expanded") !== "true");
      drawTree();
    } else {
      openShownFile(entry.path);
    }
  });
  let changedTimer = 0;
  hostListen("folder-changed", () => {
    clearTimeout(changedTimer);
    changedTimer = setTimeout(() => {
      if (watching) refreshFolder();
    }, 50);
  });
}
