// The skills window: wires the list, the checks, the dialogs and the actions to the page and to
// the host's events, then loads the list.
import { errorText, hostInvoke, hostListen } from "../shared/host.js";
import "../shared/theme.js";
import { fixName, forget, revealSkillsFolder, uninstall } from "./actions.js";
import { skillOf } from "./cards.js";
import { toggleProblems } from "./checks.js";
import { hideEditModal, openChosenFile, startEdit } from "./edit.js";
import { doInstall, hideInstallModal, openInstallModal, updateInstallPreview } from "./install.js";
import { checkAgain, refresh, setFilter, setProblemsOnly } from "./list.js";
import { chooseUnpackFolder, doUnpack, hideUnpackModal, installFromPackage, packageCard } from "./package.js";
import { setStatus } from "./status.js";
import { hideScanModal, openScanModal, runScan, showScanProgress } from "./scan.js";

const $ = (id) => document.getElementById(id);

// What a card button's `data-action` does.
const cardActions = { edit: startEdit, uninstall, install: openInstallModal, fix: fixName, forget, package: packageCard };

const listEl = $("list");

listEl.addEventListener("click", (event) => {
  const button = event.target.closest("button[data-action]");
  if (button && !button.disabled) {
    const skill = skillOf(button.closest(".skill"));
    if (skill) cardActions[button.dataset.action](skill, button);
    return;
  }
  const count = event.target.closest(".check-badge");
  if (count) toggleProblems(count);
});

listEl.addEventListener("keydown", (event) => {
  const count = event.target.closest(".check-badge");
  if (!count || (event.key !== "Enter" && event.key !== " ")) return;
  event.preventDefault();
  toggleProblems(count);
});

$("filter").addEventListener("input", () => setFilter($("filter").value));
$("problems-only").addEventListener("change", () => setProblemsOnly($("problems-only").checked));
$("refresh").addEventListener("click", () => refresh("Refreshed."));
$("reveal").addEventListener("click", revealSkillsFolder);

$("scan").addEventListener("click", openScanModal);
$("new-skill").addEventListener("click", () =>
  hostInvoke("open_new_skill").catch((error) => setStatus("Could not open New Skill: " + errorText(error), "err")),
);
$("install-package").addEventListener("click", installFromPackage);
$("unpack-go").addEventListener("click", doUnpack);
$("unpack-cancel").addEventListener("click", hideUnpackModal);
$("unpack-choose").addEventListener("click", chooseUnpackFolder);
$("scan-go").addEventListener("click", runScan);
$("scan-cancel").addEventListener("click", hideScanModal);

$("install-name").addEventListener("input", updateInstallPreview);
$("install-name").addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  doInstall();
});
$("install-go").addEventListener("click", doInstall);
$("install-cancel").addEventListener("click", hideInstallModal);

$("edit-go").addEventListener("click", openChosenFile);
$("edit-cancel").addEventListener("click", hideEditModal);

document.addEventListener("keydown", (event) => {
  if (event.key !== "Escape") return;
  hideScanModal();
  hideInstallModal();
  hideEditModal();
  hideUnpackModal();
});

hostListen("skills-scan", () => openScanModal());
hostListen("skills-install-package", () => installFromPackage());
hostListen("skills-scan-progress", showScanProgress);
hostListen("check-profile", checkAgain);

refresh();
