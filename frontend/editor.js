// The editor page's entry module: builds the editor, wires the page's modules to the page's
// events and the host's, and puts up window.penwick, the one object through which the host, the
// library patches, the benchmarks and the tests reach the page.
import * as host from "./shared/host.js";
import { hostListen } from "./shared/host.js";
import * as notices from "./shared/notices.js";
import * as detailsBar from "./details-bar.js";
import { applyFmVisibility, applyInitialFmVisibility } from "./details-bar.js";
import * as document_ from "./document.js";
import * as state from "./document-state.js";
import {
  announceBodyReplaced, announceChange, attachEditor, bodyChanged, loadingBody, switchingMode, whenBodyReplaced,
  whenChanged, whenEdited,
} from "./document-state.js";
import * as documentText from "./document-text.js";
import {
  doNew, doOpen, doSave, doSaveAs, loadPendingFile, modeSwitchHooks, openPath, setDocument,
  startNewDocumentInChosenMode, takeFixedFrontmatter, writeTo,
} from "./document.js";
import * as drafts from "./drafts.js";
import { currentDraftId, draftBeforeClose, keepDraftSoon, startDrafts } from "./drafts.js";
import * as autosave from "./autosave.js";
import { startAutosave } from "./autosave.js";
import * as editorPreferences from "./editor-preferences.js";
import { startEditorPreferences } from "./editor-preferences.js";
import * as editorView from "./editor-view.js";
import { followEditorView } from "./editor-view.js";
import * as failures from "./failures.js";
import * as printing from "./export.js";
import { doExportPdf, doPrint, exportPdfTo, startPrinting } from "./export.js";
import * as findReplace from "./find-replace.js";
import { closeFindReplace, openFindReplace, wireFindReplace } from "./find-replace.js";
import { startFormatKeys } from "./format-keys.js";
import * as frontmatter from "./frontmatter.js";
import * as frontmatterKeys from "./frontmatter-keys.js";
import * as frontmatterSource from "./frontmatter-source.js";
import { startFrontmatterSource, updateFrontmatterSource } from "./frontmatter-source.js";
import { showShortcuts } from "./shortcuts-list.js";
import * as skillPackage from "./skill-package.js";
import { doPackageSkill } from "./skill-package.js";
import * as lateLibraries from "./late-libraries.js";
import { lateChartPlugin, lateHighlighterOptions } from "./late-libraries.js";
import * as markdownPreserve from "./markdown-preserve.js";
import * as ownFiles from "./own-files.js";
import { followLink, onSourceLinkClick, startOwnFiles } from "./own-files.js";
import * as pastedImages from "./pasted-images.js";
import * as personalWords from "./personal-words.js";
import { personalWordsPlugin, startPersonalWords } from "./personal-words.js";
import * as propertiesPanel from "./properties-panel.js";
import { onFrontmatterEdit, startPanel } from "./properties-panel.js";
import { addImageBlobHook, shownImage } from "./pasted-images.js";
import * as outline from "./outline.js";
import * as folderTree from "./folder-tree.js";
import * as sidePanel from "./side-panel.js";
import { panelDocumentChanged, panelTextChanged, startSidePanel } from "./side-panel.js";
import * as remoteContent from "./remote-content.js";
import { startRemoteContent } from "./remote-content.js";
import * as remoteImages from "./remote-images.js";
import * as rendering from "./rendering.js";
import { contentOptions } from "./rendering.js";
import * as skillProblems from "./skill-problems.js";
import { checkSkillSoon, forgetSkillBody, startSkillProblems } from "./skill-problems.js";
import * as source from "./source-editor.js";
import { useToolbarItems, whenSourceCounted } from "./source-editor.js";
import * as toolbar from "./toolbar.js";
import {
  darkModeButton, followTheme, toolbarItems, updateWordCount, updateWordCountSoon, wordCountEl,
} from "./toolbar.js";
import * as viewPlace from "./view-place.js";
import { placeNow } from "./view-place.js";
import * as windowTitle from "./window-title.js";
import { updateTitle } from "./window-title.js";
import * as words from "./words.js";

// Steps of the start, timed from outside without a debugger attached while the page loads.
performance.mark("modules-evaluated");

// A first start shows an empty document; what invites the writing is a placeholder, not text of
// the document (it is never saved, counted or kept as a draft).
const INITIAL_MARKDOWN = "";
const PLACEHOLDER = "Start writing…";

const MENU_ACTIONS = new Map([
  ["new", doNew],
  ["open", doOpen],
  ["save", doSave],
  ["save_as", doSaveAs],
  ["save_pdf", doExportPdf],
  ["print", doPrint],
  ["find", () => openFindReplace(false)],
  ["replace", () => openFindReplace(true)],
  ["shortcuts", showShortcuts],
  ["package_skill", doPackageSkill],
]);

// The host keeps, for each tab, its file and the draft of its unsaved changes: told once the change
// that announced it has settled (a replacement names its draft after announcing the document).
let reportedDocument = null;
let reportDue = false;
function reportDocument() {
  if (reportDue) return;
  reportDue = true;
  queueMicrotask(() => {
    reportDue = false;
    const draft = state.dirty ? currentDraftId() : "";
    const report = JSON.stringify([state.currentPath, state.dirty, draft]);
    const bridge = host.hostBridge();
    if (report === reportedDocument || !bridge || !bridge.window) return;
    reportedDocument = report;
    const shown = bridge.window.getCurrentWindow();
    if (typeof shown.setDocument === "function") shown.setDocument(state.currentPath, state.dirty, draft).catch(() => {});
  });
}

function onMenu(event) {
  const action = MENU_ACTIONS.get(event && event.payload);
  if (action) action();
}

// A link never navigates the page; it is followed (own-files.js), except while the user is placing
// the caret in an editable link (a plain click there edits, Ctrl or Cmd opens). Link syntax in the
// Markdown and source editors is followed with Ctrl or Cmd too.
function onLinkClick(event) {
  const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
  if (!link) {
    if (event.type === "click") onSourceLinkClick(event);
    return;
  }
  event.preventDefault();
  if (event.type === "click" && link.isContentEditable && !(event.ctrlKey || event.metaKey)) return;
  followLink(link.getAttribute("href"));
}

// The code blocks shown before the highlighter's languages were in are coloured: the rich editor's
// through a transaction that changes nothing, the Markdown preview drawn again block for block.
function highlightCodeAgain() {
  const view = state.editor?.wwEditor?.view;
  if (view) view.dispatch(view.state.tr.setMeta("highlighterLanguages", true));
  const made = state.editor;
  if (!made?.preview || !made.toastMark) return;
  const nodes = [];
  for (let node = made.toastMark.getRootNode().firstChild; node; node = node.next) nodes.push(node);
  if (nodes.length === 0) return;
  made.eventEmitter.emit("updatePreview", [{ nodes, removedNodeRange: { id: [nodes[0].id, nodes.at(-1).id] } }]);
}

function buildEditor() {
  // The libraries report usage statistics unless told not to.
  window.tui = window.tui || {};
  window.tui.usageStatistics = false;

  const content = contentOptions(lateChartPlugin, lateHighlighterOptions(highlightCodeAgain));
  const made = new toastui.Editor({
    el: document.getElementById("editor"),
    height: "100%",
    previewStyle: "tab",
    initialEditType: "wysiwyg",
    usageStatistics: false,
    initialValue: INITIAL_MARKDOWN,
    placeholder: PLACEHOLDER,
    hooks: { addImageBlobHook },
    modeSwitch: modeSwitchHooks,
    toolbarItems: [
      ["heading", "bold", "italic", "strike"],
      ["hr", "quote"],
      ["ul", "ol", "task", "indent", "outdent"],
      ["table", "image", "link"],
      ["code", "codeblock"],
      toolbarItems(),
    ],
    // The sanitizer, reference links and the content plugins, as the print page has them too.
    ...content,
    // The person's own words are left unmarked by the spelling check.
    plugins: [...content.plugins, personalWordsPlugin],
  });
  attachEditor(made, INITIAL_MARKDOWN);
  made.on("change", () => {
    if (!switchingMode && !loadingBody) bodyChanged();
  });
}

// The page as the host, the library patches, the benchmarks and the tests see it. The document's
// state is read here and changed only through the page's own operations.
const penwick = {
  // The open document.
  get editor() {
    return state.editor;
  },
  get currentPath() {
    return state.currentPath;
  },
  get dirty() {
    return state.dirty;
  },
  openPath,
  doNew,
  doSave,
  writeTo,
  exportPdfTo,
  onMenu,
  closeFindReplace,
  // The host calls it as the window or the tab closes: the draft of unsaved changes, as JSON ("" for
  // none), and where the document is shown.
  draftBeforeClose,
  placeNow,
  // The rich editor's picture patch (frontend/tools/make-vendor.mjs) asks where to draw a picture.
  shownImage,
  // Documents longer than this many characters open in the source editor.
  get sourceEditorLength() {
    return source.sourceEditorLength;
  },
  set sourceEditorLength(length) {
    source.setSourceEditorLength(length);
  },
  // Every module's exports, read-only, for the tests and benchmarks that look inside the page; the
  // state changes only through the functions of document-state.js.
  modules: Object.freeze({
    autosave, detailsBar, document: document_, documentText, drafts, editorPreferences, editorView, export: printing,
    failures, findReplace, folderTree, frontmatter, frontmatterKeys, frontmatterSource, host, lateLibraries, markdownPreserve,
    notices, outline, ownFiles, pastedImages, personalWords, propertiesPanel, remoteContent, remoteImages, rendering,
    sidePanel, skillPackage, skillProblems, sourceEditor: source, state, toolbar, viewPlace, windowTitle, words,
  }),
};

// The lower modules announce through document-state.js or take what they need from above here,
// so that every import points down.
function wireModules() {
  // An edit forgets the body composed for the last skill check before the check is asked for again.
  whenEdited(forgetSkillBody);
  whenEdited(updateWordCountSoon);
  whenEdited(keepDraftSoon);
  // The title follows every change of the document, its path and its text; so do a skill's checks.
  whenChanged(updateTitle);
  whenChanged(reportDocument);
  whenChanged(checkSkillSoon);
  whenBodyReplaced(updateWordCount);
  whenSourceCounted(updateWordCount);
  whenChanged(updateFrontmatterSource);
  // The side panel's folder follows the document's path; its outline follows the text.
  whenChanged(panelDocumentChanged);
  whenEdited(panelTextChanged);
  whenBodyReplaced(() => panelTextChanged(true));
  onFrontmatterEdit(() => {
    announceChange();
    keepDraftSoon();
  });
  useToolbarItems({ darkModeButton, wordCountEl });
  startOwnFiles();
  startDrafts({ openPath, setDocument });
  startSkillProblems(takeFixedFrontmatter);
  startAutosave({ save: writeTo });
}

function start() {
  Object.defineProperty(window, "penwick", { value: Object.freeze(penwick), enumerable: true });
  wireModules();
  buildEditor();
  performance.mark("editor-built");
  wireFindReplace();
  startFormatKeys();
  document.addEventListener("click", onLinkClick, true);
  document.addEventListener("auxclick", onLinkClick, true);
  startRemoteContent();
  hostListen("menu", onMenu);
  hostListen("open-file", (event) => openPath(event && event.payload));
  // Open Recent follows the active tab: a tab brought to the front heads the list with its file.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible" && state.currentPath) {
      host.hostInvoke("add_recent", { path: state.currentPath }).catch(() => {});
    }
  });
  hostListen("set_frontmatter", (event) => applyFmVisibility(!!(event && event.payload)));
  startPrinting();
  startPanel();
  startFrontmatterSource();
  state.editor.on("changeMode", updateFrontmatterSource);
  state.editor.on("changeMode", () => panelTextChanged(true));
  startSidePanel();
  applyInitialFmVisibility();
  followTheme();
  followEditorView();
  startPersonalWords();
  startEditorPreferences().then(startNewDocumentInChosenMode);
  loadPendingFile();
  announceBodyReplaced();
  performance.mark("editor-ready");
}

start();
