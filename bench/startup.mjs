// Start-up time and memory of the whole program.
//
//   node bench/startup.mjs            (RUNS=9 runs by default; SETTLE_MS=3000 before the memory reading)
//
// Each run starts the real program through the end-to-end harness (its own Xvfb, a temporary
// HOME). Times are taken from the spawn (app.started, set right before it) to the moment the
// editor page had its editor built and its title set, noted by the page itself on the DOM change
// that completes the condition and carried to this process's clock through performance.timeOrigin
// (checked against Date.now() around an evaluate call).
// The harness's own work before the spawn (temporary home, Xvfb) is reported apart. Memory is the
// sum of the proportional set size (smaps_rollup Pss) of the program and all its descendants, read
// SETTLE_MS after the page was ready.
import os from 'node:os';
import { launchPenwick, sleep } from '../tests/e2e/harness.mjs';
import { waitForBinary, intFromEnv, stats, summary, printTable, treeMemory } from './common.mjs';

const RUNS = intFromEnv('RUNS', 9);
const SETTLE_MS = intFromEnv('SETTLE_MS', 3000);
// A debugger attached while the page loads slows its scripts (about 1.5x here), so by default the
// connection is made ATTACH_AFTER_MS after the DevTools endpoint answers and the page's own
// "editor-ready" mark gives the instant; ATTACH=early watches the load from the start instead.
const EARLY = process.env.ATTACH === 'early';
const ATTACH_AFTER_MS = intFromEnv('ATTACH_AFTER_MS', 8000);

// Waits for the editor page as the harness's editorPage does, but checks on every DOM change
// (setting document.title changes the <title> element) and notes the page-clock instant at which
// the condition first held. When the page was already ready at the first check the instant is
// only an upper bound; such runs are counted and reported.
async function readyPage(app) {
  const page = await app.page('index.html', { timeout: 60000 });
  if (!EARLY) {
    await page.waitForFunction(() => performance.getEntriesByName('editor-ready').length > 0, { timeout: 60000 });
    await page.evaluate(() => {
      globalThis.__benchReadyAt = performance.getEntriesByName('editor-ready')[0].startTime;
      globalThis.__benchSeenBusy = true;
    });
    return page;
  }
  await page.waitForFunction(
    () => {
      const ready = typeof penwick !== 'undefined' && penwick.editor && document.title.endsWith(' — Penwick');
      if (!ready) globalThis.__benchSeenBusy = true;
      else if (globalThis.__benchReadyAt === undefined) globalThis.__benchReadyAt = performance.now();
      return ready;
    },
    { polling: 'mutation', timeout: 60000 },
  );
  return page;
}

async function pageTimes(page) {
  // Three readings of the page clock against ours; the one with the narrowest window wins.
  let best = null;
  for (let i = 0; i < 3; i++) {
    const before = Date.now();
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
      return {
        domInteractive: nav.domInteractive,
        modulesEvaluated: mark('modules-evaluated'),
        editorBuilt: mark('editor-built'),
        timeOrigin: performance.timeOrigin,
        now: performance.now(),
        readyAt: globalThis.__benchReadyAt,
        exact: globalThis.__benchSeenBusy === true,
        fetchStart: nav.fetchStart,
        responseEnd: nav.responseEnd,
        title: document.title,
      };
    });
    const after = Date.now();
    const skew = t.timeOrigin + t.now - (before + after) / 2;
    if (!best || after - before < best.window) best = { ...t, skew, window: after - before };
  }
  return best;
}

async function oneRun() {
  await waitForBinary();
  const t0 = Date.now();
  const app = await launchPenwick({ attachAfterMs: EARLY ? 0 : ATTACH_AFTER_MS, env: { PENWICK_START_STEPS: '1' } });
  try {
    const page = await readyPage(app);
    const observed = Date.now();
    const t = await pageTimes(page);
    const spawn = app.started;
    // Page-clock instants on our clock: the skew is subtracted.
    const onOurClock = (pageMs) => t.timeOrigin + pageMs - t.skew;
    const run = {
      harness: spawn - t0,
      toNavigation: onOurClock(0) - spawn,
      toRequest: onOurClock(t.fetchStart) - spawn,
      toTitle: onOurClock(t.readyAt) - spawn,
      pageLoad: t.readyAt - t.responseEnd,
      navigationToReady: t.readyAt,
      // The page's steps, each from the one before: its classic library scripts run (parsing done),
      // its modules evaluated, the editor library's construction, the rest of the page's start.
      toScriptsRun: t.domInteractive,
      modulesRun: t.modulesEvaluated - t.domInteractive,
      editorBuild: t.editorBuilt - t.modulesEvaluated,
      afterBuild: t.readyAt - t.editorBuilt,
      observed: EARLY ? observed - spawn : NaN,
      exact: t.exact,
      skew: t.skew,
      clockWindow: t.window,
      title: t.title,
    };
    // The host's own steps, as it notes them, from the spawn.
    run.hostSteps = new Map([...app.output.matchAll(/^penwick start step: (.+) (\d+)$/gm)].map(([, step, at]) => [step, Number(at) - spawn]));
    await sleep(EARLY ? SETTLE_MS : 0);
    const memory = await treeMemory(app.proc.pid);
    run.pss = memory.reduce((sum, p) => sum + p.pss, 0) / 1024;
    run.rss = memory.reduce((sum, p) => sum + p.rss, 0) / 1024;
    run.processes = memory;
    return run;
  } finally {
    await app.close();
  }
}

async function main() {
  const bin = await waitForBinary();
  console.log(`program: ${bin}; ${RUNS} runs after one warm-up; ${EARLY ? `debugger attached from the start; memory read ${SETTLE_MS} ms after ready` : `debugger attached ${ATTACH_AFTER_MS} ms after its endpoint answered; memory read then`}; load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  await oneRun(); // warm-up: page cache, fontconfig cache
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    const run = await oneRun();
    runs.push(run);
    console.log(
      `run ${i + 1}: title set ${run.toTitle.toFixed(0)} ms after spawn${EARLY ? ` (observed by the harness at ${run.observed} ms)` : ''}, ` +
        `${run.exact ? '' : '(upper bound: ready at first look) '}${run.pss.toFixed(0)} MiB PSS in ${run.processes.length} processes; harness before spawn ${run.harness} ms; ` +
        `clock skew ${run.skew.toFixed(1)} ms ±${(run.clockWindow / 2).toFixed(0)}`,
    );
  }
  const late = runs.filter((r) => !r.exact).length;
  if (late) console.log(`${late} of ${runs.length} runs were already ready at the first look: their start-up figure is an upper bound`);
  const col = (key) => stats(runs.map((r) => r[key]).filter((v) => Number.isFinite(v)));
  console.log('');
  printTable([
    ['figure', 'median (min–max)'],
    ['spawn → editor page ready (editor built, title set)', summary(col('toTitle'))],
    ['  spawn → editor page navigation starts', summary(col('toNavigation'))],
    ['  spawn → the page request is made', summary(col('toRequest'))],
    ['  page received → ready (libraries run, editor built)', summary(col('pageLoad'))],
    ['editor page navigation starts → ready', summary(col('navigationToReady'))],
    ['  navigation starts → library scripts run (page parsed)', summary(col('toScriptsRun'))],
    ['  then the page\'s modules evaluated', summary(col('modulesRun'))],
    ['  then the editor library constructed', summary(col('editorBuild'))],
    ['  then the rest of the page\'s start to ready', summary(col('afterBuild'))],
    ...(EARLY ? [['spawn → ready as seen by the harness (polling)', summary(col('observed'))]] : []),
    ['harness before spawn (temporary home, Xvfb)', summary(col('harness'))],
    ['total PSS, all processes, editor showing', summary(col('pss'), 'MiB')],
    ['total RSS (double counts shared pages)', summary(col('rss'), 'MiB')],
  ]);
  const steps = [...new Set(runs.flatMap((r) => [...r.hostSteps.keys()]))];
  printTable([
    ['the host\'s steps, from the spawn', 'median (min–max)'],
    ...steps.map((step) => [step, summary(stats(runs.map((r) => r.hostSteps.get(step)).filter((v) => Number.isFinite(v))))]),
  ]);
  // Which process holds what, in the run with the median total.
  console.log(`load average at the end: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  const median = [...runs].sort((a, b) => a.pss - b.pss)[runs.length >> 1];
  console.log('\nprocesses of the median-memory run:');
  printTable([
    ['pid', 'role', 'PSS MiB', 'of it anonymous', 'files', 'shared', 'RSS MiB'],
    ...median.processes.map((p) => [p.pid, p.type, ...[p.pss, p.anon, p.file, p.shmem, p.rss].map((kib) => (kib / 1024).toFixed(1))]),
  ]);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
