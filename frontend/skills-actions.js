// The skills window's actions: the scan, install and Edit dialogs, fixing a name, uninstalling,
// forgetting and showing the skills folder. Each is one host command; the list is rebuilt only
// from the host's answers.
"use strict";

let pendingInstall = null; // the skill the open install dialog is about
let pendingEdit = null; // { skill, choices: [{ label, note, path }] } of the open Edit dialog
let installing = false;
let scanning = false;

const $ = (id) => document.getElementById(id);
const scanModal = $("scan-modal");
const installModal = $("install-modal");
const editModal = $("edit-modal");
const installName = $("install-name");
const installGo = $("install-go");
const installPreview = $("install-preview");
const installErr = $("install-err");
const installMismatch = $("install-mismatch");

const SKILLS_FOLDER = "~/.claude/skills";

function code(text) {
  const node = document.createElement("code");
  node.textContent = text;
  return node;
}

/* ---------- Scanning ---------- */

async function openScanModal() {
  setStatus("");
  let summary = "No source folders configured yet.";
  try {
    const settings = await hostInvoke("get_settings");
    const sources = settings && Array.isArray(settings.sources) ? settings.sources.length : 0;
    if (sources > 0) summary = `${plural(sources, "folder")} configured in Settings.`;
  } catch {
    // The summary keeps its first text.
  }
  $("scan-sources-summary").textContent = summary;
  scanModal.hidden = false;
  $("scan-go").focus();
}

function showScanning(scope) {
  const note = element("div", "empty-note", "Cloud-synced folders can be slow; this stops automatically if it runs long.");
  const progress = element("div", "scan-progress");
  progress.id = "scan-progress";
  const content = ["Scanning\u2026"];
  if (scope === "home" || scope === "drive") content.push(note);
  content.push(progress);
  showInList(emptyState(...content));
}

// What the host reports while a scan walks: the folders searched and the skills found so far.
function showScanProgress({ payload }) {
  const progress = $("scan-progress");
  if (!scanning || !progress || !payload) return;
  const counted = (value, word) => {
    const n = Number(value) || 0;
    return `${n.toLocaleString()} ${word}${n === 1 ? "" : "s"}`;
  };
  progress.textContent = `${counted(payload.folders, "folder")} searched \u00B7 ${counted(payload.found, "skill")} found so far`;
}

async function runScan() {
  const scope = document.querySelector('input[name="scope"]:checked').value;
  let folder = null;
  if (scope === "folder") {
    try {
      folder = await pickFolder();
    } catch (error) {
      setStatus("Scan failed: " + errorText(error), "err");
      return;
    }
    if (!folder) return;
  }
  scanModal.hidden = true;
  const before = skills.length;
  showScanning(scope);
  setStatus("");
  scanning = true;
  try {
    const result = await hostInvoke("scan_skills_in", { scope, folder });
    showSkills(result && result.skills);
    const added = skills.length - before;
    const found = result ? result.found : 0;
    const s = added === 1 ? "" : "s";
    if (result && result.stopped_early) {
      setStatus(
        `Scan stopped early after the time limit \u2014 ${added} new skill${s} added. ` +
          "Try a narrower folder for complete results.",
        "err",
      );
    } else if (added > 0) {
      setStatus(`Scan complete \u2014 ${added} new skill${s} added (${found} found).`, "ok");
    } else {
      setStatus(`Scan complete \u2014 no new skills (${found} already known).`, "ok");
    }
  } catch (error) {
    setStatus("Scan failed: " + errorText(error), "err");
    render();
  } finally {
    scanning = false;
  }
}

/* ---------- Installing ---------- */

function nameError(raw) {
  const name = raw.trim();
  if (!name) return "Name cannot be empty.";
  if (Array.from(name).length > 64) return "Name is too long (max 64 characters).";
  if (!/^[A-Za-z0-9][A-Za-z0-9_-]*$/.test(name)) {
    return "Use only letters, numbers, hyphens and underscores (must start with a letter or number).";
  }
  return "";
}

function openInstallModal(skill) {
  setStatus("");
  pendingInstall = skill;
  installName.value = skill.folder_name || skill.name || "";
  installMismatch.hidden = !skill.name_mismatch;
  installMismatch.textContent = skill.name_mismatch
    ? `Heads up: this folder is \u201C${skill.folder_name}\u201D but SKILL.md declares name: ${skill.fm_name}. ` +
      "Claude identifies a skill by its folder name, so installing as the folder name is usually right \u2014 " +
      "use \u201CFix name\u201D afterwards to make the frontmatter agree."
    : "";
  updateInstallPreview();
  installModal.hidden = false;
  installName.focus();
  installName.select();
}

function updateInstallPreview() {
  const name = installName.value.trim();
  const error = nameError(name);
  installErr.textContent = error;
  installGo.disabled = installing || Boolean(error);
  if (error) installPreview.replaceChildren();
  else installPreview.replaceChildren("Installs to ", code(`${SKILLS_FOLDER}/${name}`), " \u00B7 invoke with ", code(`/${name}`));
}

async function doInstall() {
  const skill = pendingInstall;
  const name = installName.value.trim();
  if (!skill || installing || nameError(name)) return;
  installing = true;
  installGo.disabled = true;
  installGo.textContent = "Installing\u2026";
  try {
    await hostInvoke("install_skill", { dir: skill.dir, name });
    // The dialog may meanwhile have been closed, or reopened for another skill.
    if (pendingInstall === skill) hideInstallModal();
    refresh(`Installed as \u201C${name}\u201D \u2014 symlinked into ${SKILLS_FOLDER}. Invoke it with /${name}.`);
  } catch (error) {
    if (pendingInstall === skill) installErr.textContent = errorText(error);
  } finally {
    installing = false;
    installGo.textContent = "Install";
    installGo.disabled = Boolean(nameError(installName.value));
  }
}

function hideInstallModal() {
  installModal.hidden = true;
  pendingInstall = null;
}

/* ---------- Actions on one skill ---------- */

async function fixName(skill, button) {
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

async function uninstall(skill, button) {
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

async function forget_(skill) {
  setStatus("");
  try {
    showSkills(await hostInvoke("forget_skill", { dir: skill.dir }));
    setStatus(`Forgot \u201C${skill.name}\u201D. Scan again to rediscover it.`, "ok");
  } catch (error) {
    setStatus("Could not forget: " + errorText(error), "err");
  }
}

/* ---------- Editing ---------- */

function choiceRow(group, value, title, sub, checked) {
  const row = element("label", "choice");
  const radio = document.createElement("input");
  radio.type = "radio";
  radio.name = group;
  radio.value = value;
  radio.checked = checked;
  const text = element("span", "choice-text");
  text.append(element("span", "choice-title", title), element("span", "choice-sub", sub));
  row.append(radio, text);
  return row;
}

function startEdit(skill) {
  const own = skill.path;
  const installed = skill.install_path ? `${skill.install_path}/SKILL.md` : null;
  if (!skill.installed || !installed || installed === own) {
    openInEditor(own);
    return;
  }
  const choices = [
    { label: "The installed skill", note: `${SKILLS_FOLDER} \u2014 what Claude loads`, path: installed },
    { label: "The original file", note: "Where the skill actually lives", path: own },
  ];
  $("edit-choices").replaceChildren(
    ...choices.map((choice, i) => choiceRow("edittarget", String(i), choice.label, `${choice.note} \u2014 ${choice.path}`, i === 0)),
  );
  $("edit-symlink").hidden = skill.install_kind !== "symlink";
  pendingEdit = { skill, choices };
  editModal.hidden = false;
  $("edit-go").focus();
}

function openChosenFile() {
  if (!pendingEdit) return;
  const chosen = document.querySelector('input[name="edittarget"]:checked');
  const path = pendingEdit.choices[chosen ? Number(chosen.value) : 0].path;
  hideEditModal();
  openInEditor(path);
}

function hideEditModal() {
  editModal.hidden = true;
  pendingEdit = null;
}

async function openInEditor(path) {
  setStatus("");
  try {
    await hostInvoke("open_in_editor", { path });
    setStatus("Opened in the editor window.", "ok");
  } catch (error) {
    setStatus("Could not open: " + errorText(error), "err");
  }
}

/* ---------- Bindings ---------- */

const cardActions = { edit: startEdit, uninstall, install: openInstallModal, fix: fixName, forget: forget_ };

$("scan").addEventListener("click", openScanModal);
$("scan-go").addEventListener("click", runScan);
$("scan-cancel").addEventListener("click", () => (scanModal.hidden = true));
installName.addEventListener("input", updateInstallPreview);
installName.addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  doInstall();
});
installGo.addEventListener("click", doInstall);
$("install-cancel").addEventListener("click", hideInstallModal);
$("edit-go").addEventListener("click", openChosenFile);
$("edit-cancel").addEventListener("click", hideEditModal);
$("reveal").addEventListener("click", () =>
  hostInvoke("reveal_skills_folder").catch((error) => setStatus("Could not open folder: " + errorText(error), "err")),
);
document.addEventListener("keydown", (event) => {
  if (event.key !== "Escape") return;
  scanModal.hidden = true;
  hideInstallModal();
  hideEditModal();
});

hostListen("skills-scan", () => openScanModal());
hostListen("skills-scan-progress", showScanProgress);
