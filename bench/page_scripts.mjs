// The scripts each page loads, and how long the page takes to have run them.
//
//   node bench/page_scripts.mjs                                    (RUNS=5)
//   BASELINE_BIN=/path/to/other/penwick node bench/page_scripts.mjs
//
// For the editor, skills, settings and About pages: how many scripts the page loads as it opens
// (classic scripts, modules and the modules they import), their bytes as packaged and how many
// rounds of fetches one after another they take, and, from the page's navigation start, DOMContentLoaded (every classic script
// and module has run) and the load event; the skills page also to its list shown ("skills-listed"). With BASELINE_BIN the other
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

// The scripts a page loads as it opens, read from the build's assets beside the program: its
// script elements, and every module that a module imports (static imports only; libraries that
// the page loads when first used are not counted). `rounds` counts the fetches that must follow
// one another: the program's scheme gets no look-ahead fetching, so each classic script that is
// not preloaded waits for the one before it, the preloaded ones (scripts and modules named in a
// modulepreload link) come in one round, and a module's imports that are not preloaded are fetched
// together once it has come (a module imported on several paths is fetched at the first).
function pageScripts(binary, page) {
  const assets = path.join(path.dirname(binary), 'assets');
  const html = fs.readFileSync(path.join(assets, page), 'utf8');
  const preloaded = new Set([...html.matchAll(/<link rel="preload" as="script" href="([^"]+)"/g)].map((match) => match[1]));
  const modulesPreloaded = new Set([...html.matchAll(/<link rel="modulepreload" href="([^"]+)"/g)].map((match) => match[1]));
  const files = [];
  const known = new Set();
  let level = [];
  let classicRounds = 0;
  for (const match of html.matchAll(/<script\b([^>]*)\bsrc="([^"]+)"/g)) {
    const file = match[2];
    if (known.has(file)) continue;
    known.add(file);
    if (/type="module"/.test(match[1])) level.push(file);
    else classicRounds += preloaded.has(file) ? 0 : 1;
    files.push({ file, kind: /type="module"/.test(match[1]) ? 'module' : 'classic' });
  }
  if (files.some((file) => preloaded.has(file.file)) || modulesPreloaded.size > 0) classicRounds += 1;
  let moduleRounds = 0;
  while (level.length > 0) {
    if (level.some((module) => !modulesPreloaded.has(module))) moduleRounds += 1;
    const next = [];
    for (const module of level) {
      const text = fs.readFileSync(path.join(assets, module), 'utf8');
      for (const match of text.matchAll(/^\s*(?:import|export)\b[^;]*?\bfrom\s*["']([^"']+)["']|^\s*import\s*["']([^"']+)["']/gm)) {
        const file = path.posix.join(path.posix.dirname(module), match[1] ?? match[2]);
        if (known.has(file)) continue;
        known.add(file);
        files.push({ file, kind: 'module' });
        next.push(file);
      }
    }
    level = next;
  }
  return {
    count: files.length,
    kib: files.reduce((sum, file) => sum + fs.statSync(path.join(assets, file.file)).size, 0) / 1024,
    rounds: classicRounds + moduleRounds,
    urls: files.map((file) => `${file.file}${file.kind === 'module' ? ' (module)' : ''}`),
  };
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
    return {
      contentLoaded: nav.domContentLoadedEventEnd,
      loaded: nav.loadEventEnd,
      marked: mark ? performance.getEntriesByName(mark)[0].startTime : NaN,
    };
  }, spec.mark ?? null);
  return { ...pageScripts(binary, spec.page), ...seen };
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
    console.log(`\n${program}: the scripts each page loads as it opens`);
    for (const spec of PAGES) console.log(`  ${spec.page}: ${runs.get(program)[0][spec.page].urls.join(' ')}`);
  }
  const figure = (program, page, key) => stats(runs.get(program).map((run) => run[page][key]).filter(Number.isFinite));
  const rows = [['page', 'figure', ...programs.map((program) => path.basename(path.dirname(program))), ...(baseline ? ['ratio'] : [])]];
  for (const spec of PAGES) {
    const keys = [
      ['scripts', 'count', ''],
      ['KiB of script', 'kib', 'KiB'],
      ['fetch rounds', 'rounds', ''],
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
