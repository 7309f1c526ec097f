// The scan dialog and the scan itself: which folders to search, the progress while the host walks
// them, and what the scan added to the list.
import { errorText, hostInvoke, pickFolder } from "../shared/host.js";
import { element, emptyState, plural } from "./dom.js";
import { listedSkills, render, showInList, showSkills } from "./list.js";
import { setStatus } from "./status.js";

const scanModal = document.getElementById("scan-modal");

let scanning = false;

export async function openScanModal() {
  setStatus("");
  let summary = "No source folders configured yet.";
  try {
    const settings = await hostInvoke("get_settings");
    const sources = settings && Array.isArray(settings.sources) ? settings.sources.length : 0;
    if (sources > 0) summary = `${plural(sources, "folder")} configured in Settings.`;
  } catch {
    // The summary keeps its first text.
  }
  document.getElementById("scan-sources-summary").textContent = summary;
  scanModal.hidden = false;
  document.getElementById("scan-go").focus();
}

export function hideScanModal() {
  scanModal.hidden = true;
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
export function showScanProgress({ payload }) {
  const progress = document.getElementById("scan-progress");
  if (!scanning || !progress || !payload) return;
  const counted = (value, word) => {
    const n = Number(value) || 0;
    return `${n.toLocaleString()} ${word}${n === 1 ? "" : "s"}`;
  };
  progress.textContent = `${counted(payload.folders, "folder")} searched \u00B7 ${counted(payload.found, "skill")} found so far`;
}

export async function runScan() {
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
  const before = listedSkills().length;
  showScanning(scope);
  setStatus("");
  scanning = true;
  try {
    const result = await hostInvoke("scan_skills_in", { scope, folder });
    showSkills(result && result.skills);
    const added = listedSkills().length - before;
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
