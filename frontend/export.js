// Print and Save as PDF on the editor page. The host lays the document out in a print page of its
// own (print.js) and prints it there, or makes the PDF from that layout and writes it; this page
// hands over the text, shows the progress and any failure, and can cancel.
import { dialogPath, errorText, hostBridge, hostListen } from "./shared/host.js";
import { showNotice } from "./shared/notices.js";
import { currentPath, fmDesc, fmName } from "./document-state.js";
import { bodyToSave } from "./document-text.js";
import { ownFilesPath } from "./rendering.js";
import { baseName } from "./window-title.js";

// A job that takes longer than this shows its progress, with a way to cancel it.
const PRINT_PROGRESS_AFTER_MS = 1000;
// Bodies beyond this length took the print page minutes to lay out and print, and over a gigabyte
// of memory (1 MiB: about 450 pages, 3 minutes and 1.1 GiB on a busy machine).
const MAX_PRINT_LENGTH = 3 * 1024 * 1024;

/** The proposed name of the PDF: the skill's name, else the document's file name, else "document". */
export function pdfFileName(name, path) {
  const base = String(name || "").trim() || baseName(path) || "document";
  // A proposal is a bare name: a separator inside a skill's name must not choose a folder, and
  // the characters that Windows refuses in a name (quotes also part a name in Qt's dialog) go too.
  return base.replace(/\.(md|markdown|txt)$/i, "").replace(/[\\/:*?"<>|]/g, "-") + ".pdf";
}

// What the print page renders: the body as a save would write it, the header's two fields, and
// the grant under which its own pictures are served.
function printJobRecord() {
  return {
    markdown: bodyToSave(),
    files: ownFilesPath,
    name: fmName.value.trim(),
    description: fmDesc.value.trim(),
  };
}

const PRINT_TEXTS = {
  pdf: { doing: "Saving as PDF", failed: "The PDF was not saved: ", log: "PDF export failed" },
  print: { doing: "Preparing the print", failed: "The document was not printed: ", log: "Print failed" },
};

function progressText(target, step) {
  const doing = PRINT_TEXTS[target].doing;
  if (!step || step.step === "layout") return `${doing}: laying out the document…`;
  if (step.step === "printing") {
    const pages = Number(step.pages) > 0 ? ` of about ${Number(step.pages).toLocaleString("en-US")} page${step.pages === 1 ? "" : "s"}` : "";
    return `${doing}: making the PDF${pages}…`;
  }
  if (step.step === "writing") return `${doing}: writing the file…`;
  return `${doing}…`;
}

export let printJob = null; // the job under way: { target, step, notice, cancelled }

function showPrintProgress(job) {
  if (printJob !== job || job.cancelled || (job.step && job.step.step === "preview")) return;
  job.notice = showNotice(progressText(job.target, job.step), {
    key: "print-job",
    actions: [{ label: "Cancel", run: () => cancelPrintJob(job) }],
  });
}

function onPrintProgress(event) {
  const job = printJob;
  if (!job) return;
  job.step = (event && event.payload) || null;
  if (job.step && job.step.step === "preview") {
    // The print preview is the person's to close: nothing is under way meanwhile.
    if (job.notice) job.notice.dismiss();
    job.notice = null;
    return;
  }
  if (job.notice) job.notice.element.querySelector(".notice-text").textContent = progressText(job.target, job.step);
}

function cancelPrintJob(job) {
  if (printJob !== job || job.cancelled) return;
  job.cancelled = true;
  Promise.resolve(hostBridge().page.cancelPrint()).catch(() => {});
}

function refusedNotice(refused) {
  if (!(refused > 0)) return;
  const text = refused === 1
    ? "1 chart or diagram was too large to draw and shows as a note instead."
    : `${refused} charts or diagrams were too large to draw and show as a note instead.`;
  showNotice(text, { kind: "warn", key: "print-refused" });
}

// Starts a job: the document is laid out and printed ("print") or written as a PDF ("pdf") to
// `path`, which may instead follow through setPrintPath. Answers the job, whose `done` settles
// when it has ended and never rejects (a failure is shown on the page and logged), or null when
// no job could start, which is shown too.
export function startPrintJob(target, path) {
  const bridge = hostBridge();
  if (!bridge || !bridge.page || typeof bridge.page.printDocument !== "function") return null;
  const texts = PRINT_TEXTS[target];
  if (printJob) {
    showNotice("A PDF or a print is already being made.", { kind: "warn", key: "print-busy", timeout: 4000 });
    return null;
  }
  const record = printJobRecord();
  if (record.markdown.length > MAX_PRINT_LENGTH) {
    const mib = (length) => (length / 1048576).toFixed(1);
    const refusal = `the document is too large: ${mib(record.markdown.length)} MiB of text (at most ${mib(MAX_PRINT_LENGTH)} MiB).`;
    console.error(texts.log, refusal);
    showNotice(texts.failed + refusal, { kind: "err", key: "pdf-export" });
    return null;
  }
  const job = { target, step: null, notice: null, cancelled: false, timer: 0, done: null };
  printJob = job;
  job.done = (async () => {
    try {
      const report = await bridge.page.printDocument({ document: record, target, path });
      refusedNotice(report && report.refused);
    } catch (error) {
      if (!job.cancelled) {
        console.error(texts.log, error);
        showNotice(texts.failed + errorText(error), { kind: "err", key: "pdf-export" });
      }
    } finally {
      clearTimeout(job.timer);
      if (job.notice) job.notice.dismiss();
      printJob = null;
    }
  })();
  return job;
}

// The progress shows once the job has taken a second from now.
export function showProgressSoon(job) {
  job.timer = setTimeout(() => showPrintProgress(job), PRINT_PROGRESS_AFTER_MS);
}

async function runPrintJob(target, path = null) {
  const job = startPrintJob(target, path);
  if (!job) return;
  showProgressSoon(job);
  await job.done;
}

/* ---------- Menu actions ---------- */

export function doPrint() {
  return runPrintJob("print");
}

// Everything after the save dialog.
export function exportPdfTo(path) {
  return runPrintJob("pdf", path);
}

// The document is laid out while the person chooses the file; a cancelled dialog ends the job.
export async function doExportPdf() {
  const bridge = hostBridge();
  if (!bridge) return;
  const job = startPrintJob("pdf", null);
  if (!job) return;
  let answer = null;
  try {
    answer = await bridge.dialog.save({
      defaultPath: pdfFileName(fmName.value, currentPath),
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
  } catch {
    answer = null;
  }
  const path = dialogPath(answer);
  if (!path) {
    cancelPrintJob(job);
  } else {
    showProgressSoon(job);
    // A job that has failed meanwhile has said so already.
    Promise.resolve(bridge.page.setPrintPath(path)).catch(() => {});
  }
  await job.done;
}

export function startPrinting() {
  hostListen("print-progress", onPrintProgress);
}
