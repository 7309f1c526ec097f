// Typing in the editor with a skill's checks on against off: the same text opened as a skill's
// SKILL.md (checked a moment after each pause) and as another Markdown file (never checked).
//
//   node bench/skill_typing.mjs     (SIZES=2K,64K; KEYS=40; RUNS=3; GAPS=90,420)
//
// One program; for each size the two files hold the same text (a skill whose body is repeated up
// to the size). Each run opens one file, puts the caret in the WYSIWYG body (then in the name
// field) and presses KEYS keys through DevTools key events, GAP ms apart: 90 ms is steady typing
// (the check waits for the pause after the last key), 420 ms lets the check of each key run just
// before the next one arrives, the worst case for a keystroke. A keystroke's figure is from its
// keydown event (capture phase, the event's own time stamp) to the start of the second animation
// frame after it, when the change has been painted. On and off runs alternate.
import path from 'node:path';
import fs from 'node:fs/promises';
import os from 'node:os';
import { launchPenwick, editorPage, sleep } from '../tests/e2e/harness.mjs';
import { waitForBinary, intFromEnv, stats, fmt, printTable } from './common.mjs';

const SIZES = (process.env.SIZES || '2K,64K').split(',');
const KEYS = intFromEnv('KEYS', 40);
const RUNS = intFromEnv('RUNS', 3);
const GAPS = (process.env.GAPS || '90,420').split(',').map(Number);

const bytesOf = (size) => Number.parseInt(size, 10) * (/M$/i.test(size) ? 1 << 20 : /K$/i.test(size) ? 1024 : 1);

function skillText(bytes) {
  const head = '---\nname: bench-skill\ndescription: Measures typing while the skill is checked.\n---\n\n# Bench\n\n';
  const section = (i) =>
    `## Step ${i}\n\nRead the notes, then write a short summary of what changed and why. ` +
    `Keep each line plain; link [the guide](references/guide-${i}.md) when it helps.\n\n- one\n- two\n\n`;
  let text = head;
  for (let i = 1; text.length < bytes; i++) text += section(i);
  return text;
}

// In the page: notes each keydown and, two frames later, how long it took to be painted.
function listenForKeys() {
  globalThis.__latencies = [];
  if (globalThis.__listening) return;
  globalThis.__listening = true;
  document.addEventListener('keydown', (event) => {
    const start = event.timeStamp;
    requestAnimationFrame(() => requestAnimationFrame(() => globalThis.__latencies.push(performance.now() - start)));
  }, true);
}

async function placeCaret(page, where) {
  await page.evaluate((where) => {
    if (where === 'name') {
      penwick.modules.detailsBar.fmName.focus();
      penwick.modules.detailsBar.fmName.setSelectionRange(penwick.modules.detailsBar.fmName.value.length, penwick.modules.detailsBar.fmName.value.length);
      return;
    }
    const { doc } = penwick.editor.wwEditor.view.state;
    let at = null;
    doc.descendants((node, pos) => {
      if (at === null && node.isTextblock && node.textContent.startsWith('Read the notes')) at = pos + 1 + node.content.size;
    });
    penwick.editor.focus();
    penwick.editor.wwEditor.setSelection(at, at);
  }, where);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function typeRun(page, file, where, gap) {
  await page.evaluate((file) => penwick.openPath(file), file);
  await sleep(800);
  await placeCaret(page, where);
  await page.evaluate(listenForKeys);
  await page.evaluate(() => {
    // Counts the checks (the page keeps only the latest mark).
    globalThis.__checks = 0;
    if (globalThis.__observer) return;
    globalThis.__observer = new PerformanceObserver((list) => (globalThis.__checks += list.getEntriesByName('skill-checked').length));
    globalThis.__observer.observe({ entryTypes: ['mark'] });
  });
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(i % 6 === 5 ? 'Space' : 'KeyA');
    await sleep(gap);
  }
  await sleep(1000);
  const latencies = await page.evaluate(() => globalThis.__latencies);
  const checks = await page.evaluate(() => globalThis.__checks);
  return { latencies, checks };
}

async function main() {
  await waitForBinary();
  const app = await launchPenwick();
  try {
    const page = await editorPage(app);
    const rows = [['size', 'where', 'gap', 'checks', 'median on', 'median off', 'p90 on', 'p90 off', 'max on', 'max off', 'checks made']];
    for (const size of SIZES) {
      const text = skillText(bytesOf(size));
      const on = path.join(app.home, 'skills', 'bench-skill', 'SKILL.md');
      const off = path.join(app.home, 'notes', 'bench-skill.md');
      for (const file of [on, off]) {
        await fs.mkdir(path.dirname(file), { recursive: true });
        await fs.writeFile(file, text);
      }
      for (const where of ['body', 'name']) {
        for (const gap of GAPS) {
          const samples = { on: [], off: [] };
          let checks = 0;
          for (let run = 0; run < RUNS; run++) {
            for (const kind of run % 2 ? ['off', 'on'] : ['on', 'off']) {
              const result = await typeRun(page, kind === 'on' ? on : off, where, gap);
              samples[kind].push(...result.latencies);
              if (kind === 'on') checks += result.checks;
            }
          }
          const s = { on: stats(samples.on), off: stats(samples.off) };
          const p90 = (x) => [...x.samples].sort((a, b) => a - b)[Math.floor(x.n * 0.9)];
          rows.push([size, where, `${gap} ms`, `${RUNS}×${KEYS} keys`, fmt(s.on.median), fmt(s.off.median),
            fmt(p90(s.on)), fmt(p90(s.off)), fmt(s.on.max), fmt(s.off.max), String(checks)]);
          console.error(rows[rows.length - 1].join(' | '));
        }
      }
    }
    const [one, five, fifteen] = os.loadavg();
    console.log(`\nKeydown to painted frame, ms (load average ${one.toFixed(2)} ${five.toFixed(2)} ${fifteen.toFixed(2)}, ${os.cpus().length} cores)\n`);
    printTable(rows);
  } finally {
    await app.close();
  }
}

await main();
