// Save as PDF through the editor page: how time, bytes and memory grow with the number of pages,
// and where the time goes.
//
//   node bench/pdf_export.mjs    (PAGES=5,30,100; REPS=3; LIMIT_S=1800 for one run before a size
//                                 is given up)
//
// The document is a prefix of a common.mjs markdownDoc, cut at a block boundary: the longest one
// whose laid-out PDF container stays within the number of pages asked for (its last page partly
// filled). Each run is timed inside the page with performance.now(), phase by phase, exactly as
// exportPdfTo (everything after the save dialog) runs them:
//  - layout: buildPdfContainer and layOutPdfContainer (attached invisible, spacers, detached);
//  - render: renderPdf, the drawing passes, the JPEG pages and jsPDF, up to the PDF's bytes;
//  - to numbers: nothing now (the bytes go to write_binary as they are; the figure stays at about 0);
//  - transfer: write_binary of the bytes to a file in a folder that does not exist: they travel to
//    the host and are decoded there, and the write then fails at once; so this is the bridge's
//    share of the call;
//  - write: write_binary of the same bytes to the real file, less the transfer.
// One more run of exportPdfTo itself checks that the phases add up to the real thing. Every PDF
// written is checked with pdfinfo (A4, page count) and pdfimages (one image per page). Peak memory
// is the largest sum of PSS over the program's process tree, sampled every 500 ms during the runs,
// overall and while each step runs (drawing; numbers and transfer; write).
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchPenwick, editorPage } from '../tests/e2e/harness.mjs';
import {
  binaryPath, markdownDoc, waitForBinary, intFromEnv, stats, summary, fmt, printTable, longClient, treeMemory,
  crashGuard, MiB,
} from './common.mjs';

const execFileAsync = promisify(execFile);
const REPS = intFromEnv('REPS', 3);
const LIMIT_MS = intFromEnv('LIMIT_S', 1800) * 1000;
const PAGES = (process.env.PAGES || '5,30,100').split(',').map(Number);
// About 1400 bytes of markdownDoc fill one page; the source is cut down from this many per page.
const SOURCE_BYTES_PER_PAGE = 2500;

// The laid-out container's height in pages, for a Markdown body.
async function pagesOf(page, markdown) {
  return page.evaluate((markdown) => {
    editor.setMarkdown(markdown, false);
    const container = buildPdfContainer();
    return layOutPdfContainer(container).height / PDF_PAGE_H;
  }, markdown);
}

// The longest prefix of whole blocks whose container ends within the last page asked for.
async function documentOfPages(page, pages) {
  const blocks = markdownDoc(pages * SOURCE_BYTES_PER_PAGE).split('\n\n');
  let low = 1;
  let high = blocks.length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if ((await pagesOf(page, blocks.slice(0, middle).join('\n\n'))) <= pages - 0.05) low = middle;
    else high = middle - 1;
  }
  const markdown = blocks.slice(0, low).join('\n\n') + '\n';
  return { markdown, pages: await pagesOf(page, markdown) };
}

// One export, phase by phase, in the page; the same steps as exportPdfTo. Each step is its own
// call from this process, so that the memory sampled meanwhile belongs to that step.
const STEPS = {
  async draw() {
    await loadPdfLibraries(); // loaded on first use, outside the timing
    const marks = [performance.now()];
    const container = buildPdfContainer();
    const placed = layOutPdfContainer(container);
    marks.push(performance.now());
    globalThis.benchBytes = await renderPdf(container, placed);
    marks.push(performance.now());
    return { layout: marks[1] - marks[0], render: marks[2] - marks[1], bytes: globalThis.benchBytes.length };
  },
  async transfer({ missing }) {
    const marks = [performance.now()];
    globalThis.benchData = globalThis.benchBytes;
    marks.push(performance.now());
    const failed = await hostInvoke('write_binary', { path: missing, data: globalThis.benchData }).then(() => null, (e) => e);
    if (failed === null) throw new Error('the write into a missing folder succeeded');
    marks.push(performance.now());
    return { toNumbers: marks[1] - marks[0], transfer: marks[2] - marks[1] };
  },
  async write({ path }) {
    const start = performance.now();
    await hostInvoke('write_binary', { path, data: globalThis.benchData });
    const written = performance.now() - start;
    globalThis.benchBytes = globalThis.benchData = null;
    return { written };
  },
};

async function phasedExport(page, watch, memory, args) {
  const figures = {};
  for (const [name, step] of Object.entries(STEPS)) {
    memory.phase = name;
    Object.assign(figures, await watch.guard(page.evaluate(`(${step.toString().replace(/^async \w+/, 'async function')})(${JSON.stringify(args)})`)));
  }
  memory.phase = null;
  const { layout, render, toNumbers, transfer, written, bytes } = figures;
  return { layout, render, toNumbers, transfer, write: written - transfer, total: layout + render + toNumbers + written, bytes };
}

async function checkPdf(file, pages) {
  const info = (await execFileAsync('pdfinfo', [file])).stdout;
  const count = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
  if (!/Page size:.*\(A4\)/.test(info)) throw new Error(`${file} is not A4:\n${info}`);
  if (count !== pages) throw new Error(`${file} has ${count} pages, the layout ${pages}`);
  const images = (await execFileAsync('pdfimages', ['-list', file], { maxBuffer: 16 * MiB })).stdout
    .split('\n').slice(2).filter(Boolean).map((line) => Number(line.trim().split(/\s+/)[0]));
  const perPage = new Map();
  for (const number of images) perPage.set(number, (perPage.get(number) ?? 0) + 1);
  if (perPage.size !== pages || [...perPage.values()].some((n) => n !== 1)) {
    throw new Error(`${file}: images per page ${JSON.stringify([...perPage])}`);
  }
}

// The largest sum of PSS over the process tree, in MiB, overall and for each phase named in `phase`.
async function peakMemory(app) {
  const peaks = { all: 0 };
  let stopped = false;
  const memory = { phase: null, peaks };
  const loop = (async () => {
    while (!stopped) {
      const rows = await treeMemory(app.proc.pid).catch(() => []);
      const total = rows.reduce((sum, row) => sum + row.pss, 0) / 1024;
      peaks.all = Math.max(peaks.all, total);
      if (memory.phase) peaks[memory.phase] = Math.max(peaks[memory.phase] ?? 0, total);
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  })();
  memory.stop = async () => {
    stopped = true;
    await loop;
    return peaks;
  };
  return memory;
}

async function measure(pagesAsked) {
  await waitForBinary();
  const app = await launchPenwick();
  const row = { pagesAsked };
  let watch = null;
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    watch = await crashGuard(app, page, { limitMs: LIMIT_MS });
    const doc = await watch.guard(documentOfPages(page, pagesAsked));
    row.sourceBytes = Buffer.byteLength(doc.markdown);
    row.layoutPages = Math.ceil(doc.pages);
    const idle = (await treeMemory(app.proc.pid)).reduce((sum, p) => sum + p.pss, 0) / 1024;
    const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-pdf-bench-'));
    const runs = [];
    const memory = await peakMemory(app);
    try {
      for (let i = 0; i < REPS; i++) {
        const file = path.join(folder, `run-${i}.pdf`);
        const figures = await phasedExport(page, watch, memory, { path: file, missing: path.join(folder, 'missing', 'x.pdf') });
        await checkPdf(file, row.layoutPages);
        runs.push(figures);
        console.log(`${pagesAsked} pages: run ${i + 1}: ${Object.entries(figures).map(([k, v]) => `${k} ${fmt(v)}`).join(', ')}`);
      }
      const whole = path.join(folder, 'whole.pdf');
      const wholeMs = await watch.guard(page.evaluate(async (file) => {
        const t = performance.now();
        await exportPdfTo(file);
        return performance.now() - t;
      }, whole));
      await checkPdf(whole, row.layoutPages);
      row.whole = wholeMs;
    } finally {
      row.peaks = await memory.stop();
      await fs.rm(folder, { recursive: true, force: true });
    }
    row.idle = idle;
    for (const key of Object.keys(runs[0])) row[key] = stats(runs.map((r) => r[key]));
    await browser.disconnect();
  } catch (error) {
    row.failure = error.message;
    console.log(`${pagesAsked} pages: ${error.message}`);
  } finally {
    if (watch) watch.stop();
    await app.close();
  }
  return row;
}

async function main() {
  await waitForBinary();
  console.log(`program: ${binaryPath}; ${REPS} runs per size`);
  const rows = [];
  for (const pages of PAGES) rows.push(await measure(pages));
  const share = (r, key) => `${((100 * r[key].median) / r.total.median).toFixed(0)} %`;
  const ms = (s) => summary(s);
  console.log('');
  printTable([
    ['pages', 'Markdown', 'PDF', 'total', 'layout', 'render', 'to numbers', 'transfer', 'write', 'shares: render / numbers + transfer / write',
      'exportPdfTo once', 'PSS idle → peak', 'peak while drawing / transferring / writing'],
    ...rows.filter((r) => !r.failure).map((r) => [
      r.layoutPages,
      `${(r.sourceBytes / 1024).toFixed(0)} KiB`,
      `${(r.bytes.median / MiB).toFixed(1)} MiB`,
      ms(r.total),
      ms(r.layout),
      ms(r.render),
      ms(r.toNumbers),
      ms(r.transfer),
      ms(r.write),
      `${share(r, 'render')} / ${((100 * (r.toNumbers.median + r.transfer.median)) / r.total.median).toFixed(0)} % / ${share(r, 'write')}`,
      `${fmt(r.whole)} ms`,
      `${r.idle.toFixed(0)} → ${r.peaks.all.toFixed(0)} MiB`,
      ['draw', 'transfer', 'write'].map((phase) => (r.peaks[phase] ?? 0).toFixed(0)).join(' / ') + ' MiB',
    ]),
  ]);
  for (const r of rows.filter((r) => r.failure)) console.log(`${r.pagesAsked} pages: not measured: ${r.failure}`);
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
