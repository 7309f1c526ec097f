// Switching among 20 open tabs: from the host being asked to show a tab (the path of an open file,
// as Open and the skills window's Edit ask) to the next frame painted in that tab's page, against
// switching documents in one page as before tabs (openPath of the other file, to the frame after
// it), in turns in the same run; and what the tabs cost: renderer processes and the memory of the
// whole process tree with one tab and with all of them.
//
//   node bench/tabs.mjs    (TABS=20  SIZE=16K  REPS=5)
//
// Times cross pages on one clock: performance.timeOrigin + performance.now() in each page.
import os from 'node:os';
import { launchPenwick, waitFor } from '../tests/e2e/harness.mjs';
import { markdownDoc, waitForBinary, intFromEnv, stats, summary, printTable, treeMemory } from './common.mjs';

const TABS = intFromEnv('TABS', 20);
const REPS = intFromEnv('REPS', 5);
const BYTES = intFromEnv('SIZE_KIB', 16) * 1024;
const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');

await waitForBinary();
const names = Array.from({ length: TABS }, (_, i) => `docs/note-${String(i).padStart(2, '0')}.md`);
const app = await launchPenwick({ files: Object.fromEntries(names.map((name) => [name, markdownDoc(BYTES)])) });
const fileOf = (name) => `${app.home}/${name}`;

async function editorPages() {
  const found = [];
  for (const target of app.browser.targets()) {
    if (target.type() !== 'page' || !target.url().startsWith('penwick://app/index.html')) continue;
    const page = await target.page();
    const path = await page.evaluate(() => (typeof penwick === 'undefined' ? undefined : penwick.currentPath)).catch(() => undefined);
    if (path !== undefined) found.push({ page, path });
  }
  return found;
}

async function memory() {
  const rows = await treeMemory(app.proc.pid);
  return {
    pss: rows.reduce((sum, row) => sum + row.pss, 0) / 1024,
    renderers: rows.filter((row) => row.type.startsWith('renderer')).length,
  };
}

const rows = [['figure', 'median (min–max)', 'floor: one page', 'ratio', 'load average']];
try {
  await waitFor(async () => (await editorPages()).length === 1, { message: 'the editor', timeout: 30000 });
  await waitFor(async () => (await app.windowsNamed('Penwick$')).length > 0, { message: 'the main window' });
  const [first] = await editorPages();
  await new Promise((done) => setTimeout(done, 3000));
  const before = await memory();

  // The floor: one page switching between two of the documents, as before tabs.
  const floor = [];
  await first.page.evaluate((path) => penwick.openPath(path), fileOf(names[0]));
  for (let rep = 0; rep < REPS * 4; rep++) {
    floor.push(await first.page.evaluate(async (path) => {
      const start = performance.now();
      await penwick.openPath(path);
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      return performance.now() - start;
    }, fileOf(names[(rep + 1) % 2])));
  }

  // The tabs: every file in its own.
  for (const name of names) {
    await first.page.evaluate((path) => HostBridge.core.invoke('open_in_editor', { path }), fileOf(name));
  }
  await waitFor(async () => (await editorPages()).filter((tab) => tab.path).length === TABS,
    { message: `${TABS} tabs`, timeout: 180000 });
  await new Promise((done) => setTimeout(done, 3000));
  const after = await memory();
  const byPath = new Map((await editorPages()).map((tab) => [tab.path, tab.page]));

  const switches = [];
  for (let rep = 0; rep < REPS; rep++) {
    for (let i = 0; i < TABS; i++) {
      const target = byPath.get(fileOf(names[(i * 7 + rep) % TABS]));
      const shown = await target.evaluate(() => document.visibilityState === 'visible');
      if (shown) continue;
      // The painted frame, as the target page sees it once it is shown.
      await target.evaluate(() => {
        window.__painted = new Promise((done) => {
          const seen = () => {
            if (document.visibilityState !== 'visible') return;
            document.removeEventListener('visibilitychange', seen);
            requestAnimationFrame(() => setTimeout(() => done(performance.timeOrigin + performance.now()), 0));
          };
          document.addEventListener('visibilitychange', seen);
        });
      });
      const start = await first.page.evaluate((path) => {
        const at = performance.timeOrigin + performance.now();
        HostBridge.core.invoke('open_in_editor', { path });
        return at;
      }, fileOf(names[(i * 7 + rep) % TABS]));
      switches.push((await target.evaluate(() => window.__painted)) - start);
    }
  }
  const tab = stats(switches);
  const one = stats(floor);
  rows.push([`switch to a painted tab among ${TABS}`, summary(tab), summary(one), (tab.median / one.median).toFixed(2), load()]);
  rows.push(['renderer processes, 1 tab → all', `${before.renderers} → ${after.renderers}`, '', '', load()]);
  rows.push(['process tree PSS, 1 tab → all (MiB)', `${before.pss.toFixed(0)} → ${after.pss.toFixed(0)}`,
    `${((after.pss - before.pss) / (TABS - 1)).toFixed(1)} MiB a tab`, '', load()]);
} finally {
  await app.close();
}
printTable(rows);
