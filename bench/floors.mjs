// Penwick against its floors, in one run: each figure beside the same work done by the bare engine
// or the bare library in the same web view, the two taken in turns so that the machine's load falls
// on both, and printed as a ratio with the goal it is held to.
//
//   node bench/floors.mjs   (ROUNDS=3  KEYS=30  ONLY=typing,open,save,bridge,startup
//                            RICH_SIZES=16K,64K,256K  SOURCE_SIZES=1M,10M  START_RUNS=5
//                            BASELINE_BIN=/path/to/other/penwick: its start-up too, in the same turns)
//
// Floors:
//  - typing in the rich editor: a bare contenteditable div holding the rich editor's own blocks
//    (its HTML as shown), and the same with `content-visibility: auto` on the top-level blocks;
//  - typing in the source editor: a bare CodeMirror view on the same text, and one made up with the
//    editor's own extensions (language, highlighting, wrapping, history);
//  - opening: the rich editor's own setMarkdown on an emptied editor; a CodeMirror view made on the
//    text with and without the editor's extensions;
//  - saving after an edit, read_file and write_file: the C++ call on the same bytes (files_bench);
//  - start-up and memory: bench/bare_webview, a bare web view window made the way Penwick makes its
//    windows, loading an empty page.
// Per key: from the keydown to the task after the next frame (as bench/large_documents.mjs), the
// median over KEYS keys, and the longest task seen while typing, which starts once the page is idle
// after the open. Medians over ROUNDS rounds.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, sleep, waitFor } from '../tests/e2e/harness.mjs';
import {
  benchKeyWatch, benchmarkSamples, binaryPath, fmt, installInPage, intFromEnv, longClient, markdownDoc, printTable, stats,
  timeInPage, treeMemory, waitForBinary,
} from './common.mjs';

const execFileAsync = promisify(execFile);
const ROUNDS = intFromEnv('ROUNDS', 3);
const KEYS = intFromEnv('KEYS', 30);
const START_RUNS = intFromEnv('START_RUNS', 5);
const ONLY = new Set((process.env.ONLY ?? 'typing,open,save,bridge,startup').split(','));
const sizes = (text) => text.split(',').filter(Boolean).map((item) => {
  const [, count, unit] = /^(\d+)([KM])$/i.exec(item.trim());
  return { label: `${count} ${unit.toUpperCase()}iB`, bytes: Number(count) * (unit.toUpperCase() === 'K' ? 1024 : 1 << 20) };
});
const RICH_SIZES = sizes(process.env.RICH_SIZES ?? '16K,64K,256K');
const SOURCE_SIZES = sizes(process.env.SOURCE_SIZES ?? '1M,10M');
const binDir = path.dirname(binaryPath);
const FILES_BENCH = process.env.FILES_BENCH || path.join(binDir, 'files_bench');
const BARE_WEBVIEW = process.env.BARE_WEBVIEW || path.join(binDir, 'bare_webview');
const BASELINE_BIN = process.env.BASELINE_BIN || '';

const rows = [['figure', 'Penwick', 'floor', 'floor is', 'ratio', 'goal', 'load']];
const load = () => os.loadavg()[0].toFixed(1);
const median = (values) => stats(values).median;
function add(figure, penwick, floor, floorName, goal) {
  const ratio = floor > 0 ? penwick / floor : NaN;
  rows.push([figure, `${fmt(penwick)} ms`, `${fmt(floor)} ms`, floorName, `${ratio.toFixed(2)}×`, goal, load()]);
}

/* ---------- In the page ---------- */

function benchFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// A layer over the page's editors holding a floor of its own; the last one is removed first.
function benchLayer() {
  document.getElementById('bench-layer')?.remove();
  const layer = document.createElement('div');
  layer.id = 'bench-layer';
  layer.style.cssText = 'position:fixed;inset:80px 0 0 0;background:white;z-index:5;overflow:auto';
  document.body.appendChild(layer);
  return layer;
}

// A bare contenteditable div holding the rich editor's blocks as shown, caret in its first block.
function benchBareRich(visibility) {
  const shown = document.querySelector('.toastui-editor-ww-container .ProseMirror');
  const layer = benchLayer();
  const div = document.createElement('div');
  div.contentEditable = 'true';
  div.className = shown.className;
  div.innerHTML = shown.innerHTML;
  div.style.cssText = 'outline:none;padding:16px 25px';
  if (visibility) for (const block of div.children) block.style.cssText += ';content-visibility:auto;contain-intrinsic-size:auto 40px';
  layer.appendChild(div);
  div.focus();
  const text = document.createTreeWalker(div, NodeFilter.SHOW_TEXT).nextNode();
  getSelection().collapse(text, Math.min(5, text.length));
}

function benchBareSource(madeUp) {
  const extensions = madeUp ? penwick.modules.sourceEditor.sourceEditorExtensions() : [];
  const view = new CodeMirror.view.EditorView({
    state: CodeMirror.state.EditorState.create({ doc: penwick.modules.sourceEditor.sourceText(), extensions }),
    parent: benchLayer(),
  });
  view.focus();
  view.dispatch({ selection: { anchor: 200 } });
}

/* ---------- Driving ---------- */

// Types KEYS keys after `focus` ran in the page; the median per key and the longest task.
async function typeKeys(page, focus, arg) {
  await page.evaluate(focus, arg);
  await sleep(300);
  await page.evaluate(benchKeyWatch);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 6 === 5 ? 'Space' : 'KeyA');
    await sleep(40);
  }
  await sleep(300);
  const typed = await page.evaluate(() => {
    __keyWatch.stop();
    document.getElementById('bench-layer')?.remove();
    return { keys: __keyWatch.keys, longest: __keyWatch.longest };
  });
  return { perKey: median(typed.keys), longest: typed.longest };
}

async function withEditor(body) {
  await waitForBinary();
  const app = await launchPenwick();
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    await installInPage(page, benchFrame, benchLayer, benchBareRich, benchBareSource, benchKeyWatch);
    await body(app, page);
    await browser.disconnect();
  } finally {
    await app.close();
  }
}

async function openDocument(app, page, size, inSource) {
  const file = path.join(app.home, `doc-${size.bytes}.md`);
  await fs.writeFile(file, markdownDoc(size.bytes));
  await page.evaluate((inSource) => { penwick.sourceEditorLength = inSource ? 200000 : Infinity; }, inSource);
  await page.evaluate((file) => penwick.openPath(file), file);
  return file;
}

// What an open leaves for the page's idle time (the first save prepared ahead, the outline) is done
// before the typing starts, as it is before a person's first key: the page has been idle three times
// in a row for most of a frame, or ten seconds have passed.
function settle(page) {
  return page.evaluate(() => new Promise((done) => {
    const until = performance.now() + 10000;
    let quiet = 0;
    const check = (idle) => {
      quiet = idle.timeRemaining() >= 40 ? quiet + 1 : 0;
      if (quiet >= 3 || performance.now() > until) done();
      else setTimeout(() => requestIdleCallback(check), 20);
    };
    requestIdleCallback(check);
  }));
}

const focusRich = () => { penwick.editor.focus(); penwick.editor.wwEditor.setSelection(5, 5); };
const focusSource = () => {
  const view = penwick.modules.sourceEditor.sourceView;
  view.focus();
  view.dispatch({ selection: { anchor: 200 } });
};

async function typingFigures() {
  for (const size of RICH_SIZES) {
    const own = [], bare = [], visible = [], longest = [];
    await withEditor(async (app, page) => {
      await openDocument(app, page, size, false);
      await settle(page);
      for (let round = 0; round < ROUNDS; round++) {
        const typed = await typeKeys(page, focusRich);
        own.push(typed.perKey);
        longest.push(typed.longest);
        bare.push((await typeKeys(page, benchBareRich, false)).perKey);
        visible.push((await typeKeys(page, benchBareRich, true)).perKey);
      }
    });
    const goal = size.bytes > 64 * 1024 ? '≤ 2×' : '≤ 1.5×';
    add(`per key, rich, ${size.label}`, median(own), median(bare), 'contenteditable, same blocks', goal);
    add(`per key, rich, ${size.label}`, median(own), median(visible), '… with content-visibility', goal);
    rows.push([`longest task typing, rich, ${size.label}`, `${fmt(Math.max(...longest))} ms`, '', '', '', '≤ 50 ms', load()]);
  }
  for (const size of SOURCE_SIZES) {
    const own = [], bare = [], madeUp = [], longest = [];
    await withEditor(async (app, page) => {
      await openDocument(app, page, size, true);
      await settle(page);
      for (let round = 0; round < ROUNDS; round++) {
        const typed = await typeKeys(page, focusSource);
        own.push(typed.perKey);
        longest.push(typed.longest);
        madeUp.push((await typeKeys(page, benchBareSource, true)).perKey);
        bare.push((await typeKeys(page, benchBareSource, false)).perKey);
      }
    });
    add(`per key, source, ${size.label}`, median(own), median(madeUp), 'CodeMirror, editor\'s make-up', '≤ 1.2×');
    add(`per key, source, ${size.label}`, median(own), median(bare), 'bare CodeMirror', '');
    rows.push([`longest task typing, source, ${size.label}`, `${fmt(Math.max(...longest))} ms`, '', '', '', '≤ 50 ms', load()]);
  }
}

async function openFigures() {
  const cases = [
    { size: sizes('64K')[0], inSource: false },
    { size: sizes('10M')[0], inSource: true },
  ];
  for (const { size, inSource } of cases) {
    await withEditor(async (app, page) => {
      const file = await openDocument(app, page, size, inSource);
      const text = await fs.readFile(file, 'utf8');
      const body = await page.evaluate((text) => penwick.modules.frontmatter.parseFrontmatter(text).body, text);
      const own = [], floor = [];
      for (let round = 0; round < ROUNDS; round++) {
        own.push((await timeInPage(page, async (file) => {
          await penwick.openPath(file);
          if (penwick.currentPath !== file) throw new Error('the file did not open');
          await benchFrame();
        }, file, { reps: 1, setup: () => penwick.doNew() })).median);
        floor.push(inSource
          ? (await timeInPage(page, async (body) => {
            const view = new CodeMirror.view.EditorView({ state: CodeMirror.state.EditorState.create({ doc: body }), parent: benchLayer() });
            await benchFrame();
            view.destroy();
            document.getElementById('bench-layer').remove();
          }, body, { reps: 1 })).median
          : (await timeInPage(page, async (body) => {
            penwick.editor.setMarkdown(body, false);
            await benchFrame();
          }, body, { reps: 1, setup: () => penwick.editor.setMarkdown('', false) })).median);
      }
      if (inSource) add(`open, source, ${size.label}`, median(own), median(floor), 'CodeMirror alone on the text', '≤ 3×');
      else add(`open, rich, ${size.label}`, median(own), median(floor), 'the library\'s setMarkdown', '≤ 1.2×');
    });
  }
}

// The C++ calls on the same bytes, by name ("BM_write_file/10"), medians in milliseconds.
async function cppFloors() {
  try {
    const { stdout } = await execFileAsync(FILES_BENCH, [
      '--benchmark_filter=BM_(read_file|write_file)/(1|10)/', `--benchmark_repetitions=${Math.max(3, ROUNDS)}`,
      '--benchmark_format=json'], { maxBuffer: 1 << 26 });
    return new Map([...benchmarkSamples(stdout)].map(([name, samples]) => [name, median(samples)]));
  } catch (error) {
    console.log(`no C++ floors (${FILES_BENCH}: ${error.message.split('\n')[0]}); build files_bench or set FILES_BENCH`);
    return null;
  }
}

async function saveAndBridgeFigures() {
  const floors = await cppFloors();
  if (!floors) return;
  for (const size of sizes('1M,10M')) {
    await withEditor(async (app, page) => {
      const file = await openDocument(app, page, size, true);
      const mib = size.bytes >> 20;
      if (ONLY.has('save')) {
        const own = [];
        for (let round = 0; round < ROUNDS; round++) {
          own.push(await page.evaluate(async (round) => {
            const view = penwick.modules.sourceEditor.sourceView;
            view.dispatch({ changes: { from: 200, insert: `edit${round} ` } });
            const t = performance.now();
            await penwick.doSave();
            return performance.now() - t;
          }, round));
        }
        if (!(await fs.readFile(file, 'utf8')).includes('edit0 ')) throw new Error('the save did not write the edit');
        add(`save after an edit, ${size.label}`, median(own), floors.get(`BM_write_file/${mib}`), 'write_file, the C++ call', '≤ 3×');
      }
      if (ONLY.has('bridge') && mib === 10) {
        const text = await fs.readFile(file, 'utf8');
        const read = await timeInPage(page, (file) => penwick.modules.host.hostInvoke('read_file', { path: file }), file, { reps: ROUNDS });
        add(`read_file, ${size.label}`, read.median, floors.get(`BM_read_file/${mib}`), 'the C++ call', '≤ 3×');
        const target = path.join(app.home, 'written.md');
        await page.evaluate((text) => { globalThis.__benchText = text; }, text);
        const write = await timeInPage(page, (target) => penwick.modules.host.hostInvoke('write_file', { path: target, contents: globalThis.__benchText }), target, { reps: ROUNDS });
        add(`write_file, ${size.label}`, write.median, floors.get(`BM_write_file/${mib}`), 'the C++ call', '≤ 3×');
      }
    });
  }
}

/* ---------- Start-up ---------- */

// The program's memory: the proportional set size of it and every process it started, in MiB.
const memoryMiB = async (pid) => (await treeMemory(pid)).reduce((sum, row) => sum + row.pss, 0) / 1024;

// From the spawn to the editor page's own "editor-ready" mark, and the memory with the editor showing.
async function penwickStart(binary = binaryPath) {
  await waitForBinary();
  const app = await launchPenwick({ binary, attachAfterMs: 8000 });
  try {
    const page = await app.page('index.html', { timeout: 60000 });
    await page.waitForFunction(() => performance.getEntriesByName('editor-ready').length > 0, { timeout: 60000 });
    const before = Date.now();
    const t = await page.evaluate(() => ({
      origin: performance.timeOrigin, now: performance.now(), ready: performance.getEntriesByName('editor-ready')[0].startTime,
    }));
    const skew = t.origin + t.now - (before + Date.now()) / 2;
    return { ms: t.origin + t.ready - skew - app.started, memory: await memoryMiB(app.proc.pid) };
  } finally {
    await app.close();
  }
}

// The bare window: from the spawn to its empty page loaded (the wall clock it prints), and its memory.
async function bareStart() {
  const app = await launchPenwick({ binary: BARE_WEBVIEW, attachAfterMs: 8000 });
  try {
    const [, epoch] = await waitFor(() => /ready (\d+)/.exec(app.output), { timeout: 60000, message: 'the bare page loaded' });
    await sleep(1000);
    return { ms: Number(epoch) - app.started, memory: await memoryMiB(app.proc.pid) };
  } finally {
    await app.close();
  }
}

async function startFigures() {
  try {
    await fs.access(BARE_WEBVIEW);
  } catch {
    console.log(`no ${BARE_WEBVIEW}: build the target bare_webview or set BARE_WEBVIEW`);
    return;
  }
  const own = [], baseline = [], bare = [];
  for (let run = 0; run < START_RUNS; run++) {
    own.push(await penwickStart());
    if (BASELINE_BIN) baseline.push(await penwickStart(BASELINE_BIN));
    bare.push(await bareStart());
  }
  const startRows = (runs, name) => {
    add(`spawn → editor ready${name}`, median(runs.map((r) => r.ms)), median(bare.map((r) => r.ms)), 'bare web view window, empty page', '≤ 1.5×');
    const memory = median(runs.map((r) => r.memory));
    const floor = median(bare.map((r) => r.memory));
    rows.push([`memory (PSS), editor showing${name}`, `${memory.toFixed(1)} MiB`, `${floor.toFixed(1)} MiB`, 'bare web view window',
      `${(memory / floor).toFixed(2)}×`, '≤ 1.2×', load()]);
  };
  startRows(own, '');
  if (BASELINE_BIN) startRows(baseline, ` (baseline ${path.basename(path.dirname(BASELINE_BIN))})`);
}

if (ONLY.has('typing')) await typingFigures();
if (ONLY.has('open')) await openFigures();
if (ONLY.has('save') || ONLY.has('bridge')) await saveAndBridgeFigures();
if (ONLY.has('startup')) await startFigures();
printTable(rows);
