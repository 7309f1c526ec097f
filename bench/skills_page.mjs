// The skills window with many catalogued skills: from the window opening to the list shown, and
// each keystroke in the filter.
//
//   node bench/skills_page.mjs     (COUNTS=500,2000; RUNS=5; TYPED=design)
//
// Each run starts the real program through the end-to-end harness with COUNT skill folders in the
// catalogue (one in ten installed by a link) and presses Ctrl+Shift+K. The page marks the moment
// its first list is shown ("skills-listed", right after the first cards are in); the script also
// notes the first DOM change after which every card is in the list (the page appends the rest a
// chunk a frame), and the moment the checks of every skill are on the cards ("skills-checked",
// from check_skills, which the page calls after each list it shows). Page instants are carried to
// our clock through performance.timeOrigin, as bench/startup.mjs does. The split: list_skills
// alone, and a render of fresh cards alone.
//
// Filter keystrokes are typed as key events into the field; for each, the page notes the input
// event (capture phase), the end of the page's own handler with the layout it forces, the start of
// the second animation frame after it (the changed list has been painted), and the frame by which
// every matching card is in. TYPED is typed one key at a time, then erased one key at a time.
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
    await page.waitForFunction(() => performance.getEntriesByName('skills-checked').length > 0, { timeout: 120000 });
    const clock = await clockSkew(page);
    const marks = await page.evaluate(() => ({
      listedAt: performance.getEntriesByName('skills-listed')[0].startTime,
      checkedAt: performance.getEntriesByName('skills-checked')[0].startTime,
      allAt: globalThis.__benchShownAt,
      exact: globalThis.__benchSeenBusy === true,
    }));
    const onOurClock = (pageMs) => clock.origin + pageMs - clock.skew;
    const run = {
      exact: marks.exact,
      keyToListed: onOurClock(marks.listedAt) - pressed,
      navigationToListed: marks.listedAt,
      keyToAll: onOurClock(marks.allAt) - pressed,
      keyToChecked: onOurClock(marks.checkedAt) - pressed,
    };

    // The two halves apart: the command, then fresh cards built, laid out and painted.
    Object.assign(
      run,
      await page.evaluate(async () => {
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        const cards = () => document.querySelectorAll('#list .skill').length;
        const { showSkills } = await import(new URL('skills/list.js', location.href));
        let t = performance.now();
        const list = await HostBridge.core.invoke('list_skills');
        const listSkills = performance.now() - t;
        await frame();
        t = performance.now();
        showSkills(list);
        void document.getElementById('list').offsetHeight;
        const renderSync = performance.now() - t;
        await frame();
        const renderPainted = performance.now() - t;
        while (cards() < list.length) await new Promise((resolve) => requestAnimationFrame(resolve));
        return { listSkills, renderSync, renderPainted, renderAll: performance.now() - t };
      }),
    );

    // Keystrokes in the filter.
    await page.evaluate(() => {
      globalThis.__keys = [];
      const list = document.getElementById('list');
      const field = document.getElementById('filter');
      // The cards the count says are shown: "2000 skills" or "400 of 2000".
      const expected = () => Number(document.getElementById('count').textContent.split(' ')[0]) || 0;
      document.addEventListener(
        'input',
        () => {
          const entry = { start: performance.now() };
          globalThis.__keys.push(entry);
          const untilAll = () => {
            if (list.querySelectorAll('.skill').length >= expected()) entry.all = performance.now() - entry.start;
            else requestAnimationFrame(untilAll);
          };
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              entry.painted = performance.now() - entry.start;
              untilAll();
            }),
          );
        },
        true,
      );
      document.addEventListener('input', (event) => {
        if (event.target !== field) return;
        void list.offsetHeight;
        globalThis.__keys.at(-1).sync = performance.now() - globalThis.__keys.at(-1).start;
      });
    });
    await page.click('#filter');
    const keys = [...TYPED].concat(Array(TYPED.length).fill('Backspace'));
    for (const key of keys) {
      const before = await page.evaluate(() => globalThis.__keys.length);
      await page.keyboard.press(key);
      await page.waitForFunction((n) => globalThis.__keys.length > n && globalThis.__keys.at(-1).all !== undefined, {}, before);
    }
    run.keys = await page.evaluate(() => globalThis.__keys.map(({ sync, painted, all }) => ({ sync, painted, all })));
    run.idleFrames = await page.evaluate(async () => {
      const samples = [];
      for (let i = 0; i < 12; i++) {
        const t = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        samples.push(performance.now() - t);
      }
      return samples;
    });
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
        `${count} skills, run ${i + 1}: key → list shown ${run.keyToListed.toFixed(0)} ms, every card ` +
          `${run.keyToAll.toFixed(0)} ms${run.exact ? '' : ' (upper bound: all in at first look)'}, checks on the cards ` +
          `${run.keyToChecked.toFixed(0)} ms; ` +
          `list_skills ${run.listSkills.toFixed(0)} ms; render ${run.renderSync.toFixed(0)} ms ` +
          `(painted ${run.renderPainted.toFixed(0)} ms, all ${run.renderAll.toFixed(0)} ms); ` +
          `keys painted ${run.keys.map((k) => k.painted.toFixed(0)).join(' ')} ms`,
      );
    }
    const col = (pick) => stats(runs.flatMap(pick).filter((v) => Number.isFinite(v)));
    console.log('');
    printTable([
      [`${count} catalogued skills`, 'median (min–max)'],
      ['Ctrl+Shift+K → the list shown (first cards in)', summary(col((r) => r.keyToListed))],
      ['  page navigation → the list shown', summary(col((r) => r.navigationToListed))],
      ['Ctrl+Shift+K → every card in the list', summary(col((r) => r.keyToAll))],
      ['Ctrl+Shift+K → every card\'s checks filled in', summary(col((r) => r.keyToChecked))],
      ['  list_skills, invoked from the page', summary(col((r) => r.listSkills))],
      ['  render of fresh cards: first cards, laid out', summary(col((r) => r.renderSync))],
      ['  render of fresh cards: to the painted frame', summary(col((r) => r.renderPainted))],
      ['  render of fresh cards: every card in', summary(col((r) => r.renderAll))],
      ['filter keystroke: handler and layout', summary(col((r) => r.keys.map((k) => k.sync)))],
      ['filter keystroke: to the painted frame', summary(col((r) => r.keys.map((k) => k.painted)))],
      ['filter keystroke: every matching card in', summary(col((r) => r.keys.map((k) => k.all)))],
      ['two idle frames, for scale', summary(col((r) => r.idleFrames))],
    ]);
    console.log('');
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
