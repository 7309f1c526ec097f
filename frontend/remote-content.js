// Asking before a document reaches other hosts: the bar above the editor that offers to load the
// open document's remote pictures and diagrams, and the host's answer for each document (allowed
// for its folder, always, or never) that decides whether they load.
import { errorText, hostBridge, hostInvoke } from "./shared/host.js";
import { currentPath, whenChanged } from "./document-state.js";
import {
  grantRemoteContent, heldRemoteCount, loadHeldRemoteContent, remoteContentPath, remoteDocumentRenamed,
  shownRemoteDocument, useDiagramServer, whenRemoteBlocked,
} from "./remote-images.js";

export const BAR_TEXT = "This document has remote images and diagrams.";

let bar = null;
let choice = null; // the host's choice for the open document once it answered: "ask", "always" or "never"
let askedFor; // the document last asked about (undefined: none yet)
let allowedHere = false; // the person allowed the open document's remote content in this page

function makeBar() {
  bar = document.createElement("div");
  bar.id = "remote-bar";
  bar.setAttribute("role", "status");
  bar.hidden = true;
  const text = document.createElement("span");
  text.className = "remote-bar-text";
  text.textContent = BAR_TEXT;
  const load = document.createElement("button");
  load.type = "button";
  load.id = "remote-load";
  load.className = "btn outlined small";
  load.textContent = "Load them";
  load.addEventListener("click", loadRemoteContent);
  const note = document.createElement("span");
  note.className = "remote-bar-note";
  bar.append(text, load, note);
  const editorEl = document.getElementById("editor");
  editorEl.parentElement.insertBefore(bar, editorEl);
}

function showBar() {
  bar.hidden = !(choice === "ask" && heldRemoteCount() > 0 && !remoteContentPath());
}

function setNote(text) {
  bar.querySelector(".remote-bar-note").textContent = text;
}

// What was held back in the editor, its preview and the source view loads through the grant.
function loadHeldHere() {
  for (const id of ["editor", "source-editor"]) {
    const root = document.getElementById(id);
    if (root) loadHeldRemoteContent(root);
  }
}

function adopt(path, answer) {
  if (!answer || typeof answer !== "object") return;
  useDiagramServer(answer.diagram_server);
  if (answer.allowed) grantRemoteContent(path, answer.address);
  if (path !== currentPath) return;
  choice = answer.choice;
  if (answer.allowed) loadHeldHere();
  showBar();
}

// Asks the host whether the open document may load remote content. A document that the person
// allowed here and then saved under a new path keeps its pictures: its new folder is remembered.
async function askAbout(path) {
  askedFor = path;
  choice = null;
  showBar();
  setNote("");
  if (!hostBridge()) return;
  try {
    const command = allowedHere && path !== null ? "allow_remote_content" : "remote_content_for";
    adopt(path, await hostInvoke(command, { document: path }));
  } catch (error) {
    setNote(errorText(error));
  }
}

// "Load them": the document's folder is remembered, and what was held back loads.
export async function loadRemoteContent() {
  const path = currentPath;
  setNote("");
  try {
    const answer = await hostInvoke("allow_remote_content", { document: path });
    if (path === currentPath) allowedHere = true;
    adopt(path, answer);
  } catch (error) {
    setNote("Not loaded: " + errorText(error));
  }
}

function onChange() {
  if (currentPath === askedFor) return;
  if (shownRemoteDocument() !== (currentPath ?? "")) remoteDocumentRenamed(currentPath);
  else allowedHere = false;
  askAbout(currentPath);
}

// The bar shows once the host said to ask and something was held back.
export function startRemoteContent() {
  makeBar();
  whenRemoteBlocked(() => {
    if (bar.hidden && choice === "ask") showBar();
  });
  whenChanged(onChange);
  onChange();
}
