// Large documents in the editor page: opening in the source editor (1 and 10 MiB by default) and
// in the rich editor (16, 64 and 256 KiB), typing in each, and a save after an edit, each against the
// library alone in the same run; the longest task while typing; the load average with each figure.
//
//   node bench/large_documents.mjs    (SOURCE_SIZES=1M,10M  RICH_SIZES=16K,64K,256K  REPS=5  KEYS=30)
//
// The document is common.mjs markdownDoc. Times are taken in the page with performance.now():
//  - open: the page's openPath(path) until it returns with the text in place, then one frame
//    (requestAnimationFrame, then a task). The rich figures raise the page's source editor limit so
//    that the document opens there. Library alone: a CodeMirror view made on the same text with the
//    page's own extensions, or the rich editor's setMarkdown on an emptied editor, and the frame.
//  - read_file: the host call alone, the share of an open that is the bridge's.
//  - per key: from the keydown to the task after the next frame, for KEYS keys typed through
//    DevTools 40 ms apart; library alone: the same keys in a bare CodeMirror view holding the same
//    text, or in the rich editor with the page's change handler taken off (done last); for the
//    source editor also a bare view with the editor's own extensions (sourceEditorExtensions: the
//    Markdown language, highlighting, wrapping, history), the library's share in that make-up.
//  - longest task: the longest "longtask" entry seen while the keys were typed.
//  - save after an edit: one word inserted, then doSave() until write_file has answered; the
//    script checks the file on disk.
// A build without the source editor (an older one, for before/after figures) gives the rich figures.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, sleep } from '../tests/e2e/harness.mjs';
import { benchKeyWatch, markdownDoc, waitForBinary, intFromEnv, summary, printTable, installInPage, longClient, timeInPage, stats } from './common.mjs';

const REPS = intFromEnv('REPS', 5);
const KEYS = intFromEnv('KEYS', 30);
const sizes = (text) => text.split(',').filter(Boolean).map((item) => {
  const match = /^(\d+)([KM])$/i.exec(item.trim());
  if (!match) throw new Error(`size ${item}: write it as 256K or 1M`);
  return { label: `${match[1]} ${match[2].toUpperCase()}iB`, bytes: Number(match[1]) * (match[2].toUpperCase() === 'K' ? 1024 : 1 << 20) };
});
const SOURCE_SIZES = sizes(process.env.SOURCE_SIZES ?? '1M,10M');
const RICH_SIZES = sizes(process.env.RICH_SIZES ?? '16K,64K,256K');

const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');
const rows = [['size', 'editor', 'figure', 'page', 'library alone', 'load average']];

function benchFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// A layer over the page's editors, for a bench view of its own.
function benchHolder(id = '') {
  const holder = document.createElement('div');
  if (id) holder.id = id;
  holder.style.cssText = 'position:fixed;inset:80px 0 0 0;background:white;z-index:5';
  document.body.appendChild(holder);
  return holder;
}

// A CodeMirror view holding the source editor's text, focused near its start: bare, or made up
// with the editor's own extensions.
function benchBareView(madeUp) {
  const extensions = madeUp ? penwick.modules.sourceEditor.sourceEditorExtensions() : [];
  const view = new CodeMirror.view.EditorView({
    state: CodeMirror.state.EditorState.create({ doc: penwick.modules.sourceEditor.sourceText(), extensions }), parent: benchHolder('bench-bare') });
  view.focus();
  view.dispatch({ selection: { anchor: 200 } });
}

async function typeKeys(page, focus) {
  await page.evaluate(focus);
  await sleep(300);
  await page.evaluate(benchKeyWatch);
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 6 === 5 ? 'Space' : 'KeyA');
    await sleep(40);
  }
  await sleep(300);
  return page.evaluate(() => {
    __keyWatch.stop();
    return { keys: __keyWatch.keys, longest: __keyWatch.longest };
  });
}

const keyFigure = (typed) => `${summary(stats(typed.keys))}, longest task ${typed.longest.toFixed(0)} ms`;

async function measure(size, editorKind, hasSource) {
  await waitForBinary();
  const app = await launchPenwick();
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    await installInPage(page, benchFrame, benchHolder, benchBareView);
    const text = markdownDoc(size.bytes);
    const file = path.join(app.home, 'large.md');
    await fs.writeFile(file, text);
    const body = await page.evaluate((text) => penwick.modules.frontmatter.parseFrontmatter(text).body, text);
    const inSource = editorKind === 'source';
    if (hasSource) await page.evaluate((inSource) => { penwick.sourceEditorLength = inSource ? 200000 : Infinity; }, inSource);
    const options = { reps: REPS };
    const add = (figure, pageMs, aloneMs) => rows.push([size.label, editorKind, figure, pageMs, aloneMs, load()]);

    const read = await timeInPage(page, (file) => penwick.modules.host.hostInvoke('read_file', { path: file }), file, options);
    const open = await timeInPage(page, async ({ file, inSource }) => {
      await penwick.openPath(file);
      if (penwick.currentPath !== file) throw new Error('the file did not open');
      if (inSource !== penwick.modules.state.sourceShown) throw new Error('opened in the other editor');
      await benchFrame();
    }, { file, inSource }, { ...options, setup: () => penwick.doNew() });
    const alone = inSource
      ? await timeInPage(page, async (body) => {
        const holder = benchHolder();
        const view = new CodeMirror.view.EditorView({ state: CodeMirror.state.EditorState.create({ doc: body, extensions: penwick.modules.sourceEditor.sourceExtensions() }), parent: holder });
        await benchFrame();
        view.destroy();
        holder.remove();
      }, body, options)
      : await timeInPage(page, async (body) => {
        penwick.editor.setMarkdown(body, false);
        await benchFrame();
      }, body, { ...options, setup: () => penwick.editor.setMarkdown('', false) });
    add('open', summary(open), summary(alone));
    add('read_file (part of open)', summary(read), '');

    await page.evaluate((file) => penwick.openPath(file), file);
    const focus = inSource
      ? () => { penwick.modules.sourceEditor.sourceView.focus(); penwick.modules.sourceEditor.sourceView.dispatch({ selection: { anchor: 200 } }); }
      : () => { penwick.editor.focus(); penwick.editor.wwEditor.setSelection(5, 5); };
    const typed = await typeKeys(page, focus);
    const savedMs = await page.evaluate(async () => {
      const t = performance.now();
      await penwick.doSave();
      return performance.now() - t;
    });
    const saved = await fs.readFile(file, 'utf8');
    if (!saved.includes('aaaaa a')) throw new Error('the save did not write the typed text');

    const aloneTyped = inSource
      ? await typeKeys(page, () => benchBareView(false))
      : await typeKeys(page, () => {
        penwick.editor.off('change');
        penwick.editor.focus();
        penwick.editor.wwEditor.setSelection(5, 5);
      });
    add('per key', keyFigure(typed), keyFigure(aloneTyped));
    if (inSource) {
      // The same bare view made up as the page's editor (language, highlighting, wrapping, history):
      // what the library itself costs per key in that make-up, apart from the page's listening.
      await page.evaluate(() => document.getElementById('bench-bare').remove());
      const madeUpTyped = await typeKeys(page, () => benchBareView(true));
      add('per key, library in the editor\'s make-up', '', keyFigure(madeUpTyped));
    }
    add('save after an edit', `${savedMs.toFixed(1)} ms`, '');
    await browser.disconnect();
  } catch (error) {
    rows.push([size.label, editorKind, 'failed', String(error.message || error).slice(0, 80), '', load()]);
  } finally {
    await app.close();
  }
}

const hasSourceEditor = async () => {
  const app = await launchPenwick();
  try {
    const page = await editorPage(app);
    return await page.evaluate(() => typeof penwick.modules.sourceEditor.sourceText === 'function');
  } finally {
    await app.close();
  }
};

const hasSource = await hasSourceEditor();
if (hasSource) for (const size of SOURCE_SIZES) await measure(size, 'source', true);
for (const size of RICH_SIZES) await measure(size, 'rich', hasSource);
printTable(rows);
