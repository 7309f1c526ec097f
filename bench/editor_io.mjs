// Opening and saving a Markdown file through the editor page, against the editor library alone.
//
//   node bench/editor_io.mjs     (SIZES=64K,256K,1M by default, e.g. SIZES=1M,10M; REPS=5;
//                                 BUDGET_S=240 seconds of runs per figure, LIMIT_S=1200 for one
//                                 figure before the size is given up)
//
// The document is made by common.mjs markdownDoc (frontmatter, headings, paragraphs with inline
// marks and links, lists, task lists, fenced code, tables, quotes), the same for the same size.
// All times are taken inside the page with performance.now():
//  - open: the page's own openPath(path) until it has returned and the editor holds the text (its
//    last block is the document's last line), then one frame (requestAnimationFrame, then a task)
//    so that layout and paint are counted. Before each run the page starts a new document.
//  - setMarkdown: the library alone: editor.setMarkdown(the same body) and the same frame, on an
//    emptied editor.
//  - type a word: editor.insertText at the top, with the page's change handler, and a frame.
//  - save after the edit: the page's doSave() (composeContent → write_file) until the promise
//    settles; write_file answers after the file is in place, and the script checks the file on disk
//    holds the new word.
//  - save unedited: doSave() right after opening; the page then writes the body as it was read.
//  - getMarkdown: the library alone on the loaded document.
// Each size runs in a fresh program. A figure stops after REPS runs or once BUDGET_S seconds are
// spent (at least one run): the wysiwyg editor's cost grows faster than the text. A renderer that
// dies, or a figure that has not finished within LIMIT_S, ends that size and is reported.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage } from '../tests/e2e/harness.mjs';
import {
  binaryPath, markdownDoc, waitForBinary, intFromEnv, summary, printTable, installInPage, longClient, timePhases,
  timeInPage, treeMemory, crashGuard,
} from './common.mjs';

const REPS = intFromEnv('REPS', 5);
const BUDGET_MS = intFromEnv('BUDGET_S', 240) * 1000;
const LIMIT_MS = intFromEnv('LIMIT_S', 1200) * 1000;
const SIZES = (process.env.SIZES || '64K,256K,1M').split(',').map((text) => {
  const match = /^(\d+)([KM])$/i.exec(text.trim());
  if (!match) throw new Error(`size ${text}: write it as 64K or 1M`);
  return { label: `${match[1]} ${match[2].toUpperCase()}iB`, bytes: Number(match[1]) * (match[2].toUpperCase() === 'K' ? 1024 : 1 << 20) };
});
const LAST_LINE = 'End of the bench document.';

// One frame after a change: the callback of the next animation frame, then a task after its paint.
function benchFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function benchLastBlock() {
  const root = document.querySelector('.toastui-editor-ww-container .ProseMirror');
  return root && root.lastElementChild ? root.lastElementChild.textContent : null;
}

async function measureSize({ label, bytes }) {
  await waitForBinary();
  const app = await launchPenwick();
  const text = markdownDoc(bytes);
  const row = { label, bytes: Buffer.byteLength(text) };
  let step = 'start';
  let stepStart = Date.now();
  let watch = null;
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    watch = await crashGuard(app, page, { limitMs: LIMIT_MS });
    const figure = async (name, promise) => {
      step = name;
      stepStart = Date.now();
      return watch.guard(promise);
    };
    await installInPage(page, benchFrame, benchLastBlock);
    const file = path.join(app.home, 'bench-skill.md');
    await fs.writeFile(file, text);
    const options = { reps: REPS, budgetMs: BUDGET_MS };

    row.open = await figure('open', timeInPage(
      page,
      async ({ file, last }) => {
        await penwick.openPath(file);
        if (penwick.currentPath !== file || benchLastBlock() !== last) throw new Error('the editor does not hold the file');
        await benchFrame();
      },
      { file, last: LAST_LINE },
      { ...options, setup: async () => { penwick.doNew(); await benchFrame(); } },
    ));
    console.log(`${label}: open ${summary(row.open)}`);

    // The body as the page split it off the frontmatter, for the library-alone figures.
    await page.evaluate(() => (globalThis.benchBody = loadedBody));
    row.setMarkdown = await figure('setMarkdown', timeInPage(
      page,
      async ({ last }) => {
        penwick.editor.setMarkdown(globalThis.benchBody, false);
        if (benchLastBlock() !== last) throw new Error('setMarkdown did not take');
        await benchFrame();
      },
      { last: LAST_LINE },
      { ...options, setup: async () => { penwick.editor.setMarkdown('', false); await benchFrame(); } },
    ));
    console.log(`${label}: setMarkdown ${summary(row.setMarkdown)}`);

    // Open once more, then save without an edit: the body goes back as it was read.
    await figure('reopen', page.evaluate(async (file) => { penwick.doNew(); await penwick.openPath(file); }, file));
    row.getMarkdown = await figure('getMarkdown', timeInPage(page, () => { penwick.editor.getMarkdown(); }, null, options));
    console.log(`${label}: getMarkdown ${summary(row.getMarkdown)}`);
    row.saveUnedited = await figure('save unedited', timeInPage(
      page,
      async () => {
        if (penwick.modules.state.bodyEdited) throw new Error('the body counts as edited');
        await penwick.doSave();
      },
      null,
      options,
    ));
    const unedited = await fs.readFile(file, 'utf8');
    if (unedited !== text) throw new Error('an unedited save changed the file');
    console.log(`${label}: save unedited ${summary(row.saveUnedited)}`);

    // A word typed at the top, then a save: the body is now taken from the editor.
    const editAndSave = await figure('type and save', timePhases(
      page,
      async ({ word }) => {
        penwick.editor.moveCursorToStart();
        let t = performance.now();
        penwick.editor.insertText(word);
        await benchFrame();
        const type = performance.now() - t;
        t = performance.now();
        await penwick.doSave();
        return { type, save: performance.now() - t };
      },
      { word: 'Edited ' },
      options,
    ));
    const saved = await fs.readFile(file, 'utf8');
    const found = saved.split('Edited ').length - 1;
    if (found < editAndSave.save.n || !saved.includes(LAST_LINE)) {
      throw new Error(`the saved file holds ${found} edits after ${editAndSave.save.n} counted runs`);
    }
    row.type = editAndSave.type;
    row.saveEdited = editAndSave.save;
    console.log(`${label}: type a word ${summary(row.type)}, save after it ${summary(row.saveEdited)}`);

    const memory = await treeMemory(app.proc.pid);
    row.pss = memory.reduce((sum, p) => sum + p.pss, 0) / 1024;
    await browser.disconnect();
  } catch (error) {
    row.failure = `${step}: ${error.message} after ${((Date.now() - stepStart) / 1000).toFixed(0)} s`;
    console.log(`${label}: ${row.failure}`);
  } finally {
    if (watch) watch.stop();
    await app.close();
  }
  return row;
}

async function main() {
  await waitForBinary();
  console.log(`program: ${binaryPath}; up to ${REPS} runs per figure, ${BUDGET_MS / 1000} s at most each`);
  const rows = [];
  for (const size of SIZES) rows.push(await measureSize(size));
  const ratio = (a, b) => (a && b ? `${(a.median / b.median).toFixed(2)}×` : '—');
  const cell = (s) => (s ? summary(s) : '—');
  console.log('');
  printTable([
    ['document', 'open (page)', 'setMarkdown (library)', 'open / set', 'save after an edit (page)', 'getMarkdown (library)',
      'save / get', 'save unedited', 'type a word', 'PSS after'],
    ...rows.map((r) => [
      `${r.label} (${r.bytes} B)`,
      cell(r.open),
      cell(r.setMarkdown),
      ratio(r.open, r.setMarkdown),
      cell(r.saveEdited),
      cell(r.getMarkdown),
      ratio(r.saveEdited, r.getMarkdown),
      cell(r.saveUnedited),
      cell(r.type),
      r.pss === undefined ? '—' : `${r.pss.toFixed(0)} MiB`,
    ]),
  ]);
  for (const r of rows.filter((r) => r.failure)) console.log(`${r.label}: not measured past ${r.failure}`);
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
