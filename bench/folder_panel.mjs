// Opening the side panel's Folder on a skill folder of 5,000 files: from the panel shown to the tree
// painted (the page asks the host for the tree, draws it, and the frame after is painted), against
// the host call alone made from the page (`panel_tree`: walk, sort, bound, answer, the bridge both
// ways) and, when files_bench is found, the engine's part alone (BM_panel_tree_call) and a bare
// listing of the folder's names (BM_panel_list_floor), in the same run.
//
//   node bench/folder_panel.mjs    (COUNT=5000  REPS=9; FILES_BENCH=path/to/files_bench)
import os from 'node:os';
import path from 'node:path';
import { existsSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, repoRoot } from '../tests/e2e/harness.mjs';
import { benchmarkSamples, binaryPath, intFromEnv, MiB, printTable, stats, summary, waitForBinary } from './common.mjs';

const execFileAsync = promisify(execFile);
const REPS = intFromEnv('REPS', 9);
const COUNT = intFromEnv('COUNT', 5000);
const load = () => os.loadavg().map((v) => v.toFixed(1)).join(' ');

function findFilesBench() {
  return [process.env.FILES_BENCH, path.join(path.dirname(binaryPath), 'files_bench'),
    path.join(repoRoot, 'build/files_bench')].filter(Boolean).find((file) => existsSync(file)) ?? null;
}

async function cppFigures(bench) {
  const { stdout } = await execFileAsync(bench, [`--benchmark_repetitions=${REPS}`, '--benchmark_format=json',
    '--benchmark_filter=BM_panel_'], { maxBuffer: 64 * MiB });
  return new Map([...benchmarkSamples(stdout)].map(([name, samples]) => [name, stats(samples)]));
}

await waitForBinary();
const bench = findFilesBench();
const cpp = bench ? await cppFigures(bench) : null;
if (!bench) console.log('no files_bench found (FILES_BENCH=...); page figures only');

const files = { 'skill/SKILL.md': '---\nname: panel\ndescription: A folder of many files\n---\n\n# Panel\n' };
for (let i = 0; i < COUNT; i += 1) files[`skill/reference-${i}.md`] = 'x';
const app = await launchPenwick({ files });
try {
  const page = await editorPage(app);
  const skill = path.join(app.home, 'skill/SKILL.md');
  await page.evaluate((p) => penwick.openPath(p), skill);
  const painted = [];
  const hostCall = [];
  let rows = 0;
  for (let rep = 0; rep < REPS + 1; rep += 1) {
    const shown = await page.evaluate(async () => {
      const { sidePanel } = penwick.modules;
      sidePanel.showPanel(false);
      document.getElementById('folder-view').replaceChildren();
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      const start = performance.now();
      sidePanel.showView('folder');
      sidePanel.showPanel(true);
      while (!document.querySelector('#folder-view .tree-row')) await new Promise((done) => setTimeout(done, 0));
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return { ms: performance.now() - start, rows: document.querySelectorAll('#folder-view .tree-row').length };
    });
    const call = await page.evaluate(async (p) => {
      const start = performance.now();
      await penwick.modules.host.hostInvoke('panel_tree', { path: p });
      return performance.now() - start;
    }, skill);
    if (rep === 0) continue; // the first run warms the caches
    painted.push(shown.ms);
    hostCall.push(call);
    rows = shown.rows;
  }
  const paint = stats(painted);
  const call = stats(hostCall);
  const table = [['figure', 'time', 'ratio to the host call', 'ratio to the engine', 'load average']];
  const engine = cpp && cpp.get(`BM_panel_tree_call/${COUNT}`);
  const floor = cpp && cpp.get(`BM_panel_list_floor/${COUNT}`);
  const ratio = (a, b) => (b ? (a.median / b.median).toFixed(2) : '—');
  table.push([`panel shown to tree painted (${rows} rows)`, summary(paint), ratio(paint, call), ratio(paint, engine), load()]);
  table.push(['panel_tree from the page', summary(call), '1.00', ratio(call, engine), load()]);
  if (engine) table.push(['panel_tree in the engine (files_bench)', summary(engine), '', '1.00', load()]);
  if (floor) table.push(['listing the names alone (files_bench)', summary(floor), '', ratio(floor, engine), load()]);
  console.log(`A skill folder of ${COUNT} files, ${REPS} runs each.`);
  printTable(table);
} finally {
  await app.close();
}
