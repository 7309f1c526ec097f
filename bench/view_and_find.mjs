// What keeping the place costs: a switch between the rich and the Markdown editor of a document
// scrolled to its middle (16, 64 and 128 KiB by default, all in the rich editor), with the part that
// keeps the same text in view (keepViewBeforeSwitch and keepViewAfterSwitch) and without it (both
// made to do nothing), in turns in the same run; and Find Next, which selects the match it
// highlights, against one plain search of the web view for the same word (the floor).
//
//   node bench/view_and_find.mjs    (SIZES=16K,64K,128K  REPS=7)
//
// Times are taken in the page with performance.now(); a switch is timed to the task after the next
// frame, which includes laying the editor out. The document is common.mjs markdownDoc.
import os from 'node:os';
import { launchPenwick, editorPage, waitFor } from '../tests/e2e/harness.mjs';
import { markdownDoc, waitForBinary, intFromEnv, stats, summary, printTable } from './common.mjs';

const REPS = intFromEnv('REPS', 7);
const SIZES = (process.env.SIZES ?? '16K,64K,128K').split(',').map((item) => {
  const match = /^(\d+)K$/i.exec(item.trim());
  if (!match) throw new Error(`size ${item}: write it as 64K`);
  return { label: `${match[1]} KiB`, bytes: Number(match[1]) * 1024 };
});
const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');

await waitForBinary();
const files = Object.fromEntries(SIZES.map(({ bytes }) => [`docs/${bytes}.md`, markdownDoc(bytes)]));
const app = await launchPenwick({ files });
const rows = [['size', 'figure', 'with the place kept', 'floor', 'ratio', 'load average']];
try {
  const page = await editorPage(app);
  await waitFor(async () => (await app.windowsNamed('Penwick$')).length > 0, { message: 'the main window' });
  await page.evaluate(() => {
    // The whole document stays in the rich editor.
    penwick.sourceEditorLength = 1 << 30;
  });
  for (const { label, bytes } of SIZES) {
    await page.evaluate((path) => penwick.openPath(path), `${app.home}/docs/${bytes}.md`);
    const times = { true: { markdown: [], wysiwyg: [] }, false: { markdown: [], wysiwyg: [] } };
    for (let rep = 0; rep < REPS; rep++) {
      for (const keeping of [true, false]) {
        for (const mode of ['markdown', 'wysiwyg']) {
          times[keeping][mode].push(await page.evaluate(async (mode, keeping) => {
            // The view keeping, switched on and off between runs.
            penwick.modules.viewPlace.keepViewOnSwitch(keeping);
            const view = penwick.editor.isWysiwygMode() ? penwick.editor.wwEditor.view : penwick.editor.mdEditor.view;
            view.dom.scrollTop = (view.dom.scrollHeight - view.dom.clientHeight) / 2;
            await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
            const start = performance.now();
            penwick.editor.changeMode(mode);
            await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
            return performance.now() - start;
          }, mode, keeping));
        }
      }
    }
    await page.evaluate(() => {
      penwick.modules.viewPlace.keepViewOnSwitch(true);
    });
    for (const mode of ['markdown', 'wysiwyg']) {
      const kept = stats(times.true[mode]);
      const floor = stats(times.false[mode]);
      rows.push([label, `switch to ${mode}`, summary(kept), summary(floor), (kept.median / floor.median).toFixed(2), load()]);
    }

    // Find Next of a word the document has many times, against one plain search for it.
    const find = [];
    const plain = [];
    await page.evaluate(() => {
      penwick.modules.findReplace.openFindReplace(false);
      document.getElementById('fr-find').value = 'the';
    });
    for (let rep = 0; rep < REPS; rep++) {
      find.push(await page.evaluate(async () => {
        const start = performance.now();
        await penwick.modules.findReplace.frFindNext();
        return performance.now() - start;
      }));
      plain.push(await page.evaluate(async () => {
        const start = performance.now();
        await HostBridge.page.findText('the');
        return performance.now() - start;
      }));
    }
    await page.evaluate(() => penwick.closeFindReplace());
    const findStats = stats(find);
    const plainStats = stats(plain);
    rows.push([label, 'Find Next (selects) / one search', summary(findStats), summary(plainStats),
      (findStats.median / plainStats.median).toFixed(2), load()]);
  }
} finally {
  await app.close();
}
printTable(rows);
