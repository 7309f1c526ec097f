// The checks on the skills window's cards, in the real program against real skill folders in a
// temporary home: clean skills from the corpus, one with an invalid name, one without a description
// (with an unknown key, markup in a key and a link to nothing). Each card shows its counts and its
// problems, a clean card nothing, and the problems toggle narrows the list together with the filter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot, corpusDir } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const DASH = '\u2014';
const MARKUP_KEY = '<img src=x onerror=window.__xss=1>';
const CLEAN = ['brand-guidelines', 'internal-comms', 'canvas-design'];
const NO_DESCRIPTION =
  `---\nname: no-description\nversion: 2\n"${MARKUP_KEY}": 1\n---\n\n` + 'Read [the guide](references/guide.md) first.\n';
const KEYS =
  'is not a key that Claude Code reads (name, description, license, compatibility, metadata, allowed-tools, ' +
  'when_to_use, argument-hint, arguments, disable-model-invocation, user-invocable, disallowed-tools, model, effort, ' +
  'context, agent, hooks, paths, shell). Keep it under metadata instead.';
const NO_DESCRIPTION_TEXT = 'The frontmatter has no description; Claude decides when to use a skill from its description.';

const SKILLS = {
  'bad-name': '---\nname: Bad_Name\ndescription: Shows what an invalid name looks like.\n---\n\nNothing else.\n',
  'no-description': NO_DESCRIPTION,
};

const NAME_FORMAT = 'The name may hold only lower-case letters, digits and single hyphens, with no hyphen at either end.';
const NAME_FOLDER = 'The name \u201CBad_Name\u201D differs from the folder\'s name \u201Cbad-name\u201D; Claude identifies the skill by its folder.';

async function start() {
  const app = await launchPenwick({ env: { TZ: 'UTC' } });
  try {
    await editorPage(app);
    const dirs = {};
    const write = async (folder, text) => {
      dirs[folder] = path.join(app.home, 'work/skills', folder);
      await fs.mkdir(dirs[folder], { recursive: true });
      await fs.writeFile(path.join(dirs[folder], 'SKILL.md'), text);
    };
    for (const name of CLEAN) await write(name, await fs.readFile(path.join(corpusDir, 'skills', name, 'SKILL.md'), 'utf8'));
    for (const [folder, text] of Object.entries(SKILLS)) await write(folder, text);
    await fs.mkdir(app.configDir, { recursive: true });
    await fs.writeFile(
      path.join(app.configDir, 'settings.json'),
      JSON.stringify({ sources: [], recent: [], show_frontmatter: true, catalog: Object.values(dirs) }),
    );
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction(() => performance.getEntriesByName('skills-checked').length > 0, { timeout: 20000 });
    return { app, page, dirs };
  } catch (error) {
    await app.close();
    throw error;
  }
}

// What a person sees of the checks on each card, by name.
function checks(page) {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('#list .skill')].map((card) => {
        const list = card.querySelector('.skill-problems');
        return [
          card.querySelector('.skill-name').textContent,
          {
            counts: [...card.querySelectorAll('.check-badge')].map((b) => ({
              text: b.textContent,
              kind: [...b.classList].filter((c) => c !== 'check-badge').join(' '),
              title: b.title,
            })),
            open: Boolean(list && !list.hidden),
            problems: list ? [...list.querySelectorAll('li')].map((li) => `${li.className}|${li.textContent}`) : null,
          },
        ];
      }),
    ),
  );
}

const count = (page) => page.evaluate(() => document.getElementById('count').textContent);
const names = (page) => page.evaluate(() => [...document.querySelectorAll('#list .skill-name')].map((n) => n.textContent));

async function clickCount(page, name, kind) {
  const handle = await page.evaluateHandle(
    (name, kind) =>
      [...document.querySelectorAll('#list .skill')]
        .find((card) => card.querySelector('.skill-name').textContent === name)
        ?.querySelector(`.check-badge.${kind}`),
    name,
    kind,
  );
  assert.ok(handle.asElement(), `${kind} on ${name}`);
  await handle.asElement().click();
}

test('cards show their problem counts and problems; a clean card shows nothing; the toggle narrows the list', async () => {
  const { app, page, dirs } = await start();
  try {
    const seen = await checks(page);
    // By Claude Code's rules (the default profile) a name unlike its folder's is a warning.
    assert.deepEqual(seen['bad-name'], {
      counts: [
        { text: '1 error', kind: 'errors', title: `Line 2: ${NAME_FORMAT}` },
        { text: '1 warning', kind: 'warnings', title: `Line 2: ${NAME_FOLDER}` },
      ],
      open: false,
      problems: [`problem problem-error|Line 2${NAME_FORMAT}`, `problem problem-warning|Line 2${NAME_FOLDER}`],
    });
    const warnings = [
      `Line 3: \u201Cversion\u201D ${KEYS}`,
      `Line 4: \u201C${MARKUP_KEY}\u201D ${KEYS}`,
      `Line 1: ${NO_DESCRIPTION_TEXT}`,
      'Line 7: \u201Creferences/guide.md\u201D points to nothing in the skill\'s folder.',
    ];
    assert.deepEqual(seen['no-description'].counts, [
      { text: '4 warnings', kind: 'warnings', title: warnings.join('\n') },
    ]);
    assert.equal(seen['no-description'].problems.length, 4);
    for (const name of CLEAN) assert.deepEqual(seen[name], { counts: [], open: false, problems: null }, name);
    assert.equal(await page.evaluate(() => window.__xss ?? null), null);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#list img').length), 0);

    // A click opens the list under the card and closes it again; so do Enter and space on the count.
    await clickCount(page, 'no-description', 'warnings');
    assert.equal((await checks(page))['no-description'].open, true);
    await clickCount(page, 'bad-name', 'errors');
    assert.equal((await checks(page))['bad-name'].open, true);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await app.screenshot(path.join(shots, 'skills-checks-open.png'));
    await clickCount(page, 'bad-name', 'errors');
    assert.equal((await checks(page))['bad-name'].open, false);
    await page.focus('#list .check-badge.errors');
    await page.keyboard.press('Enter');
    assert.equal((await checks(page))['bad-name'].open, true);
    await page.keyboard.press(' ');
    assert.equal((await checks(page))['bad-name'].open, false);

    // The toggle keeps only skills with problems and combines with the text filter.
    assert.equal(await count(page), '5 skills');
    await page.click('#problems-only');
    const steps = [
      { typed: '', count: '2 of 5', names: ['bad-name', 'no-description'] },
      { typed: 'invalid', count: '1 of 5', names: ['bad-name'] },
      { typed: 'brand', count: '0 of 5', names: [] },
      { typed: '', count: '2 of 5', names: ['bad-name', 'no-description'] },
    ];
    for (const step of steps) {
      await page.$eval('#filter', (field) => (field.value = ''));
      await page.type('#filter', step.typed || ' ');
      assert.equal(await count(page), step.count, `count for "${step.typed}"`);
      assert.deepEqual((await names(page)).sort(), step.names, `names for "${step.typed}"`);
    }
    await page.click('#problems-only');
    assert.equal(await count(page), '5 skills');

    // Every reload checks again: the described skill loses its error, and the toggle follows.
    await fs.writeFile(path.join(dirs['no-description'], 'SKILL.md'), NO_DESCRIPTION.replace('version: 2', 'description: Now described.'));
    await page.click('#problems-only');
    await page.evaluate(() => performance.clearMarks('skills-checked'));
    await page.click('#refresh');
    await page.waitForFunction(() => performance.getEntriesByName('skills-checked').length > 0, { timeout: 20000 });
    assert.deepEqual(
      (await checks(page))['no-description'].counts.map((c) => c.text),
      ['2 warnings'],
    );
    assert.equal(await count(page), '2 of 5');
    assert.deepEqual(await page.evaluate(() => document.getElementById('status').textContent), 'Refreshed.');
  } finally {
    await app.close();
  }
});

test('a check that fails leaves the list as it is', async () => {
  const { app, page } = await start();
  try {
    // From here on the host refuses the checks; the list itself still loads.
    await page.evaluate(() => {
      const bridge = window.HostBridge;
      window.__refused = 0;
      const invoke = (command, args) => {
        if (command !== 'check_skills') return bridge.core.invoke(command, args);
        window.__refused += 1;
        return Promise.reject('no checks today');
      };
      window.HostBridge = { ...bridge, core: { invoke } };
    });
    await page.$eval('#filter', (field) => (field.value = ''));
    await page.click('#refresh');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Refreshed.');
    await page.waitForFunction(() => window.__refused === 1);
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.deepEqual(await page.evaluate(() => document.querySelectorAll('#list .check-badge, #list .skill-problems').length), 0);
    assert.equal(await count(page), '5 skills');
    assert.equal(await page.evaluate(() => document.getElementById('status').className), 'status ok');
  } finally {
    await app.close();
  }
});
