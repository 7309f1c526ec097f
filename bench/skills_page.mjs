// The skills window with many catalogued skills: from the window opening to the list shown, and
// each keystroke in the filter.
//
//   node bench/skills_page.mjs     (COUNTS=500,2000; RUNS=5; TYPED=design)
//
// Each run starts the real program through the end-to-end harness with COUNT skill folders in the
// catalogue (one in ten installed by a link), presses Ctrl+Shift+K and notes, inside the page, the
// first DOM change after which every card is in the list; the page clock is carried to ours
// through performance.timeOrigin, as bench/startup.mjs does. The split: list_skills alone, and a
// render of fresh cards alone (built, laid out, and the next frame reached).
//
// Filter keystrokes are typed as key events into the field; for each, the page notes the input
// event (capture phase), the end of the page's own handler with the layout it forces, and the start
// of the second animation frame after it, by which the changed list has been painted. TYPED is
// typed one key at a time, then erased with Backspace one key at a time.
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor } from '../tests/e2e/harness.mjs';
import { waitForBinary, intFromEnv, stats, summary, printTable } from './common.mjs';

const COUNTS = (process.env.COUNTS || '500,2000').split(',').map(Number);
const RUNS = intFromEnv('RUNS', 5);
const TYPED = process.env.TYPED || 'design';

const WORDS = ['design', 'review', 'deploy', 'testing', 'docs', 'data', 'charts', 'release', 'security', 'support'];

// A skill folder's SKILL.md: words vary with the number, so filters narrow step by step.
function skillText(i) {
  const words = [0, 3, 7].map((k) => WORDS[(i * (k + 1) + k) % WORDS.length]);
  const description =
    `Helps with ${words.join(', ')} for team ${i % 37}. Use it when a person asks about ${words[0]} ` +
    `in project ${i}, or wants a checklist; it keeps notes short and links sources.`;
  return `---\nname: skill-${i}\ndescription: ${description}\n---\n\n# Skill ${i}\n\nSteps.\n`;
}

async function makeSkills(app, count) {
  const library = path.join(app.home, 'library');
  const skillsFolder = path.join(app.home, '.claude/skills');
  await fs.mkdir(skillsFolder, { recursive: true });
  const catalog = [];
  for (let i = 0; i < count; i++) {
    const dir = path.join(library, `group-${i % 20}`, `skill-${i}`);
    await fs.mkdir(dir, { recursive: true });
    await fs.writeFile(path.join(dir, 'SKILL.md'), skillText(i));
    if (i % 10 === 0) await fs.symlink(dir, path.join(skillsFolder, `skill-${i}`));
    catalog.push(dir);
  }
  await fs.mkdir(app.configDir, { recursive: true });
  await fs.writeFile(
    path.join(app.configDir, 'settings.json'),
    JSON.stringify({ sources: [], recent: [], show_frontmatter: true, catalog }),
  );
}

// Page-clock instants against ours: the reading with the narrowest window wins.
async function clockSkew(page) {
  let best = null;
  for (let i = 0; i < 3; i++) {
    const before = Date.now();
    const t = await page.evaluate(() => ({ origin: performance.timeOrigin, now: performance.now() }));
    const after = Date.now();
    const skew = t.origin + t.now - (before + after) / 2;
    if (!best || after - before < best.window) best = { origin: t.origin, skew, window: after - before };
  }
  return best;
}

async function oneRun(count) {
  await waitForBinary();
  const app = await launchPenwick();
  try {
    await editorPage(app);
    await makeSkills(app, count);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(' \u2014 Penwick'), { message: 'the main window' });

    const pressed = Date.now();
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html', { timeout: 60000 });
    await page.waitForFunction(
      (count) => {
        const shown = document.querySelectorAll('#list .skill').length === count;
        if (!shown) globalThis.__benchSeenBusy = true;
        else if (globalThis.__benchShownAt === undefined) globalThis.__benchShownAt = performance.now();
        return shown;
      },
      { polling: 'mutation', timeout: 120000 },
      count,
    );
    const clock = await clockSkew(page);
    const marks = await page.evaluate(() => ({ shownAt: globalThis.__benchShownAt, exact: globalThis.__benchSeenBusy === true }));
    const run = {
      exact: marks.exact,
      keyToShown: clock.origin + marks.shownAt - clock.skew - pressed,
      navigationToShown: marks.shownAt,
    };

    // The two halves apart: the command, then fresh cards built, laid out and painted.
    Object.assign(
      run,
      await page.evaluate(async () => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        let t = performance.now();
        const list = await hostInvoke('list_skills');
        const listSkills = performance.now() - t;
        await frame();
        t = performance.now();
        showSkills(list);
        void document.getElementById('list').offsetHeight;
        const renderSync = performance.now() - t;
        await frame();
        return { listSkills, renderSync, renderPainted: performance.now() - t };
      }),
    );

    // Keystrokes in the filter.
    await page.evaluate(() => {
      globalThis.__keys = [];
      const list = document.getElementById('list');
      const field = document.getElementById('filter');
      document.addEventListener(
        'input',
        () => {
          const entry = { start: performance.now() };
          globalThis.__keys.push(entry);
          requestAnimationFrame(() => requestAnimationFrame(() => (entry.painted = performance.now() - entry.start)));
        },
        true,
      );
      document.addEventListener('input', (event) => {
        if (event.target !== field) return;
        void list.offsetHeight;
        globalThis.__keys.at(-1).sync = performance.now() - globalThis.__keys.at(-1).start;
        globalThis.__keys.at(-1).shown = list.querySelectorAll('.skill').length;
      });
    });
    await page.click('#filter');
    const keys = [...TYPED].concat(Array(TYPED.length).fill('Backspace'));
    for (const key of keys) {
      const before = await page.evaluate(() => globalThis.__keys.length);
      await page.keyboard.press(key);
      await page.waitForFunction((n) => globalThis.__keys.length > n && globalThis.__keys.at(-1).painted !== undefined, {}, before);
    }
    run.keys = await page.evaluate(() => globalThis.__keys.map(({ sync, painted, shown }) => ({ sync, painted, shown })));
    return run;
  } finally {
    await app.close();
  }
}

async function main() {
  const bin = await waitForBinary();
  console.log(`program: ${bin}; ${RUNS} runs per count; filter typed: "${TYPED}" then erased`);
  for (const count of COUNTS) {
    await oneRun(Math.min(count, 50)); // warm-up: page cache, fontconfig cache
    const runs = [];
    for (let i = 0; i < RUNS; i++) {
      const run = await oneRun(count);
      runs.push(run);
      console.log(
        `${count} skills, run ${i + 1}: key → list shown ${run.keyToShown.toFixed(0)} ms` +
          `${run.exact ? '' : ' (upper bound: shown at first look)'}; list_skills ${run.listSkills.toFixed(0)} ms; ` +
          `render ${run.renderSync.toFixed(0)} ms (painted ${run.renderPainted.toFixed(0)} ms); ` +
          `keys painted ${run.keys.map((k) => k.painted.toFixed(0)).join(' ')} ms`,
      );
    }
    const col = (pick) => stats(runs.flatMap(pick).filter((v) => Number.isFinite(v)));
    console.log('');
    printTable([
      [`${count} catalogued skills`, 'median (min–max)'],
      ['Ctrl+Shift+K → every card in the list', summary(col((r) => r.keyToShown))],
      ['  page navigation → every card in the list', summary(col((r) => r.navigationToShown))],
      ['  list_skills, invoked from the page', summary(col((r) => r.listSkills))],
      ['  render of fresh cards, built and laid out', summary(col((r) => r.renderSync))],
      ['  render of fresh cards, to the painted frame', summary(col((r) => r.renderPainted))],
      ['filter keystroke: handler and layout', summary(col((r) => r.keys.map((k) => k.sync)))],
      ['filter keystroke: to the painted frame', summary(col((r) => r.keys.map((k) => k.painted)))],
      ['  cards shown after each key (first run)', runs[0].keys.map((k) => k.shown).join(' ')],
    ]);
    console.log('');
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
