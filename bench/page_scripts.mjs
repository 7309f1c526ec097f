// The scripts each page loads, and how long the page takes to have run them.
//
//   node bench/page_scripts.mjs                                    (RUNS=5)
//   BASELINE_BIN=/path/to/other/penwick node bench/page_scripts.mjs
//
// For the editor, skills, settings and About pages: how many scripts the page fetched (classic
// scripts, modules and the modules they import, preloads), their bytes as packaged, and, from the
// page's navigation start, DOMContentLoaded (every classic script and module has run) and the load
// event; the skills page also to its list shown ("skills-listed"). With BASELINE_BIN the other
// program runs in the same session, alternating with this one run by run, and the table gives
// the ratio of the medians (this one / the other).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor } from '../tests/e2e/harness.mjs';
import { openMenu, popups } from '../tests/e2e/native.mjs';
import { waitForBinary, intFromEnv, stats, summary, printTable, fmt } from './common.mjs';

const RUNS = intFromEnv('RUNS', 5);
const DASH = '\u2014';

// How a page is reached from the editor window, as a person reaches it.
const PAGES = [
  { page: 'index.html', open: null },
  { page: 'skills.html', open: ['ctrl+shift+k'], mark: 'skills-listed' },
  { page: 'settings.html', open: ['ctrl+comma'] },
  { page: 'about.html', open: 'Penwick' },
];

// The packaged bytes of an asset, from the build beside the program.
function assetBytes(binary, url) {
  const file = path.join(path.dirname(binary), 'assets', new URL(url).pathname);
  try {
    return fs.statSync(file).size;
  } catch {
    return NaN;
  }
}

async function pageFigures(app, binary, spec) {
  if (spec.open) {
    await app.xdotool('windowfocus', '--sync', (await app.windowsNamed(`${DASH} Penwick$`))[0]);
    if (Array.isArray(spec.open)) {
      await app.xdotool('key', ...spec.open);
    } else {
      // The first item of that menu.
      const popup = await openMenu(app, spec.open);
      await app.xdotool('mousemove', popup.x + 40, popup.y + 13, 'click', '1');
      await waitFor(async () => (await popups(app)).length === 0, { message: 'the menu to close' });
    }
  }
  const page = await app.page(spec.page, { timeout: 60000 });
  await page.waitForFunction(() => document.readyState === 'complete', { timeout: 60000 });
  if (spec.mark) await page.waitForFunction((mark) => performance.getEntriesByName(mark).length > 0, { timeout: 60000 }, spec.mark);
  const seen = await page.evaluate((mark) => {
    const nav = performance.getEntriesByType('navigation')[0];
    const scripts = performance
      .getEntriesByType('resource')
      .filter((entry) => entry.name.endsWith('.js') && !entry.name.includes('/transfer/'))
      .map((entry) => ({ url: entry.name, start: entry.startTime, end: entry.responseEnd }));
    return {
      scripts,
      contentLoaded: nav.domContentLoadedEventEnd,
      loaded: nav.loadEventEnd,
      marked: mark ? performance.getEntriesByName(mark)[0].startTime : NaN,
    };
  }, spec.mark ?? null);
  // Only what the page asked for while it loaded: libraries loaded when first used come later.
  const loading = seen.scripts.filter((script) => script.start <= seen.contentLoaded);
  return {
    count: loading.length,
    kib: loading.reduce((sum, script) => sum + assetBytes(binary, script.url), 0) / 1024,
    contentLoaded: seen.contentLoaded,
    loaded: seen.loaded,
    marked: seen.marked,
    urls: loading.map((script) => new URL(script.url).pathname),
  };
}

async function oneRun(binary) {
  const app = await launchPenwick({ binary });
  try {
    await editorPage(app);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { timeout: 60000, message: 'the main window' });
    const figures = {};
    for (const spec of PAGES) figures[spec.page] = await pageFigures(app, binary, spec);
    return figures;
  } finally {
    await app.close();
  }
}

async function main() {
  const ours = await waitForBinary();
  const baseline = process.env.BASELINE_BIN;
  const programs = baseline ? [ours, baseline] : [ours];
  console.log(`programs: ${programs.join(', ')}; ${RUNS} runs each after one warm-up; load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  const runs = new Map(programs.map((program) => [program, []]));
  for (const program of programs) await oneRun(program);
  for (let i = 0; i < RUNS; i++) {
    // Alternating which goes first, so that neither always meets a warmer machine.
    for (const program of i % 2 ? [...programs].reverse() : programs) runs.get(program).push(await oneRun(program));
  }
  for (const program of programs) {
    console.log(`\n${program}: scripts fetched while each page loads`);
    for (const spec of PAGES) console.log(`  ${spec.page}: ${runs.get(program)[0][spec.page].urls.join(' ')}`);
  }
  const figure = (program, page, key) => stats(runs.get(program).map((run) => run[page][key]).filter(Number.isFinite));
  const rows = [['page', 'figure', ...programs.map((program) => path.basename(path.dirname(program))), ...(baseline ? ['ratio'] : [])]];
  for (const spec of PAGES) {
    const keys = [
      ['scripts', 'count', ''],
      ['KiB of script', 'kib', 'KiB'],
      ['→ DOMContentLoaded', 'contentLoaded', 'ms'],
      ['→ load', 'loaded', 'ms'],
      ...(spec.mark ? [[`→ ${spec.mark}`, 'marked', 'ms']] : []),
    ];
    for (const [label, key, unit] of keys) {
      const all = programs.map((program) => figure(program, spec.page, key));
      const ratio = baseline && all[1].median ? fmt(all[0].median / all[1].median, 2) : null;
      rows.push([spec.page, label, ...all.map((s) => (unit === 'ms' ? summary(s) : `${fmt(s.median)} ${unit}`)), ...(ratio ? [ratio] : [])]);
    }
  }
  console.log('');
  printTable(rows);
  console.log(`load average at the end: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
