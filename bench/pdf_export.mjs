// Save as PDF through the editor page against the web engine's own printing of the same laid-out
// page, side by side in one run: time, bytes and peak memory, for documents of about 5, 30 and 100
// pages and the corpus' largest skill.
//
//   node bench/pdf_export.mjs    (PAGES=5,30,100; CORPUS=0 leaves out the largest skill; HOSTILE=0
//                                 the hostile inputs; REPS=3; LIMIT_S=900 for one run before a size
//                                 is given up)
//
// Each document is written to a file and opened as a person opens one (openPath). A run is:
//  - Save as PDF: exportPdfTo (everything after the save dialog: the record handed to the host, the
//    print page loaded and laid out, the web engine's PDF, the atomic write), timed in the editor's
//    page; meanwhile the page's longest hold (the largest gap between its zero-delay timers) and
//    the notices it showed;
//  - bare: the same laid-out print page printed again by the web engine alone (the program keeps
//    the last print page when PENWICK_KEEP_PRINT_PAGE names a file: the page's window.print()
//    prints it into that file with the same paper and margins), timed from here.
//  - file chosen after the layout: the job as the menu starts it, with the save dialog, laid out while
//    the file is chosen; the file given once the layout is done, timed from then to the PDF written.
// The three alternate, so that the machine's load falls on all alike. Each Save as PDF also notes
// when each of its steps began and when its progress showed; then one Save as PDF of the longest
// document is cancelled from its progress notice (the time from the click to the job's end, and
// no file left), and the hostile inputs (10,000 tables, one 1 MiB line, a chart of 10^6 points,
// 2 MB of diagram text) are each opened and saved as PDF once, with the time of each step. Peak memory is the largest
// sum of PSS over the program's process tree, sampled every 200 ms while each runs; the print page
// kept from the run before is dropped before each Save as PDF. Every PDF is checked with pdfinfo
// (A4, the same page count for both) and pdftotext (every word of a sample of the document's
// lines). The figures are quoted as ratios to the bare figure of the same run.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, corpusDir, waitFor } from '../tests/e2e/harness.mjs';
import {
  binaryPath, markdownDoc, waitForBinary, intFromEnv, stats, summary, fmt, printTable, longClient, treeMemory,
  crashGuard, MiB,
} from './common.mjs';

const execFileAsync = promisify(execFile);
const REPS = intFromEnv('REPS', 3);
const LIMIT_MS = intFromEnv('LIMIT_S', 900) * 1000;
const PAGES = (process.env.PAGES || '5,30,100').split(',').filter(Boolean).map(Number);
const WITH_CORPUS = process.env.CORPUS !== '0';
const WITH_HOSTILE = process.env.HOSTILE !== '0';
const LARGEST_SKILL = 'skills/claude-api/SKILL.md';

async function pdfInfo(file) {
  const info = (await execFileAsync('pdfinfo', [file])).stdout;
  if (!/Page size:.*\(A4\)/.test(info)) throw new Error(`${file} is not A4:\n${info}`);
  return { pages: Number(/^Pages:\s+(\d+)/m.exec(info)[1]), bytes: (await fs.stat(file)).size };
}

// Words of the document that the PDF's text must hold: those of every twentieth prose line.
async function missingWords(file, markdown) {
  const text = (await execFileAsync('pdftotext', [file, '-'], { maxBuffer: 64 * MiB })).stdout.replace(/\s+/g, ' ');
  const lines = markdown
    .split('\n')
    .filter((line) => /^[A-Za-z]/.test(line) && !line.includes('|'))
    .map((line) => line.replace(/\]\([^)]*\)/g, ']'));
  const words = lines
    .filter((_, i) => i % 20 === 0)
    .flatMap((line) => line.split(/[^\p{L}\p{N}]+/u))
    .filter((word) => word.length > 3);
  return words.filter((word) => !text.includes(word));
}

// The largest sum of PSS over the process tree while `work` runs, in MiB.
async function peakWhile(app, work) {
  let peak = 0;
  let running = true;
  const sample = async () => (await treeMemory(app.proc.pid).catch(() => [])).reduce((sum, row) => sum + row.pss, 0) / 1024;
  const loop = (async () => {
    while (running) {
      peak = Math.max(peak, await sample());
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  })();
  try {
    const result = await work();
    return { result, peak };
  } finally {
    running = false;
    await loop;
    peak = Math.max(peak, await sample());
  }
}

// The editor page's longest hold from now until `holdReport` is asked: the largest gap between
// its zero-delay timers (which a busy machine widens too), and the longest task that the page
// itself ran (the web engine's long-task entries, over 50 ms; 0 when there was none).
function watchHolds(page) {
  return page.evaluate(() => {
    let longest = 0;
    let longestTask = 0;
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      globalThis.holdTimer = setTimeout(tick, 0);
    };
    tick();
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longestTask = Math.max(longestTask, entry.duration);
    });
    observer.observe({ type: 'longtask' });
    globalThis.holdReport = () => {
      clearTimeout(globalThis.holdTimer);
      for (const entry of observer.takeRecords()) longestTask = Math.max(longestTask, entry.duration);
      observer.disconnect();
      return { gap: longest, task: longestTask };
    };
  });
}

// Save as PDF, in the editor's page: its time, when each step began and the progress showed (ms
// from the start), and the notices it showed.
async function saveAsPdf(page, file) {
  await watchHolds(page);
  const result = await page.evaluate(async (file) => {
    const start = performance.now();
    const steps = {};
    const stop = await penwick.modules.host.hostListen('print-progress', (event) => {
      const step = event && event.payload && event.payload.step;
      if (step && !(step in steps)) steps[step] = performance.now() - start;
    });
    let progressAt = null;
    const observer = new MutationObserver(() => {
      if (progressAt === null && document.querySelector('#notices .notice[data-key="print-job"]')) progressAt = performance.now() - start;
    });
    observer.observe(document.getElementById('notices'), { childList: true, subtree: true });
    await penwick.exportPdfTo(file);
    const ms = performance.now() - start;
    observer.disconnect();
    if (typeof stop === 'function') stop();
    const notices = Array.from(document.querySelectorAll('#notices .notice'), (el) => el.textContent);
    for (const el of document.querySelectorAll('#notices .notice')) el.remove();
    return { ms, steps, progressAt, notices };
  }, file);
  return { ...result, longest: await page.evaluate(() => holdReport()) };
}

// Save as PDF cancelled from its progress notice once that shows: the time from the click to the
// job's end, and whether a file or a notice was left.
async function cancelledSave(app, page, file) {
  await watchHolds(page);
  const result = await page.evaluate(async (file) => {
    const start = performance.now();
    let clicked = null;
    const job = penwick.exportPdfTo(file);
    await new Promise((resolve) => {
      const look = () => {
        const button = document.querySelector('#notices .notice[data-key="print-job"] .notice-action');
        if (button) {
          clicked = performance.now();
          button.click();
          resolve();
        } else if (penwick.modules.export.printJob === null) {
          resolve();
        } else {
          setTimeout(look, 20);
        }
      };
      look();
    });
    await job;
    const end = performance.now();
    const notices = Array.from(document.querySelectorAll('#notices .notice'), (el) => el.textContent);
    for (const el of document.querySelectorAll('#notices .notice')) el.remove();
    return { progressAt: clicked === null ? null : clicked - start, afterCancel: clicked === null ? null : end - clicked, notices };
  }, file);
  const written = await fs.stat(file).then(() => true, () => false);
  return { ...result, written, longest: await page.evaluate(() => holdReport()) };
}

// The web engine's own printing of the kept page; the editor's page is watched meanwhile too, as a
// measure of what the machine's load alone does to it.
async function barePrint(page, barePage) {
  await watchHolds(page);
  const before = await barePage.evaluate(() => window.barePrints || 0);
  const start = performance.now();
  await barePage.evaluate(() => window.print());
  await barePage.waitForFunction((n) => (window.barePrints || 0) > n, { polling: 20, timeout: LIMIT_MS }, before);
  const ms = performance.now() - start;
  return { ms, longest: await page.evaluate(() => holdReport()) };
}

// Where the print page's time went, from its navigation's start (NaN for a step it never reached).
function printPagePhases(printPage) {
  return printPage.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
    return { load: at('print-connected'), job: at('print-job'), render: at('print-rendered'), laidOut: at('print-laid-out') };
  });
}

// Save as PDF as the menu makes it: the job starts with the save dialog and is laid out while the
// person chooses the file; here the file is given once the layout is done (a person slower than the
// layout), and the time from then to the written PDF is the wait the person sees.
async function saveAfterChoosing(app, page, file) {
  const before = new Set(app.browser.targets().filter((t) => t.url().includes('/print.html')));
  await page.evaluate(() => {
    globalThis.benchJob = penwick.modules.export.startPrintJob('pdf', null);
  });
  const target = await waitFor(() => app.browser.targets().find((t) => t.url().includes('/print.html') && !before.has(t)), {
    timeout: LIMIT_MS, message: 'the print page',
  });
  const printPage = await target.page();
  await printPage.waitForFunction(() => performance.getEntriesByName('print-laid-out').length > 0, { polling: 20, timeout: LIMIT_MS });
  const layoutMs = await printPage.evaluate(() => performance.getEntriesByName('print-laid-out')[0].startTime);
  await watchHolds(page);
  const ms = await page.evaluate(async (file) => {
    const start = performance.now();
    showProgressSoon(benchJob);
    await HostBridge.page.setPrintPath(file);
    await benchJob.done;
    return performance.now() - start;
  }, file);
  return { ms, layoutMs, longest: await page.evaluate(() => holdReport()) };
}

async function keptPrintPage(app) {
  const target = await waitFor(() => app.browser.targets().find((t) => t.type() === 'page' && t.url().includes('/print.html')), {
    message: 'the kept print page',
  });
  return target.page();
}

// Opens the file and waits for the work an open starts in the page (drafts, checks, the word
// count) to be done: two seconds without a long task.
async function openDocument(page, file) {
  const opened = await page.evaluate((file) => penwick.openPath(file), file);
  if (opened !== true) throw new Error(`${file} did not open`);
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = performance.now();
        const observer = new PerformanceObserver(() => (last = performance.now()));
        observer.observe({ type: 'longtask' });
        const check = () => {
          if (performance.now() - last < 2000) return void setTimeout(check, 200);
          observer.disconnect();
          resolve();
        };
        check();
      }),
  );
}

// A markdownDoc of about this many pages, sized from the pages a sample makes.
async function documentOfPages(page, folder, pages, perPage) {
  const markdown = markdownDoc(Math.round(pages * perPage));
  const file = path.join(folder, `doc-${pages}.md`);
  await fs.writeFile(file, markdown);
  return { name: `${pages} pages`, file, markdown };
}

async function bytesPerPage(page, folder) {
  const sample = markdownDoc(40 * 1024);
  const file = path.join(folder, 'sample.md');
  await fs.writeFile(file, sample);
  await openDocument(page, file);
  const pdf = path.join(folder, 'sample.pdf');
  await page.evaluate((pdf) => penwick.exportPdfTo(pdf), pdf);
  return Buffer.byteLength(sample) / (await pdfInfo(pdf)).pages;
}

const stepsText = (steps) => Object.entries(steps).map(([step, ms]) => `${step} ${fmt(ms)}`).join(', ') + ' ms';

async function measure(app, page, watch, doc, folder) {
  const row = { name: doc.name, sourceBytes: Buffer.byteLength(doc.markdown), runs: [] };
  await openDocument(page, doc.file);
  for (let i = 0; i < REPS; i++) {
    const ours = path.join(folder, `ours-${i}.pdf`);
    const exported = await peakWhile(app, () => watch.guard(saveAsPdf(page, ours)));
    const barePage = await keptPrintPage(app);
    const phases = await printPagePhases(barePage);
    const bare = await peakWhile(app, () => watch.guard(barePrint(page, barePage)));
    const bareFile = path.join(folder, `bare-${i}.pdf`);
    await fs.copyFile(process.env.PENWICK_KEEP_PRINT_PAGE, bareFile);
    const chosenFile = path.join(folder, `chosen-${i}.pdf`);
    const chosen = await watch.guard(saveAfterChoosing(app, page, chosenFile));
    const [oursInfo, bareInfo, chosenInfo] = [await pdfInfo(ours), await pdfInfo(bareFile), await pdfInfo(chosenFile)];
    if (oursInfo.pages !== bareInfo.pages || chosenInfo.pages !== bareInfo.pages) {
      throw new Error(`${doc.name}: ${oursInfo.pages} pages, bare ${bareInfo.pages}, file chosen later ${chosenInfo.pages}`);
    }
    const missing = await missingWords(ours, doc.markdown);
    if (missing.length > 0) throw new Error(`${doc.name}: words not in the PDF's text: ${missing.slice(0, 10).join(', ')}`);
    const run = {
      ms: exported.result.ms, bareMs: bare.result.ms, bytes: oursInfo.bytes, bareBytes: bareInfo.bytes,
      peak: exported.peak, barePeak: bare.peak, longest: exported.result.longest.gap, bareLongest: bare.result.longest.gap,
      task: exported.result.longest.task, bareTask: bare.result.longest.task,
      progressAt: exported.result.progressAt ?? NaN,
      chosenMs: chosen.ms, chosenLayout: chosen.layoutMs, chosenTask: chosen.longest.task,
      // Where the print page's time went, from its navigation's start; the rest is printing and writing.
      pageLoad: phases.load, waitForJob: phases.job - phases.load, render: phases.render - phases.job,
      layout: phases.laidOut - phases.render,
      pages: oursInfo.pages,
    };
    row.runs.push(run);
    console.log(`${doc.name}: run ${i + 1}: ${fmt(run.ms)} ms (bare ${fmt(run.bareMs)}), ${run.bytes} B (bare ${run.bareBytes}), ` +
      `peak ${fmt(run.peak)} MiB (bare ${fmt(run.barePeak)}), longest hold ${fmt(run.longest)} ms (bare ${fmt(run.bareLongest)}), ` +
      `longest task ${fmt(run.task)} ms (bare ${fmt(run.bareTask)}), ` +
      `file chosen after the layout (${fmt(run.chosenLayout)} ms): ${fmt(run.chosenMs)} ms to the PDF, longest task ${fmt(run.chosenTask)} ms; ` +
      `${run.pages} pages; steps began at ${stepsText(exported.result.steps)}, progress shown at ${fmt(run.progressAt)} ms; ` +
      `print page: load ${fmt(run.pageLoad)}, waiting for the document ${fmt(run.waitForJob)}, ` +
      `render ${fmt(run.render)}, layout ${fmt(run.layout)} ms, ` +
      `notices: ${JSON.stringify(exported.result.notices)}; load ${os.loadavg()[0].toFixed(1)}`);
  }
  for (const key of Object.keys(row.runs[0])) row[key] = stats(row.runs.map((run) => run[key]));
  const ratio = (key) => stats(row.runs.map((run) => run[key] / run[`bare${key[0].toUpperCase()}${key.slice(1)}`]));
  row.ratios = { ms: ratio('ms'), bytes: ratio('bytes'), peak: ratio('peak'), chosenMs: stats(row.runs.map((run) => run.chosenMs / run.bareMs)) };
  return row;
}

// Inputs that once held the page for minutes: each must export with the page never held long, or
// stop with a notice.
const HOSTILE_INPUTS = [
  { name: '10,000 tables', markdown: () => Array.from({ length: 10_000 }, (_, i) => `| a${i} | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n`).join('\n') },
  { name: 'one 1 MiB line', markdown: () => `# One line\n\n${'word '.repeat(MiB / 5).trim()}\n` },
  { name: 'chart of 10^6 points', markdown: () => `$$chart\n,values\npoints,${Array.from({ length: 1e6 }, (_, i) => i % 10).join(',')}\n$$\n` },
  { name: '2 MB uml', markdown: () => `$$uml\n${'Alice -> Bob: a message of the diagram\n'.repeat(Math.ceil((2e6) / 39))}$$\n` },
];

// One hostile input: the time to open it, then Save as PDF with when each step began, the page's
// longest hold and task, and how it ended (pages, or the notices).
async function measureHostile(app, page, watch, input, folder) {
  const markdown = input.markdown();
  const file = path.join(folder, 'hostile.md');
  await fs.writeFile(file, markdown);
  const opening = performance.now();
  await watch.guard(openDocument(page, file));
  const openMs = performance.now() - opening - 2000;
  const pdf = path.join(folder, 'hostile.pdf');
  await fs.rm(pdf, { force: true });
  const result = await watch.guard(saveAsPdf(page, pdf));
  const phases = await keptPrintPage(app).then(printPagePhases, () => null);
  const pages = await pdfInfo(pdf).then((info) => info.pages, () => 0);
  const row = { name: input.name, sourceBytes: Buffer.byteLength(markdown), openMs, ...result, pages, phases };
  console.log(`${input.name}: ${(row.sourceBytes / MiB).toFixed(2)} MiB, opened in about ${fmt(openMs)} ms; Save as PDF ${fmt(result.ms)} ms, ` +
    `steps began at ${stepsText(result.steps)}, progress shown at ${fmt(result.progressAt ?? NaN)} ms, ` +
    `longest hold ${fmt(result.longest.gap)} ms, longest task ${fmt(result.longest.task)} ms; ${pages} pages; ` +
    `print page ${JSON.stringify(phases)}; notices: ${JSON.stringify(result.notices)}; load ${os.loadavg()[0].toFixed(1)}`);
  return row;
}

async function main() {
  await waitForBinary();
  console.log(`program: ${binaryPath}; ${REPS} runs per document`);
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-pdf-bench-'));
  const app = await launchPenwick({ env: { PENWICK_KEEP_PRINT_PAGE: path.join(folder, 'bare.pdf') } });
  process.env.PENWICK_KEEP_PRINT_PAGE = path.join(folder, 'bare.pdf');
  const rows = [];
  const hostile = [];
  let cancel = null;
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    const watch = await crashGuard(app, page, { limitMs: LIMIT_MS });
    const perPage = await watch.guard(bytesPerPage(page, folder));
    const docs = [];
    for (const pages of PAGES) docs.push(await documentOfPages(page, folder, pages, perPage));
    if (WITH_CORPUS) {
      const file = path.join(folder, 'SKILL.md');
      await fs.copyFile(path.join(corpusDir, LARGEST_SKILL), file);
      docs.push({ name: LARGEST_SKILL, file, markdown: await fs.readFile(file, 'utf8') });
    }
    // A failure is noted on its row and the next one is measured.
    const each = async (list, into, run) => {
      for (const item of list) {
        try {
          into.push(await run(item));
        } catch (error) {
          into.push({ name: item.name, failure: error.message });
          console.log(`${item.name}: ${error.message}`);
        }
      }
    };
    await each(docs, rows, (doc) => measure(app, page, watch, doc, folder));
    // Cancel, on the longest of the documents, from the progress notice as soon as it shows.
    const longest = docs.filter((doc) => doc.name.endsWith(' pages')).at(-1);
    if (longest) {
      await openDocument(page, longest.file);
      const file = path.join(folder, 'cancelled.pdf');
      cancel = await watch.guard(cancelledSave(app, page, file)).catch((error) => ({ failure: error.message }));
      console.log(`cancel on ${longest.name}: ${JSON.stringify(cancel)}`);
    }
    if (WITH_HOSTILE) await each(HOSTILE_INPUTS, hostile, (input) => measureHostile(app, page, watch, input, folder));
    watch.stop();
    await browser.disconnect();
  } finally {
    await app.close();
    await fs.rm(folder, { recursive: true, force: true });
  }
  const ratio = (s) => `${s.median.toFixed(2)}× (${s.min.toFixed(2)}–${s.max.toFixed(2)})`;
  console.log('');
  printTable([
    ['document', 'Markdown', 'pages', 'Save as PDF', 'bare', 'time ratio', 'PDF', 'bare PDF', 'bytes ratio',
      'peak PSS', 'bare peak', 'memory ratio', 'longest hold of the page (during bare)', 'longest task of the page (during bare)',
      'file chosen after the layout', 'its time ratio'],
    ...rows.filter((r) => !r.failure).map((r) => [
      r.name,
      `${(r.sourceBytes / 1024).toFixed(0)} KiB`,
      r.pages.median,
      summary(r.ms),
      summary(r.bareMs),
      ratio(r.ratios.ms),
      `${(r.bytes.median / 1024).toFixed(0)} KiB`,
      `${(r.bareBytes.median / 1024).toFixed(0)} KiB`,
      ratio(r.ratios.bytes),
      `${r.peak.median.toFixed(0)} MiB`,
      `${r.barePeak.median.toFixed(0)} MiB`,
      ratio(r.ratios.peak),
      `${fmt(r.longest.max)} ms (${fmt(r.bareLongest.max)} ms)`,
      `${fmt(r.task.max)} ms (${fmt(r.bareTask.max)} ms)`,
      summary(r.chosenMs),
      ratio(r.ratios.chosenMs),
    ]),
  ]);
  for (const r of rows.filter((r) => r.failure)) console.log(`${r.name}: not measured: ${r.failure}`);
  const progress = rows.filter((r) => !r.failure && r.ms.max > 1500).map((r) => `${r.name} ${fmt(r.progressAt.max)} ms`);
  if (progress.length > 0) console.log(`progress shown (latest) at: ${progress.join(', ')}`);
  if (cancel) {
    console.log(cancel.failure ? `cancel: ${cancel.failure}`
      : `cancel: clicked at ${fmt(cancel.progressAt ?? NaN)} ms, the job ended ${fmt(cancel.afterCancel ?? NaN)} ms later; ` +
        `file left: ${cancel.written}, notices: ${JSON.stringify(cancel.notices)}, longest task ${fmt(cancel.longest.task)} ms`);
  }
  if (hostile.length > 0) {
    console.log('');
    printTable([
      ['input', 'Markdown', 'open', 'Save as PDF', 'steps began at', 'progress at', 'longest hold', 'longest task', 'pages', 'notices'],
      ...hostile.map((r) => r.failure ? [r.name, '', '', r.failure, '', '', '', '', '', ''] : [
        r.name, `${(r.sourceBytes / MiB).toFixed(2)} MiB`, `${fmt(r.openMs)} ms`, `${fmt(r.ms)} ms`, stepsText(r.steps),
        r.progressAt === null ? '—' : `${fmt(r.progressAt)} ms`, `${fmt(r.longest.gap)} ms`, `${fmt(r.longest.task)} ms`, r.pages,
        r.notices.join(' / '),
      ]),
    ]);
  }
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
