// What keeping drafts costs while typing, and how long a large draft takes to come back.
//
//   node bench/drafts.mjs     (SIZES=64K,1M; KEYS=60 keys per run, typed PACE_MS=100 apart; RUNS=3;
//                              RESTORES=5; ONLY=typing or restore for one part)
//
// Typing: the document (common.mjs markdownDoc; from 512 KiB on in the source editor or the Markdown editor, since the
// WYSIWYG editor takes minutes to load such a document) is opened through the page's openPath, the caret put
// at the end of the first paragraph, and KEYS letters typed with the keyboard, each PACE_MS after
// the one before was painted (about what a fast typist does), so that the page keeps several
// drafts during a run. A key's
// latency is taken inside the page from its keydown to the task after the next frame's paint. The
// same runs with drafts off (the page told that its window closes, after which it keeps no drafts) give the comparison.
// Because a draft is made while the typing goes on, the figure that would show its cost is the
// slowest keys, so the 95th percentile and the maximum are shown beside the median. The time the
// page spends making one draft record (the whole body as it would be saved) is shown apart.
//
// Restore: a document of the largest size is edited, its draft written, the program killed with
// SIGKILL, and the program started again on the same home: the time from the spawn to the page
// holding the restored text (title marked edited, last line present), against the time to the
// ready editor with no draft, polled from node every 20 ms.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, waitFor, sleep } from '../tests/e2e/harness.mjs';
import { markdownDoc, waitForBinary, intFromEnv, stats, summary, printTable, longClient } from './common.mjs';

const KEYS = intFromEnv('KEYS', 60);
const PACE_MS = intFromEnv('PACE_MS', 100);
const RUNS = intFromEnv('RUNS', 3);
const RESTORES = intFromEnv('RESTORES', 5);
const SIZES = (process.env.SIZES || '64K,1M').split(',').map((text) => {
  const match = /^(\d+)([KM])$/i.exec(text.trim());
  if (!match) throw new Error(`size ${text}: write it as 64K or 1M`);
  return { label: `${match[1]} ${match[2].toUpperCase()}iB`, bytes: Number(match[1]) * (match[2].toUpperCase() === 'K' ? 1024 : 1 << 20) };
});

function percentile(samples, p) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// The editor page once its editor is built and its title set; a loaded machine may take a while.
async function editorPage(app) {
  const page = await app.page('index.html', { timeout: 90000 });
  await page.waitForFunction(() => typeof penwick !== 'undefined' && penwick.editor && document.title.endsWith(' \u2014 Penwick'),
    { timeout: 90000 });
  return page;
}

// A document past this size is typed into in the source editor (or, without one, the Markdown editor): the WYSIWYG editor takes minutes
// to load it.
const MARKDOWN_FROM = 512 * 1024;

async function placeCaret(page) {
  // A document this large opens in the source editor: the caret goes to the end of its fourth line.
  if (await page.evaluate(() => penwick.modules.state.sourceShown)) {
    await page.evaluate(() => {
      const line = penwick.modules.sourceEditor.sourceView.state.doc.line(Math.min(4, penwick.modules.sourceEditor.sourceView.state.doc.lines));
      penwick.modules.sourceEditor.sourceView.focus();
      penwick.modules.sourceEditor.sourceView.dispatch({ selection: { anchor: line.to } });
    });
    await page.waitForFunction(() => penwick.modules.sourceEditor.sourceView.hasFocus);
    return;
  }
  if (await page.evaluate(() => penwick.editor.isMarkdownMode())) {
    await page.evaluate(() => {
      penwick.editor.focus();
      penwick.editor.setSelection([3, 1], [3, 1]);
    });
    await page.waitForFunction(() => penwick.editor.mdEditor.view.hasFocus());
    return;
  }
  await page.evaluate(() => {
    const { doc } = penwick.editor.wwEditor.view.state;
    let at = null;
    doc.descendants((node, pos) => {
      if (at === null && node.type.name === 'paragraph') at = pos + node.nodeSize - 1;
    });
    penwick.editor.focus();
    penwick.editor.wwEditor.setSelection(at, at);
  });
  await page.waitForFunction(() => penwick.editor.wwEditor.view.hasFocus());
}

async function typeRun(page) {
  await page.evaluate(() => {
    window.__latencies = [];
    window.__onKey = (event) => {
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => window.__latencies.push(performance.now() - start), 0));
    };
    document.addEventListener('keydown', window.__onKey, true);
  });
  // Each key waits for the one before it to be painted, so that a slow key is not counted again in
  // the keys queued behind it.
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForFunction((n) => window.__latencies.length > n, { timeout: 60000, polling: 10 }, i);
    await sleep(PACE_MS);
  }
  return page.evaluate(() => {
    document.removeEventListener('keydown', window.__onKey, true);
    return window.__latencies;
  });
}

async function typingFigures({ label, bytes }) {
  const rows = [];
  for (const drafts of [true, false]) {
    const samples = [];
    const recordMs = [];
    const clients = [];
    for (let run = 0; run < RUNS; run++) {
      const app = await launchPenwick();
      try {
        await editorPage(app);
        const { browser, page } = await longClient(app);
        clients.push(browser);
        const file = path.join(app.home, 'bench.md');
        fs.writeFileSync(file, markdownDoc(bytes));
        if (bytes >= MARKDOWN_FROM) await page.evaluate(() => penwick.editor.changeMode('markdown', true));
        if (!(await page.evaluate((p) => penwick.openPath(p), file))) throw new Error(`${label}: the document did not open`);
        // A page that is closing keeps no more drafts.
        if (!drafts) await page.evaluate(() => { penwick.draftBeforeClose(); });
        await placeCaret(page);
        samples.push(...(await typeRun(page)));
        if (drafts) {
          await waitFor(() => fs.existsSync(app.stateDir) && fs.readdirSync(app.stateDir).some((f) => f.startsWith('draft-')),
            { message: 'a draft on disk' });
          recordMs.push(await page.evaluate(() => {
            const t = performance.now();
            JSON.stringify(penwick.modules.drafts.draftRecord());
            return performance.now() - t;
          }));
        }
      } finally {
        for (const client of clients.splice(0)) await client.disconnect().catch(() => {});
        await app.close();
      }
    }
    const s = stats(samples);
    rows.push([`${label}${bytes >= MARKDOWN_FROM ? ' (source editor)' : ''}`, drafts ? 'on' : 'off', summary(s), percentile(samples, 95).toFixed(1) + ' ms', s.max.toFixed(1) + ' ms',
      drafts ? summary(stats(recordMs)) : '—']);
    console.error(`${label} drafts ${drafts ? 'on' : 'off'}: ${summary(s)}`);
  }
  return rows;
}

async function readyTime(options, check) {
  const app = await launchPenwick(options);
  const page = await app.page('index.html', { timeout: 60000 });
  await waitFor(() => page.evaluate(check), { interval: 20, timeout: 3 * 60000, message: 'the page ready' });
  return { app, ms: Date.now() - app.started };
}

async function restoreFigures({ label, bytes }) {
  const restored = [];
  const plain = [];
  for (let run = 0; run < RESTORES; run++) {
    let app = await launchPenwick();
    await editorPage(app);
    const { browser, page } = await longClient(app);
    const file = path.join(app.home, 'bench.md');
    fs.writeFileSync(file, markdownDoc(bytes));
    if (bytes >= MARKDOWN_FROM) await page.evaluate(() => penwick.editor.changeMode('markdown', true));
    await page.evaluate((p) => penwick.openPath(p), file);
    await placeCaret(page);
    await page.keyboard.type('restored');
    await waitFor(() => fs.existsSync(app.stateDir) && fs.readdirSync(app.stateDir)
      .some((f) => f.startsWith('draft-') && fs.statSync(path.join(app.stateDir, f)).size > bytes / 2),
    { timeout: 30000, message: 'the draft on disk' });
    await app.kill();
    await browser.disconnect().catch(() => {});
    await app.close({ keepHome: true });
    let timed = await readyTime({ home: app.home },
      () => typeof penwick !== 'undefined' && penwick.editor && document.title.startsWith('\u25CF') &&
        (penwick.modules.state.sourceShown ? penwick.modules.sourceEditor.sourceText() : penwick.editor.getMarkdown()).includes('End of the bench document.'));
    restored.push(timed.ms);
    await timed.app.close();
    timed = await readyTime({}, () => typeof penwick !== 'undefined' && penwick.editor && document.title.endsWith(' \u2014 Penwick'));
    plain.push(timed.ms);
    await timed.app.close();
  }
  return [[`${label} draft`, summary(stats(restored))], ['no draft (editor ready)', summary(stats(plain))]];
}

await waitForBinary();
console.log(`load average before: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
const ONLY = process.env.ONLY || 'typing,restore';
const typing = [['document', 'drafts', 'key to paint, median (min–max)', '95th percentile', 'slowest', 'one draft record']];
if (ONLY.includes('typing')) {
  for (const size of SIZES) typing.push(...(await typingFigures(size)));
  printTable(typing);
}
if (ONLY.includes('restore')) {
  const restore = [['start to restored text', 'time']];
  restore.push(...(await restoreFigures(SIZES[SIZES.length - 1])));
  printTable(restore);
}
console.log(`load average after: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
