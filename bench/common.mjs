// Helpers shared by the whole-program benchmarks: the program to run, deterministic inputs,
// medians, in-page helpers and the memory of a process tree.
import { existsSync, statSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { repoRoot, sleep } from '../tests/e2e/harness.mjs';

export const MiB = 1 << 20;
export const binaryPath = process.env.PENWICK_BIN || path.join(repoRoot, 'build/penwick');

// The program may be being rebuilt: wait until it exists and has not changed for a few seconds.
export async function waitForBinary({ timeout = 600000, quiet = 3000 } = {}) {
  const deadline = Date.now() + timeout;
  let told = false;
  for (;;) {
    if (existsSync(binaryPath)) {
      const age = Date.now() - statSync(binaryPath).mtimeMs;
      if (age >= quiet) return binaryPath;
    }
    if (Date.now() > deadline) throw new Error(`no stable program at ${binaryPath}`);
    if (!told) {
      console.error(`waiting for ${binaryPath} ...`);
      told = true;
    }
    await sleep(1000);
  }
}

export function intFromEnv(name, fallback) {
  const value = Number.parseInt(process.env[name] ?? '', 10);
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

export function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1], n: sorted.length, samples };
}

// Google Benchmark's JSON output: each benchmark's repetitions (real time), by benchmark name.
export function benchmarkSamples(outputJson) {
  const byName = new Map();
  for (const run of JSON.parse(outputJson).benchmarks) {
    if (run.run_type !== 'iteration') continue;
    const name = run.run_name.replace(/\/real_time$/, '');
    if (!byName.has(name)) byName.set(name, []);
    byName.get(name).push(run.real_time);
  }
  return byName;
}

export function fmt(value, digits = 1) {
  if (value >= 1000) return value.toFixed(0);
  if (value >= 100) return value.toFixed(Math.min(digits, 1));
  if (value >= 10) return value.toFixed(Math.max(digits, 1));
  return value.toFixed(Math.max(digits, 2));
}

// "median (min–max)" in the unit given.
export function summary(s, unit = 'ms') {
  return `${fmt(s.median)} ${unit} (${fmt(s.min)}–${fmt(s.max)}, n=${s.n})`;
}

export function printTable(rows) {
  const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => String(row[i]).length)));
  const line = (row) => '| ' + row.map((cell, i) => String(cell).padEnd(widths[i])).join(' | ') + ' |';
  console.log(line(rows[0]));
  console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
  for (const row of rows.slice(1)) console.log(line(row));
}

/* ---------- Inputs: plain functions, so that the pages can run the very same code ---------- */

// Numbered lines with a fixed tail holding quotes and non-ASCII letters; the last line is padded
// with "x" so that the UTF-8 text is exactly `bytes` long. bench/files_bench.cpp makes the same bytes.
export function benchText(bytes) {
  const tail = ': the quick brown fox jumps over the "lazy" dog \u2014 na\u00efve caf\u00e9, 12 \u00d7 3 \u2264 40.\n';
  const extra = 7; // U+2014 and U+2264 take three bytes in UTF-8, the other three letters two
  const parts = [];
  let size = 0;
  for (let i = 1; ; i++) {
    const line = 'Line ' + i + tail;
    if (size + line.length + extra > bytes) break;
    parts.push(line);
    size += line.length + extra;
  }
  if (size < bytes) parts.push('x'.repeat(bytes - size - 1) + '\n');
  return parts.join('');
}

// The byte values that write_binary benchmarks send; the same rule as bench_bytes in files_bench.cpp.
export function benchBytes(count) {
  const data = new Array(count);
  for (let i = 0; i < count; i++) data[i] = (i * 31 + 7) & 0xff;
  return data;
}

// A skill-like Markdown document of at least `bytes` UTF-8 bytes, the same for the same size:
// frontmatter, then sections of headings, paragraphs with inline marks and links, bullet, ordered
// and task lists, fenced code, tables and quotes.
export function markdownDoc(bytes) {
  let seed = 0x5eed1;
  const rand = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = seed;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const between = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const utf8Length = (text) => {
    let n = text.length;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c >= 0x80) n += c >= 0x800 && (c < 0xd800 || c > 0xdfff) ? 2 : 1;
    }
    return n;
  };
  const WORDS = ('skill folder editor markdown request answer claude document section frontmatter ' +
    'description name install link catalogue scan repair window page bridge command settings file ' +
    'value table chart diagram code block list item heading paragraph quote source preview render ' +
    'text line word count title save open recent path user system test result error case rule ' +
    'café naïve résumé — über').split(' ');
  const LANGS = ['js', 'python', 'bash', 'json', 'cpp'];
  const CODE = {
    js: () => `const ${pick(WORDS).replace(/\W/g, 'x')}${between(1, 99)} = await invoke("${pick(WORDS)}", { n: ${between(0, 999)} });`,
    python: () => `    ${pick(WORDS).replace(/\W/g, 'x')}_${between(1, 99)} = load("${pick(WORDS)}", limit=${between(1, 500)})`,
    bash: () => `${pick(['ls', 'grep -n', 'cat', 'wc -l', 'mkdir -p'])} ~/.claude/skills/${pick(WORDS).replace(/\W/g, 'x')}`,
    json: () => `  "${pick(WORDS)}": ${between(0, 9999)},`,
    cpp: () => `  auto ${pick(WORDS).replace(/\W/g, 'x')}${between(1, 99)} = read_file(path_${between(1, 9)});`,
  };
  const phrase = (n) => Array.from({ length: n }, () => pick(WORDS)).join(' ');
  const sentence = () => {
    const words = Array.from({ length: between(6, 18) }, () => pick(WORDS));
    const i = between(0, words.length - 1);
    const mark = rand();
    if (mark < 0.2) words[i] = `**${words[i]}**`;
    else if (mark < 0.35) words[i] = `*${words[i]}*`;
    else if (mark < 0.5) words[i] = '`' + words[i] + '()`';
    else if (mark < 0.6) words[i] = `[${words[i]}](https://example.com/${words[i].replace(/\W/g, '')}/${between(1, 999)})`;
    const text = words.join(' ');
    return text[0].toUpperCase() + text.slice(1) + pick(['.', '.', '.', '?', '!']);
  };
  const paragraph = () => Array.from({ length: between(2, 6) }, sentence).join(' ');
  const blocks = {
    paragraph,
    bullets: () =>
      Array.from({ length: between(3, 7) }, (_, i) =>
        `- ${sentence()}` + (i % 3 === 2 ? `\n  - ${phrase(between(3, 8))}\n  - ${phrase(between(3, 8))}` : ''),
      ).join('\n'),
    ordered: () => Array.from({ length: between(3, 6) }, (_, i) => `${i + 1}. ${sentence()}`).join('\n'),
    tasks: () => Array.from({ length: between(2, 5) }, () => `- [${rand() < 0.5 ? 'x' : ' '}] ${phrase(between(3, 9))}`).join('\n'),
    code: () => {
      const lang = pick(LANGS);
      return '```' + lang + '\n' + Array.from({ length: between(4, 14) }, CODE[lang]).join('\n') + '\n```';
    },
    table: () => {
      const cols = between(3, 5);
      const head = Array.from({ length: cols }, () => pick(WORDS));
      const rows = Array.from({ length: between(3, 8) }, () =>
        Array.from({ length: cols }, (_, c) => (c === cols - 1 ? String(between(0, 9999)) : phrase(between(1, 3)))),
      );
      return [head, head.map(() => '---'), ...rows].map((row) => `| ${row.join(' | ')} |`).join('\n');
    },
    quote: () => `> ${sentence()}\n> ${sentence()}`,
  };
  const weighted = ['paragraph', 'paragraph', 'paragraph', 'paragraph', 'bullets', 'bullets', 'ordered', 'tasks',
    'code', 'code', 'table', 'quote'];

  const parts = [
    '---\nname: bench-skill\ndescription: A long skill document for measuring open and save.\nlicense: MIT\n---\n\n',
    '# Bench skill\n\n' + paragraph() + '\n\n',
  ];
  let size = utf8Length(parts.join(''));
  for (let section = 1; size < bytes; section++) {
    let chunk = `## Section ${section}: ${phrase(between(2, 4))}\n\n`;
    for (let b = between(3, 8); b > 0; b--) {
      if (rand() < 0.15) chunk += `### ${phrase(between(2, 5))}\n\n`;
      chunk += blocks[pick(weighted)]() + '\n\n';
    }
    parts.push(chunk);
    size += utf8Length(chunk);
  }
  parts.push('End of the bench document.\n');
  return parts.join('');
}

/* ---------- The page ---------- */

// Defines these plain functions as globals of the page, for page.evaluate callbacks to call.
export async function installInPage(page, ...functions) {
  for (const fn of functions) {
    await page.evaluate(`globalThis.${fn.name} = ${fn.toString()}; undefined`);
  }
}

// A second DevTools client with a longer protocol bound, for page calls that run for minutes.
export async function longClient(app, protocolTimeout = 20 * 60 * 1000) {
  const browser = await puppeteer.connect({
    browserWSEndpoint: app.browser.wsEndpoint(),
    defaultViewport: null,
    protocolTimeout,
  });
  const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith('penwick://app/index.html'));
  const page = await target.page();
  page.setDefaultTimeout(0);
  return { browser, page };
}

// Times an async step inside the page with performance.now(). `body` runs in the page with `arg`
// and may return its own figures as an object of milliseconds (several phases of one run); else
// the whole call is the figure `ms`. `setup`, when given, runs before each run outside the timing.
// One warm-up run is not counted unless it took longer than two seconds (no JIT warm-up is visible
// at that scale); runs stop after `reps` counted runs or once `budgetMs` is spent, with at least one.
// The page's policy forbids eval, so both functions are defined through DevTools.
export async function timePhases(page, body, arg, { reps = 7, setup = null, budgetMs = Infinity } = {}) {
  await page.evaluate(
    `globalThis.__benchStep = ${body.toString()}; globalThis.__benchSetup = ${setup ? setup.toString() : 'null'}; undefined`,
  );
  const runs = [];
  const began = Date.now();
  for (let i = 0; runs.length < reps; i++) {
    // One evaluate per run, so that the page can paint and settle between runs.
    const figures = await page.evaluate(async (arg) => {
      if (globalThis.__benchSetup) await globalThis.__benchSetup(arg);
      const t = performance.now();
      const own = await globalThis.__benchStep(arg);
      const ms = performance.now() - t;
      return own && typeof own === 'object' ? own : { ms };
    }, arg);
    const slow = Object.values(figures).some((ms) => ms > 2000);
    if (i > 0 || slow) runs.push(figures);
    if (runs.length > 0 && Date.now() - began > budgetMs) break;
  }
  return Object.fromEntries(Object.keys(runs[0]).map((key) => [key, stats(runs.map((r) => r[key]))]));
}

export async function timeInPage(page, body, arg, options) {
  return (await timePhases(page, body, arg, options)).ms;
}

// In the page: records, for every keydown, the time to the task after the next frame; and the long
// tasks. Install it with installInPage; `__keyWatch.stop()` ends it.
export function benchKeyWatch() {
  const watch = { keys: [], longest: 0 };
  const onKey = () => {
    const t = performance.now();
    requestAnimationFrame(() => setTimeout(() => watch.keys.push(performance.now() - t), 0));
  };
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) watch.longest = Math.max(watch.longest, entry.duration);
  });
  observer.observe({ type: 'longtask' });
  document.addEventListener('keydown', onKey, true);
  watch.stop = () => {
    document.removeEventListener('keydown', onKey, true);
    observer.disconnect();
  };
  globalThis.__keyWatch = watch;
}

/* ---------- Memory ---------- */

async function readText(file) {
  try {
    return await fs.readFile(file, 'utf8');
  } catch {
    return null;
  }
}

// The process and all its descendants (the web engine's zygotes, renderers, GPU and utility
// processes), each as { pid, ppid }.
export async function processTree(rootPid) {
  const children = new Map();
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readText(`/proc/${entry}/stat`);
    if (!stat) continue;
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const tree = [];
  const queue = [{ pid: rootPid, ppid: 0 }];
  while (queue.length) {
    const node = queue.shift();
    tree.push(node);
    for (const pid of children.get(node.pid) ?? []) queue.push({ pid, ppid: node.pid });
  }
  return tree;
}

// Each process of the tree with its role. A renderer forked by a zygote keeps the zygote's
// command line, so it is named by its parent.
export async function processRoles(rootPid) {
  const rows = [];
  const roles = new Map();
  for (const { pid, ppid } of await processTree(rootPid)) {
    const cmdline = await readText(`/proc/${pid}/cmdline`);
    if (cmdline === null) continue;
    let role = (cmdline.match(/--type=([\w-]+)/) ?? [])[1] ?? (pid === rootPid ? 'penwick' : path.basename(cmdline.split('\0')[0]));
    if (role === 'zygote' && roles.get(ppid) === 'zygote') role = 'renderer (forked by the zygote)';
    roles.set(pid, role);
    rows.push({ pid, type: role });
  }
  return rows;
}

// Proportional set size (whole, and split into anonymous, file and shared memory) and resident
// size of each process of the tree, in KiB, with its role.
export async function treeMemory(rootPid) {
  const rows = [];
  for (const row of await processRoles(rootPid)) {
    const rollup = await readText(`/proc/${row.pid}/smaps_rollup`);
    if (!rollup) continue;
    const field = (name) => Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) ?? [])[1] ?? 0);
    // What the proportional share is: private and heap memory, mapped files (library code and
    // data, the program's compiled-in assets), shared memory (pixel buffers between processes).
    rows.push({ ...row, pss: field('Pss'), rss: field('Rss'), anon: field('Pss_Anon'), file: field('Pss_File'), shmem: field('Pss_Shmem') });
  }
  return rows;
}

// The renderers once the splash has handed over: the splash window's renderer ends then, which is
// no crash. Its page is gone first, its process a moment later.
async function settledRenderers(app) {
  const renderers = async () => (await processRoles(app.proc.pid)).filter((p) => p.type.startsWith('renderer')).map((p) => p.pid);
  const splashShown = () => app.browser.targets().some((t) => t.url().startsWith('penwick://app/splashscreen'));
  const deadline = Date.now() + 20000;
  while (splashShown() && Date.now() < deadline) await sleep(100);
  let last = await renderers();
  for (let steady = 0; steady < 10 && Date.now() < deadline; ) {
    await sleep(100);
    const now = await renderers();
    steady = now.join() === last.join() ? steady + 1 : 0;
    last = now;
  }
  return { renderers, watched: last };
}

// Whether the page still runs a script, within `ms`.
async function pageAnswers(page, ms) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  const answer = page.evaluate(() => true).catch(() => false);
  return Promise.race([answer, late]).finally(() => clearTimeout(timer));
}

// A page call left waiting by a renderer that died never settles; `guard(promise)` rejects then
// instead (the page's crash event, or a renderer process that has gone), or after `limitMs`.
// Renderers that start later (a print page's) may come and go. A watched renderer that ends while
// the page still answers was another page's (the splash's, when the editor was ready before the
// splash handed over): it is no longer watched.
export async function crashGuard(app, page, { limitMs = Infinity } = {}) {
  let fail;
  const failed = new Promise((_, reject) => (fail = reject));
  failed.catch(() => {});
  page.on('error', (error) => fail(new Error(`the page crashed (${error.message})`)));
  const settled = await settledRenderers(app);
  let watched = settled.watched;
  let probing = false;
  const timer = setInterval(async () => {
    if (probing) return;
    probing = true;
    try {
      const alive = await settled.renderers();
      if (!watched.some((pid) => !alive.includes(pid))) return;
      if (await pageAnswers(page, 30000)) watched = watched.filter((pid) => alive.includes(pid));
      else fail(new Error('the renderer process ended'));
    } finally {
      probing = false;
    }
  }, 2000);
  return {
    guard(promise) {
      if (limitMs === Infinity) return Promise.race([promise, failed]);
      let limit;
      const bound = new Promise((_, reject) => {
        limit = setTimeout(() => reject(new Error(`no answer within ${limitMs / 1000} s`)), limitMs);
      });
      return Promise.race([promise, failed, bound]).finally(() => clearTimeout(limit));
    },
    stop: () => clearInterval(timer),
  };
}
