// Nothing typed is lost: the open document's draft is kept on disk while it is unsaved and comes
// back at the next start; a document that another takes the place of is set aside and offered
// back; the open file is watched, read again when it changes on disk and nothing here is unsaved,
// and a version on disk that a save would overwrite unseen is set aside first.
import { errorText, hostBridge, hostInvoke, hostListen } from "./shared/host.js";
import { keepFocus, showNotice } from "./shared/notices.js";
import {
  announceChange, bodyKeeper, currentPath, dirty, editor, fmBlock, fmDesc, fmLines, fmName,
  frontmatterWrittenElsewhere, hadFrontmatter, lineBreak, sourceShown,
} from "./document-state.js";
import { bodyToSave } from "./document-text.js";
import { dismissFailure, failureReason, showFailure } from "./failures.js";
import { editorBody, otherKeyLines, parseFrontmatter } from "./frontmatter.js";
import { grantOwnFiles } from "./own-files.js";
import { linesWithFields, showFrontmatter } from "./properties-panel.js";
import { sourceBytesWhenIdle, sourceEditorReady, sourceView } from "./source-editor.js";
import { caretNow, putCaretBack, putPlaceBack } from "./view-place.js";
import { fileLabel, labelOf } from "./window-title.js";

// A draft is on disk within this long after the last change, also while the typing goes on.
const DRAFT_DELAY_MS = 400;
const LARGE_DRAFT_LENGTH = 200000;
const LARGE_DRAFT_DELAY_MS = 800;
const DRAFT_MAX_WAIT_MS = 1500;
// More documents set aside at start than this are offered in one notice with a list.
const MOST_SET_ASIDE_NOTICES = 3;

// The open document's draft on disk and the file's text as last opened or saved (hashed).
let draftId = newDraftId();
let diskHash = null;
let watchedPath = null;
// Texts being written by this page right now: the change on disk they cause is its own.
const ownWrites = new Set();
// Documents set aside, by draft id, until they are brought back or thrown away.
const setAside = new Map();

let draftTimer = null;
let draftDueBy = 0;
let draftChanges = 0;
let draftKeptChanges = -1;
let draftStoreReported = false;
let pageClosing = false;

// The draft that keeps the open document's unsaved changes, for the host's list of tabs.
export function currentDraftId() {
  return draftId;
}

function newDraftId() {
  if (window.crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 12);
}

// A quick fingerprint of a text (53 bits and the length), to tell whether a file changed. The host
// makes the same of a file's text (file_fingerprint). It is taken a slice at a time as well.
const startHash = () => ({ h1: 0xdeadbeef, h2: 0x41c6ce57 });

function hashPart(state, text, from, to) {
  let { h1, h2 } = state;
  for (let i = from; i < to; i++) {
    const code = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ code, 2654435761);
    h2 = Math.imul(h2 ^ code, 1597334677);
  }
  state.h1 = h1;
  state.h2 = h2;
}

function endHash({ h1, h2 }, length) {
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return length + ":" + (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

export function textHash(text) {
  const state = startHash();
  hashPart(state, text, 0, text.length);
  return endHash(state, text.length);
}

// The fingerprint of the text just opened is taken in the page's idle moments, not while it opens;
// whatever needs it sooner (a save, a check, a draft) finishes it at once.
const HASH_SLICE_LENGTH = 1 << 18;
let diskHashWork = null;

function setDiskHash(hash) {
  diskHashWork = null;
  diskHash = hash;
}

function hashWhenIdle(text) {
  const work = { text, state: startHash(), at: 0 };
  setDiskHash(null);
  diskHashWork = work;
  const step = (idle) => {
    if (diskHashWork !== work) return;
    while (work.at < text.length && idle.timeRemaining() > 2) {
      const to = Math.min(text.length, work.at + HASH_SLICE_LENGTH);
      hashPart(work.state, text, work.at, to);
      work.at = to;
    }
    if (work.at < text.length) requestIdleCallback(step);
    else knownDiskHash();
  };
  requestIdleCallback(step);
}

// The fingerprint of the file's text as last opened or saved here; null when unknown.
function knownDiskHash() {
  const work = diskHashWork;
  if (work) {
    hashPart(work.state, work.text, work.at, work.text.length);
    setDiskHash(endHash(work.state, work.text.length));
  }
  return diskHash;
}

/* ---------- The record ---------- */

// The open document as a draft record; null for a new document without changes. Without
// `withBody` the body is left empty, for a caller that sends it apart.
export function draftRecord({ withBody = true } = {}) {
  if (!currentPath && !dirty) return null;
  return {
    id: draftId,
    path: currentPath,
    name: fmName.value,
    description: fmDesc.value,
    block: fmBlock,
    other_lines: otherKeyLines(fmLines),
    lines: fmLines,
    had_frontmatter: hadFrontmatter,
    line_break: lineBreak,
    body: dirty && withBody ? bodyToSave() : "",
    dirty,
    replaced: false,
    disk_hash: knownDiskHash(),
  };
}

// A file's text as a draft record, as opening it would show it.
function recordOfText(path, text) {
  const fm = parseFrontmatter(text);
  return {
    id: newDraftId(),
    path,
    name: fm.name,
    description: fm.description,
    block: fm.block,
    other_lines: fm.otherLines,
    lines: fm.lines,
    had_frontmatter: fm.hasBlock,
    line_break: fm.lineBreak,
    body: editorBody(fm),
    dirty: true,
    replaced: true,
    disk_hash: textHash(text),
  };
}

/* ---------- Keeping the draft ---------- */

function reportDraftStoreFailure(error) {
  if (draftStoreReported) return;
  draftStoreReported = true;
  showNotice(`Unsaved changes cannot be kept on disk (${failureReason(error)}). Editing goes on; ` +
    "save to keep your work.", { kind: "warn", key: "draft-store" });
}

// The body goes beside the record: the bridge carries a large one as bytes rather than inside JSON.
// `bytes`, when given, is the body already encoded.
function sendDraft(draft, bytes = null) {
  const args = draft ? { draft: { ...draft, body: "" }, body: bytes ?? draft.body } : { draft };
  return hostInvoke("keep_draft", args).catch(reportDraftStoreFailure);
}

// Each keeping of the open document's draft; one still encoding gives way to a later one.
let draftJob = 0;

export function keepDraftNow() {
  clearTimeout(draftTimer);
  draftTimer = null;
  draftDueBy = 0;
  if (!hostBridge() || pageClosing || draftKeptChanges === draftChanges) return;
  const job = ++draftJob;
  if (dirty && sourceShown && sourceView.state.doc.length > LARGE_DRAFT_LENGTH) {
    keepLargeSourceDraft(job);
    return;
  }
  let draft;
  try {
    draft = draftRecord();
  } catch {
    return;
  }
  draftKeptChanges = draftChanges;
  sendDraft(draft);
}

// A large text in the source editor goes as bytes encoded in idle slices. A change meanwhile
// leaves it to the keeping that change asked for.
async function keepLargeSourceDraft(job) {
  const changes = draftChanges;
  const wanted = () => job === draftJob && !pageClosing && draftChanges === changes && sourceShown;
  const bytes = await sourceBytesWhenIdle(wanted);
  if (!wanted()) return;
  let draft;
  try {
    draft = bytes ? draftRecord({ withBody: false }) : draftRecord();
  } catch {
    return;
  }
  draftKeptChanges = changes;
  sendDraft(draft, bytes);
}

// Keeps the draft shortly after a change: after a pause in the typing, and at the latest a short
// while after the first change that is not yet kept. A large document's draft is made only in a
// pause, when the page is idle: making it takes long enough to be felt between two keys.
export function keepDraftSoon() {
  if (!hostBridge() || pageClosing) return;
  draftChanges++;
  clearTimeout(draftTimer);
  if (bodyKeeper.source.length > LARGE_DRAFT_LENGTH) {
    draftTimer = setTimeout(() => requestIdleCallback(keepDraftNow, { timeout: LARGE_DRAFT_DELAY_MS }), LARGE_DRAFT_DELAY_MS);
    return;
  }
  const now = Date.now();
  if (!draftDueBy) draftDueBy = now + DRAFT_MAX_WAIT_MS;
  draftTimer = setTimeout(keepDraftNow, Math.max(0, Math.min(DRAFT_DELAY_MS, draftDueBy - now)));
}

// Called by the host as the window closes: the draft as it stands, kept at once by the host.
export function draftBeforeClose() {
  clearTimeout(draftTimer);
  pageClosing = true;
  try {
    const record = draftRecord();
    return record ? JSON.stringify(record) : "";
  } catch {
    return "";
  }
}

/* ---------- Documents set aside ---------- */

// The record is set aside at once; its notice, `textOf` its file's label, follows.
async function offerSetAside(record, textOf) {
  record.replaced = true;
  setAside.set(record.id, record);
  showNotice(textOf(await fileLabel(record.path)), {
    kind: "warn",
    key: "aside-" + record.id,
    actions: [
      { label: "Bring back", run: () => bringBack(record.id) },
      { label: "Throw away", run: () => throwAway(record.id) },
    ],
  });
}

// The document that another one just took the place of: kept on disk and offered back.
function setAsideReplaced(record) {
  if (!record) return;
  const aside = { ...record, replaced: true };
  sendDraft(aside);
  offerSetAside(aside, (label) => `Your unsaved changes to ${label} were set aside.`);
}

// Offers many documents set aside in an earlier session at once: one notice, a line each.
function offerManySetAside(records) {
  for (const record of records) setAside.set(record.id, { ...record, replaced: true });
  const notice = showNotice(`Unsaved changes to ${records.length.toLocaleString("en")} documents from an earlier ` +
    "session are kept.", { kind: "warn", key: "aside-list" });
  const list = document.createElement("ul");
  list.className = "aside-list";
  const settle = (item) => {
    item.remove();
    if (!list.firstChild) notice.dismiss();
  };
  for (const record of records) {
    const item = document.createElement("li");
    const label = document.createElement("span");
    label.textContent = record.path || "Untitled";
    fileLabel(record.path).then((text) => { label.textContent = text; });
    item.append(label);
    for (const [text, run] of [["Bring back", bringBack], ["Throw away", throwAway]]) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "notice-action";
      button.textContent = text;
      keepFocus(button);
      button.addEventListener("click", async () => {
        if ((await run(record.id)) !== false) settle(item);
      });
      item.append(button);
    }
    list.append(item);
  }
  notice.element.querySelector(".notice-text").append(list);
}

// A draft gathered at start comes without its body, which is read when it is brought back.
async function restoreRecord(listed) {
  const record = typeof listed.body === "string" ? listed
    : { ...listed, body: await hostInvoke("read_draft_body", { id: listed.id }) };
  await Promise.all([sourceEditorReady(record.body), grantOwnFiles(record.path), labelOf(record.path)]);
  // The block as it was opened tells which values were left as they stood. A draft kept before the
  // block's lines were kept has the fields' values only.
  const fm = { ...parseFrontmatter(record.block), hasBlock: record.had_frontmatter, lineBreak: record.line_break };
  const lines = Array.isArray(record.lines) ? record.lines
    : linesWithFields([...fm.lines], fm.lines, { name: record.name, description: record.description });
  setDocument({ path: record.path, fm, fields: record, lines, body: record.body, isDirty: record.dirty,
    draftId: record.id, diskHash: record.disk_hash ?? null });
}

// Answers false when the document could not come back.
async function bringBack(id) {
  const record = setAside.get(id);
  if (!record) return false;
  try {
    await restoreRecord({ ...record, replaced: false });
  } catch (error) {
    // The host answers why it could not read the draft; the editor only fails on size.
    const reason = typeof error === "string" ? errorText(error) : "it is too large for the editor";
    showNotice(`Could not bring back ${await fileLabel(record.path)}: ${reason}.`, { kind: "err" });
    return false;
  }
  setAside.delete(id);
  keepDraftNow();
  checkDiskVersion();
}

function throwAway(id) {
  setAside.delete(id);
  hostInvoke("drop_draft", { id }).catch(() => {});
}

/* ---------- What setDocument and writeTo report ---------- */

// Called with the document that was open before, when it had unsaved changes, once another has
// taken its place.
export function documentReplaced(previous, { id, hash, text = null }) {
  draftId = id || newDraftId();
  if (hash == null && typeof text === "string") hashWhenIdle(text);
  else setDiskHash(hash ?? null);
  draftKeptChanges = -1;
  if (previous && previous.id === draftId) previous = null; // the same document, read again
  setAsideReplaced(previous);
  watchOpenFile();
}

// The open document's draft as it stands before another takes its place.
export function draftBeforeReplacing() {
  if (!dirty) return null;
  try {
    return draftRecord();
  } catch {
    return null;
  }
}

function watchOpenFile() {
  if (!hostBridge() || watchedPath === currentPath) return;
  watchedPath = currentPath;
  hostInvoke("watch_file", { path: currentPath }).catch(() => {});
}

// Whether the file on disk is still the version the open document was read from or last wrote:
// "same", "changed", "not text" (there, but no longer text Penwick can read), or "unreadable"
// (gone or not readable). The host answers the file's fingerprint, reading it again only when its
// stamp moved; the text itself never crosses.
async function diskVersion(path) {
  try {
    const fingerprint = await hostInvoke("file_fingerprint", { path });
    return fingerprint === knownDiskHash() ? "same" : "changed";
  } catch (error) {
    return /valid UTF-8/.test(errorText(error)) ? "not text" : "unreadable";
  }
}

// The one check before a save over the open file. When the file changed on disk since it was
// opened or last saved, its version there is set aside first; with `decline` (a save nobody asked
// for, which passes no `contents`) nothing is set aside and the save declines unless the file is
// still the version this document knows. Answers { declined } or { asideId }: the draft set aside,
// or "". A file another program turned into something that is not text cannot be set aside as a
// draft, so it is not written over: the answer is { refused } with the reason.
export async function checkDiskBeforeSaving(path, contents, { decline = false } = {}) {
  const version = path === currentPath && knownDiskHash() !== null ? await diskVersion(path) : "unknown";
  if (decline) return { declined: version !== "same" || path !== currentPath || !dirty, asideId: "" };
  if (version === "not text") {
    return { refused: "another program changed it on disk into something that is not text, which was left as it is. " +
      "Save As can keep this document under another name.", asideId: "" };
  }
  if (version !== "changed") return { asideId: "" }; // gone, unreadable or never read: nothing on disk to keep
  let text;
  try {
    text = await hostInvoke("read_file", { path });
  } catch {
    return { asideId: "" };
  }
  if (typeof text !== "string" || textHash(text) === knownDiskHash() || text === contents) return { asideId: "" };
  const record = recordOfText(path, text);
  sendDraft(record);
  setAside.set(record.id, record);
  return { asideId: record.id };
}

// This page is writing this text: the change on disk it causes is its own.
export function writingOwnText(contents) {
  ownWrites.add(contents);
}

export function documentWritten(path, contents, asideId) {
  ownWrites.delete(contents);
  hashWhenIdle(contents);
  watchOpenFile();
  if (!asideId) return;
  const record = setAside.get(asideId);
  offerSetAside(record, (label) => `Saved ${label}. It had been changed on disk by another program; ` +
    "that version was set aside.");
}

// A failed save leaves the file as it was: what was set aside for it is not needed.
export function documentNotWritten(contents, asideId) {
  ownWrites.delete(contents);
  if (asideId) throwAway(asideId);
}

/* ---------- Changes on disk ---------- */

// Compares the open file with the text last opened or saved here: unchanged (by its fingerprint,
// so that a save's own change reads nothing back), read again (nothing unsaved here), or offered
// (unsaved changes here).
async function checkDiskVersion() {
  const path = currentPath;
  if (!hostBridge() || !path || knownDiskHash() === null) return;
  if (await diskVersion(path) === "same") return;
  let text;
  try {
    text = await hostInvoke("read_file", { path });
  } catch (error) {
    if (path !== currentPath) return;
    showNotice(`${await fileLabel(path)} cannot be read on disk any more (${failureReason(error)}). ` +
      "Your text here is unchanged.", { kind: "warn", key: "disk" });
    return;
  }
  if (path !== currentPath || typeof text !== "string") return;
  const hash = textHash(text);
  if (hash === knownDiskHash() || ownWrites.has(text)) return;
  if (!dirty) {
    const caret = caretNow();
    if (await showText(path, text, hash)) {
      putCaretBack(caret);
      showNotice(`${await fileLabel(path)} changed on disk and was read again.`, { key: "disk", timeout: 8000 });
    }
    return;
  }
  showNotice(`${await fileLabel(path)} changed on disk. Your unsaved changes here are kept.`, {
    kind: "warn",
    key: "disk",
    actions: [{ label: "Load the version on disk", run: () => loadDiskVersion(path) }],
  });
}

// Puts a file's text in place of the open document; the draft of unsaved changes is set aside.
async function showText(path, text, hash) {
  const fm = parseFrontmatter(text);
  const body = editorBody(fm);
  try {
    await sourceEditorReady(body);
    setDocument({ path, fm, fields: fm, body, isDirty: false, draftId: dirty ? null : draftId, diskHash: hash,
      atTop: false });
  } catch {
    showFailure("open", `Could not read ${await fileLabel(path)} again: it is too large for the editor.`);
    return false;
  }
  return true;
}

async function loadDiskVersion(path) {
  if (path !== currentPath) return;
  let text;
  try {
    text = await hostInvoke("read_file", { path });
  } catch (error) {
    showFailure("open", `Could not open ${await fileLabel(path)}: ${failureReason(error)}`);
    return;
  }
  if (typeof text === "string") await showText(path, text, textHash(text));
}

function onFileChanged(event) {
  if (event && event.payload === currentPath) checkDiskVersion();
}

// The skills window fixed the name of the skill open here. The file on disk is the one written
// then: without unsaved changes it is read again; with them, the name field takes the new name and
// the block as written becomes the block as opened, so that the next save writes the new name and
// keeps the unsaved changes (a description typed here included).
function onSkillNameFixed(event) {
  const fixed = event && event.payload;
  if (!fixed || fixed.path !== currentPath || typeof fixed.contents !== "string") return;
  const hash = textHash(fixed.contents);
  if (!dirty) {
    showText(currentPath, fixed.contents, hash);
    return;
  }
  const fm = parseFrontmatter(fixed.contents);
  if (!fm.hasBlock) return;
  frontmatterWrittenElsewhere(fm);
  setDiskHash(hash);
  dismissFailure("disk");
  showFrontmatter();
  announceChange();
  keepDraftSoon();
}

/* ---------- At start-up ---------- */

function reportDraftProblems(problems, folder) {
  // The folder itself: no draft can be kept there either.
  const unusable = problems.find((problem) => problem.file === folder);
  if (unusable) {
    draftStoreReported = true;
    showNotice(`Unsaved changes cannot be kept on disk: the folder ${folder} cannot be used (${unusable.reason}). ` +
      "Editing goes on; save to keep your work.", { kind: "warn", key: "draft-store" });
    problems = problems.filter((problem) => problem !== unusable);
  }
  const shown = problems.slice(0, 3);
  for (const problem of shown) {
    showNotice(`A draft of unsaved changes could not be brought back and was left where it is: ` +
      `${problem.file}: ${problem.reason}`, { kind: "err", key: "draft-problem-" + problem.file });
  }
  if (problems.length > shown.length) {
    showNotice(`${problems.length - shown.length} more drafts could not be brought back and were left where they are.`,
      { kind: "err", key: "draft-problem-more" });
  }
}

// Brings back a draft that the host planned into this tab (its tabs at the last quit or kill);
// answers whether it came back. One that cannot come back is offered instead.
async function restorePlanned(listed) {
  try {
    await restoreRecord({ ...listed, replaced: false });
  } catch {
    offerSetAside({ ...listed }, (label) => `Unsaved changes to ${label} from an earlier session are kept.`);
    return false;
  }
  showNotice(`Your unsaved changes to ${await fileLabel(listed.path)} were brought back.`,
    { kind: "info", key: "draft", timeout: 12000 });
  return true;
}

// Gives back what the last run left unsaved; answers whether the open document came from a draft
// or from the tab the host planned here. With a file named on the command line, that file opens and
// the drafts are offered instead. Only one page offers the documents set aside, less those that the
// host planned into tabs of their own.
export async function restoreDrafts(pendingPath) {
  let answer;
  try {
    answer = await hostInvoke("take_drafts");
  } catch {
    return false;
  }
  reportDraftProblems(answer.offer === false ? [] : Array.isArray(answer.problems) ? answer.problems : [], answer.folder);
  const current = answer.current;
  const start = answer.start;
  const listedDrafts = Array.isArray(answer.drafts) ? answer.drafts : [];
  const planned = new Set(Array.isArray(answer.planned) ? answer.planned : []);
  let drafts = answer.offer === false ? [] : listedDrafts.filter((draft) => !planned.has(draft.id));
  let restored = false;
  if (current) {
    // This page was lost and reloaded: its own document comes back first.
    drafts = drafts.filter((draft) => draft.id !== current.id);
    if (!current.dirty) {
      restored = current.path ? await openPath(current.path) : false;
    } else {
      // Repeated losses: the text comes back in the Markdown editor, which draws no charts or diagrams.
      if (answer.times_lost >= 2) editor.changeMode("markdown", true);
      await restoreRecord(current);
      showNotice(answer.times_lost >= 2
        ? "The page stopped again and was reloaded; your unsaved text is back, shown as Markdown."
        : "The page stopped and was reloaded; your unsaved text is back.", { kind: "warn", key: "draft", timeout: 10000 });
      restored = true;
    }
  } else if (start) {
    const listed = start.draft ? listedDrafts.find((draft) => draft.id === start.draft) : null;
    if (listed) restored = await restorePlanned(listed);
    else if (start.path) restored = await openPath(start.path);
    if (restored && start.place) putPlaceBack(start.place);
  } else if (!pendingPath && answer.offer !== false) {
    const latest = drafts.find((draft) => !draft.replaced);
    if (latest && await restorePlanned(latest)) {
      drafts = drafts.filter((draft) => draft !== latest);
      restored = true;
    }
  }
  if (drafts.length > MOST_SET_ASIDE_NOTICES) offerManySetAside(drafts);
  else {
    for (const draft of drafts) {
      if (setAside.has(draft.id)) continue;
      offerSetAside({ ...draft }, (label) => `Unsaved changes to ${label} from an earlier session are kept.`);
    }
  }
  if (restored) {
    keepDraftNow();
    checkDiskVersion();
  }
  return restored;
}

// How a draft becomes the open document: the editor's own open and replacement (document.js),
// handed over by the entry at start-up.
let openPath = null;
let setDocument = null;

export function startDrafts(documents) {
  ({ openPath, setDocument } = documents);
  hostListen("file-changed", onFileChanged);
  hostListen("skill-name-fixed", onSkillNameFixed);
  // A tab closed with unsaved changes: its draft is kept, and offered here.
  hostListen("draft-set-aside", (event) => {
    const record = event && event.payload;
    if (record && typeof record.id === "string" && !setAside.has(record.id)) {
      offerSetAside({ ...record }, (label) => `Your unsaved changes to ${label} were set aside.`);
    }
  });
}
