// The skills window of the real program against real skill folders in a temporary home: installed
// by link (under its own name and another), a real folder inside the skills folder, not installed,
// a name mismatch, no description, an unknown date, and markup in a name and a description.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot, corpusDir } from './harness.mjs';
import { clickElement, answerFolderDialog } from './native.mjs';
import { editorTabs } from './editing.mjs';

const execFileAsync = promisify(execFile);
const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const DASH = '\u2014';
const MARKUP = '<img src=x onerror="window.__xss=1">';
const KNOWN_TIME = new Date('2024-03-05T14:07:00Z');

// Skill folders under ~/work/skills, all in the catalogue. `from` copies a corpus skill.
const SKILLS = [
  { folder: 'brand-guidelines', from: 'brand-guidelines', link: 'brand-guidelines' },
  { folder: 'claude-api', from: 'claude-api', link: 'api-helper' },
  { folder: 'frontend-designer', from: 'frontend-design' },
  { folder: 'internal-comms', from: 'internal-comms', mtime: KNOWN_TIME },
  { folder: 'no-description', text: '---\nname: no-description\n---\n\nNothing else.\n' },
  {
    folder: 'old-skill',
    text: '---\nname: old-skill\ndescription: Written  before\t 1970.\n---\n',
    mtime: new Date('1969-07-20T20:17:00Z'),
  },
  { folder: 'notes skill', text: '---\nname: notes-skill\ndescription: A folder name with a space.\n---\n' },
  { folder: MARKUP, text: `---\nname: ${MARKUP}\ndescription: <b>bold</b> & <script>window.__xss = 2</script>\n---\n` },
];

// Skills that only scans find.
const ELSEWHERE = { 'work/sources': 'mcp-builder', 'work/picked': 'slack-gif-creator', 'work/elsewhere': 'theme-factory' };

const corpusSkill = (name) => fs.readFile(path.join(corpusDir, 'skills', name, 'SKILL.md'), 'utf8');

async function writeSkill(folder, text, mtime) {
  await fs.mkdir(folder, { recursive: true });
  const file = path.join(folder, 'SKILL.md');
  await fs.writeFile(file, text);
  if (mtime) await fs.utimes(file, mtime, mtime);
  return file;
}

// Lays out the home and the settings; answers the paths the tests look at.
async function buildHome(app, { sources = [] } = {}) {
  const home = app.home;
  const skillsFolder = path.join(home, '.claude/skills');
  await fs.mkdir(skillsFolder, { recursive: true });
  const dirs = {};
  for (const skill of SKILLS) {
    const dir = path.join(home, 'work/skills', skill.folder);
    await writeSkill(dir, skill.text ?? (await corpusSkill(skill.from)), skill.mtime);
    if (skill.link) await fs.symlink(dir, path.join(skillsFolder, skill.link));
    dirs[skill.folder] = dir;
  }
  dirs['canvas-design'] = path.join(skillsFolder, 'canvas-design');
  await writeSkill(dirs['canvas-design'], await corpusSkill('canvas-design'));
  for (const [where, name] of Object.entries(ELSEWHERE)) {
    dirs[name] = path.join(home, where, name);
    await writeSkill(dirs[name], await corpusSkill(name));
  }
  const catalog = SKILLS.map((skill) => dirs[skill.folder]);
  const settings = { sources: sources.map((source) => path.join(home, source)), recent: [], show_frontmatter: true, catalog };
  await fs.mkdir(app.configDir, { recursive: true });
  await fs.writeFile(path.join(app.configDir, 'settings.json'), JSON.stringify(settings));
  return { home, skillsFolder, dirs, catalog };
}

async function start(env = {}, layout = {}) {
  const app = await launchPenwick({ env: { TZ: 'UTC', ...env } });
  try {
    const editor = await editorPage(app);
    const fixture = await buildHome(app, layout);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction(() => document.querySelectorAll('#list .skill').length > 0, { timeout: 20000 });
    return { app, editor, page, ...fixture };
  } catch (error) {
    await app.close();
    throw error;
  }
}

const shot = (app, name) => app.screenshot(path.join(shots, `skills-${name}.png`));

// What a person sees of each card, by name.
function cards(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('#list .skill')].map((card) => ({
      name: card.querySelector('.skill-name').textContent,
      badges: [...card.querySelectorAll('.badge')].map((b) => ({
        text: b.textContent,
        kind: [...b.classList].filter((c) => c !== 'badge').join(' '),
        ...(b.title ? { title: b.title } : {}),
      })),
      description: card.querySelector('.skill-desc').textContent,
      tooltip: card.querySelector('.skill-desc').title,
      meta: card.querySelector('.skill-meta').textContent.replace(/\u202F/g, ' '),
      // Newer ICU data puts a narrow no-break space before AM and PM.
      date: card.querySelector('.skill-date').textContent.replace(/\u202F/g, ' '),
      buttons: [...card.querySelectorAll('button')].map((b) => ({
        label: b.textContent,
        kind: [...b.classList].filter((c) => !['btn', 'small'].includes(c)).join(' '),
        ...(b.disabled ? { disabled: true } : {}),
        ...(b.title ? { title: b.title } : {}),
      })),
    })),
  );
}

const status = (page) =>
  page.evaluate(() => {
    const line = document.getElementById('status');
    return { text: line.textContent, kind: ['ok', 'err'].find((c) => line.classList.contains(c)) ?? '' };
  });

async function waitForStatus(page, expected) {
  await waitFor(async () => JSON.stringify(await status(page)) === JSON.stringify(expected), {
    message: `status ${JSON.stringify(expected)} (now ${JSON.stringify(await status(page))})`,
  });
}

// Clicks a card's button as a person would (the card is scrolled into sight first).
async function clickCardButton(page, name, label) {
  const button = await page.evaluateHandle(
    (name, label) => {
      const card = [...document.querySelectorAll('#list .skill')].find((c) => c.querySelector('.skill-name').textContent === name);
      return card && [...card.querySelectorAll('button')].find((b) => b.textContent === label);
    },
    name,
    label,
  );
  assert.ok(button.asElement(), `button ${label} on ${name}`);
  await button.asElement().click();
}

const count = (page) => page.evaluate(() => document.getElementById('count').textContent);
const names = async (page) => (await cards(page)).map((card) => card.name);
const shown = (page, id) => page.evaluate((id) => !document.getElementById(id).hidden, id);

const LINK_TIP = 'Remove the symlink from ~/.claude/skills';
const PACKAGE = { label: 'Package\u2026', kind: 'outlined', title: "Write a .skill file that Claude's apps import" };
const FORGET = { label: 'Forget', kind: 'danger', title: 'Remove from this list (files on disk are untouched)' };
const EDIT = { label: 'Edit', kind: 'outlined' };
const INSTALL = { label: 'Install', kind: 'filled' };
const NOT_INSTALLED = { text: 'Not installed', kind: 'not' };
const mismatch = (folder, declared) => ({
  text: 'Name mismatch',
  kind: 'warn-name',
  title:
    `Folder is \u201C${folder}\u201D but SKILL.md declares name: ${declared}. ` +
    'Claude identifies the skill by its folder, so these should match.',
});

test('each kind of skill shows its badges, buttons, description and date; the filter and count follow', async () => {
  const { app, page, dirs } = await start();
  try {
    const expected = {
      [MARKUP]: {
        badges: [NOT_INSTALLED],
        buttons: [EDIT, INSTALL, PACKAGE, FORGET],
        description: '<b>bold</b> & <script>window.__xss = 2</script>',
      },
      'brand-guidelines': {
        badges: [
          { text: 'Installed', kind: 'installed' },
          { text: 'Symlink', kind: 'symlink' },
        ],
        buttons: [EDIT, { label: 'Uninstall', kind: 'outlined', title: LINK_TIP }, PACKAGE, FORGET],
      },
      'canvas-design': {
        badges: [
          { text: 'Installed', kind: 'installed' },
          { text: 'In skills folder', kind: 'copy' },
        ],
        buttons: [
          EDIT,
          {
            label: 'Uninstall',
            kind: 'outlined',
            disabled: true,
            title: 'This skill lives inside ~/.claude/skills \u2014 remove it in the file manager.',
          },
          PACKAGE,
          FORGET,
        ],
      },
      'claude-api': {
        badges: [
          { text: 'Installed as api-helper', kind: 'installed' },
          { text: 'Symlink', kind: 'symlink' },
        ],
        buttons: [EDIT, { label: 'Uninstall', kind: 'outlined', title: LINK_TIP }, PACKAGE, FORGET],

      },
      'frontend-designer': {
        badges: [NOT_INSTALLED, mismatch('frontend-designer', 'frontend-design')],
        buttons: [
          EDIT,
          INSTALL,
          { label: 'Fix name', kind: 'outlined', title: 'Rewrite SKILL.md frontmatter to name: frontend-designer' },
          PACKAGE,
          FORGET,
        ],
      },
      'internal-comms': { badges: [NOT_INSTALLED], buttons: [EDIT, INSTALL, PACKAGE, FORGET], date: 'Mar 5, 2024 02:07 PM' },
      'no-description': {
        badges: [NOT_INSTALLED],
        buttons: [EDIT, INSTALL, PACKAGE, FORGET],
        description: '(no description)',
        tooltip: '',
      },
      'notes skill': {
        badges: [NOT_INSTALLED, mismatch('notes skill', 'notes-skill')],
        buttons: [
          EDIT,
          INSTALL,
          { label: 'Fix name', kind: 'outlined', title: 'Rewrite SKILL.md frontmatter to name: notes skill' },
          PACKAGE,
          FORGET,
        ],
      },
      'old-skill': {
        badges: [NOT_INSTALLED],
        buttons: [EDIT, INSTALL, PACKAGE, FORGET],
        description: 'Written before 1970.',
        tooltip: 'Written  before\t 1970.',
        date: 'unknown date',
      },
    };
    const shownCards = await cards(page);
    assert.deepEqual(
      shownCards.map((c) => c.name),
      Object.keys(expected),
      'sorted by name, case ignored',
    );
    for (const card of shownCards) {
      const want = expected[card.name];
      assert.deepEqual(card.badges, want.badges, `${card.name}: badges`);
      assert.deepEqual(card.buttons, want.buttons, `${card.name}: buttons`);
      if (want.description) assert.equal(card.description, want.description, `${card.name}: description`);
      if (want.tooltip !== undefined) assert.equal(card.tooltip, want.tooltip, `${card.name}: tooltip`);
      if (want.date) assert.equal(card.date, want.date, `${card.name}: date`);
      else assert.match(card.date, /^[A-Z][a-z]{2} \d{1,2}, \d{4} \d{2}:\d{2} [AP]M$/, `${card.name}: date`);
      assert.equal(card.meta, `${card.date}  \u00B7  ${dirs[card.name]}`, `${card.name}: details line`);
    }
    // A literal block reads as its lines, shown on one line; the tooltip keeps the line breaks.
    const api = shownCards.find((c) => c.name === 'claude-api');
    assert.ok(api.description.startsWith('Reference for the Claude API / Anthropic SDK \u2014 model ids'), api.description);
    assert.ok(api.tooltip.includes('.\nTRIGGER \u2014 read BEFORE'), api.tooltip);
    // Long descriptions: 139 characters and an ellipsis; the tooltip holds the whole text.
    const brand = shownCards.find((c) => c.name === 'brand-guidelines');
    assert.equal(brand.description.length, 140);
    assert.ok(brand.description.endsWith('\u2026'));
    assert.ok(brand.tooltip.startsWith(brand.description.slice(0, 139)));
    // Markup from the files stayed text.
    assert.deepEqual(
      await page.evaluate(() => ({ img: document.querySelectorAll('#list img, #list script').length, xss: window.__xss ?? null })),
      { img: 0, xss: null },
    );
    // Badges show in upper case, as styled.
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.badge')).textTransform), 'uppercase');
    assert.equal(await count(page), '9 skills');
    await shot(app, 'list');

    const filters = [
      { typed: 'TYPOGRAPHY', count: '2 of 9', names: ['brand-guidelines', 'frontend-designer'] },
      { typed: 'work/skills/int', count: '1 of 9', names: ['internal-comms'] },
      { typed: '<script>', count: '1 of 9', names: [MARKUP] },
      { typed: '   ', count: '9 skills', names: Object.keys(expected) },
      { typed: 'no such skill', count: '0 of 9', names: [], empty: 'Nothing matches that filter.' },
      { typed: '', count: '9 skills', names: Object.keys(expected) },
    ];
    const filter = await page.$('#filter');
    for (const { typed, count: wanted, names: wantedNames, empty } of filters) {
      await filter.click({ clickCount: 3 });
      await page.keyboard.press('Backspace');
      if (typed) await filter.type(typed);
      assert.equal(await count(page), wanted, `count for "${typed}"`);
      assert.deepEqual(await names(page), wantedNames, `cards for "${typed}"`);
      if (empty) {
        assert.equal(await page.evaluate(() => document.querySelector('#list .empty').textContent), empty);
        await shot(app, 'filter-nothing');
      }
    }
    // Escape with no dialog open changes nothing, the filter included.
    await filter.type('typography');
    await page.keyboard.press('Escape');
    assert.deepEqual(
      { value: await page.evaluate(() => document.getElementById('filter').value), count: await count(page) },
      { value: 'typography', count: '2 of 9' },
    );
  } finally {
    await app.close();
  }
});

test('install, uninstall under another name, fix name, forget, edit and the skills folder', async () => {
  const ctx = await start();
  const { app, page, editor, dirs, skillsFolder } = ctx;
  try {
    const field = await page.$('#install-name');
    const dialogState = () =>
      page.evaluate(() => ({
        shown: !document.getElementById('install-modal').hidden,
        value: document.getElementById('install-name').value,
        error: document.getElementById('install-err').textContent,
        preview: document.getElementById('install-preview').textContent,
        button: document.getElementById('install-go').textContent,
        disabled: document.getElementById('install-go').disabled,
        mismatch: document.getElementById('install-mismatch').hidden ? null : document.getElementById('install-mismatch').textContent,
      }));

    // The host judges each name typed; the dialog shows its word once it has come.
    const judged = (name, error) =>
      waitFor(
        async () => {
          const state = await dialogState();
          const shown = error ? state.error === error : state.preview.includes(`/${name.trim()} `);
          return shown && state.disabled === Boolean(error) ? state : null;
        },
        { message: `the host's word on "${name}"` },
      );

    await clickCardButton(page, 'internal-comms', 'Install');
    await judged('internal-comms', '');
    assert.deepEqual(await dialogState(), {
      shown: true,
      value: 'internal-comms',
      error: '',
      preview: 'Installs to ~/.claude/skills/internal-comms \u00B7 invoke with /internal-comms',
      button: 'Install',
      disabled: false,
      mismatch: null,
    });
    // The name is selected: typing replaces it.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'install-name');
    await shot(app, 'install-dialog');

    // The rule and the words are install_skill's own.
    const nameCases = [
      { typed: '', error: 'Name cannot be empty.' },
      { typed: 'a'.repeat(65), error: 'Name is too long (max 64 characters).' },
      { typed: '-lead', error: 'Name must start with a letter or number.' },
      { typed: 'two words', error: 'Use only letters, numbers, hyphens and underscores.' },
      { typed: 'caf\u00E9', error: 'Use only letters, numbers, hyphens and underscores.' },
      { typed: 'a'.repeat(64), error: '' },
      { typed: '  comms-2  ', error: '' },
    ];
    for (const { typed, error } of nameCases) {
      await field.click({ clickCount: 3 });
      await page.keyboard.press('Backspace');
      if (typed) await field.type(typed);
      const state = await judged(typed, error);
      assert.equal(state.error, error, `"${typed}"`);
      assert.equal(state.disabled, Boolean(error), `button for "${typed}"`);
      assert.equal(state.preview === '', Boolean(error), `preview for "${typed}"`);
      if (error && typed === '-lead') {
        // Enter with an invalid name does nothing.
        await page.keyboard.press('Enter');
        await sleep(300);
        assert.equal((await dialogState()).shown, true);
      }
    }
    assert.equal((await dialogState()).preview, 'Installs to ~/.claude/skills/comms-2 \u00B7 invoke with /comms-2');
    await page.keyboard.press('Enter');
    await waitForStatus(page, {
      text: 'Installed as \u201Ccomms-2\u201D \u2014 symlinked into ~/.claude/skills. Invoke it with /comms-2.',
      kind: 'ok',
    });
    assert.equal((await dialogState()).shown, false);
    assert.equal(await fs.realpath(path.join(skillsFolder, 'comms-2')), dirs['internal-comms']);
    const comms = (await cards(page)).find((c) => c.name === 'internal-comms');
    assert.deepEqual(comms.badges.map((b) => b.text), ['Installed as comms-2', 'Symlink']);

    // A failing install shows the host's message in the dialog, which stays open.
    await clickCardButton(page, 'frontend-designer', 'Install');
    assert.equal(
      (await dialogState()).mismatch,
      'Heads up: this folder is \u201Cfrontend-designer\u201D but SKILL.md declares name: frontend-design. ' +
        'Claude identifies a skill by its folder name, so installing as the folder name is usually right \u2014 ' +
        'use \u201CFix name\u201D afterwards to make the frontmatter agree.',
    );
    await field.click({ clickCount: 3 });
    await field.type('canvas-design');
    await judged('canvas-design', '');
    await page.click('#install-go');
    await waitFor(async () => (await dialogState()).error.startsWith("'canvas-design'"), { message: 'the install error' });
    assert.deepEqual(await dialogState(), {
      shown: true,
      value: 'canvas-design',
      error: "'canvas-design' already exists in ~/.claude/skills and is not a symlink \u2014 not overwriting.",
      preview: 'Installs to ~/.claude/skills/canvas-design \u00B7 invoke with /canvas-design',
      button: 'Install',
      disabled: false,
      mismatch: (await dialogState()).mismatch,
    });
    await shot(app, 'install-failed');
    // Escape forgets that skill: Install in a dialog opened for another concerns only the new one.
    await page.keyboard.press('Escape');
    assert.equal((await dialogState()).shown, false);
    await clickCardButton(page, 'no-description', 'Install');
    await judged('no-description', '');
    await page.click('#install-go');
    await waitForStatus(page, {
      text: 'Installed as \u201Cno-description\u201D \u2014 symlinked into ~/.claude/skills. Invoke it with /no-description.',
      kind: 'ok',
    });
    assert.deepEqual((await fs.readdir(skillsFolder)).sort(), [
      'api-helper',
      'brand-guidelines',
      'canvas-design',
      'comms-2',
      'no-description',
    ]);

    // Uninstall sends the name it is installed under.
    await clickCardButton(page, 'claude-api', 'Uninstall');
    await waitForStatus(page, { text: 'Uninstalled \u201Capi-helper\u201D \u2014 the original files were not touched.', kind: 'ok' });
    await assert.rejects(fs.lstat(path.join(skillsFolder, 'api-helper')));
    assert.ok((await fs.stat(path.join(dirs['claude-api'], 'SKILL.md'))).isFile());

    // Fix name rewrites the declared name; a folder name the rule refuses is reported.
    await clickCardButton(page, 'frontend-designer', 'Fix name');
    await waitForStatus(page, { text: 'Updated SKILL.md \u2014 frontmatter name is now \u201Cfrontend-designer\u201D.', kind: 'ok' });
    assert.match(await fs.readFile(path.join(dirs['frontend-designer'], 'SKILL.md'), 'utf8'), /^---\nname: frontend-designer\n/);
    assert.deepEqual((await cards(page)).find((c) => c.name === 'frontend-designer').badges, [NOT_INSTALLED]);
    await clickCardButton(page, 'notes skill', 'Fix name');
    await waitForStatus(page, { text: 'Could not fix name: Use only letters, numbers, hyphens and underscores.', kind: 'err' });
    const notes = (await cards(page)).find((c) => c.name === 'notes skill');
    assert.deepEqual(notes.buttons[2], { label: 'Fix name', kind: 'outlined', title: 'Rewrite SKILL.md frontmatter to name: notes skill' });

    // Forget leaves the files and takes the skill out of the list and the catalogue.
    await clickCardButton(page, 'old-skill', 'Forget');
    await waitForStatus(page, { text: 'Forgot \u201Cold-skill\u201D. Scan again to rediscover it.', kind: 'ok' });
    assert.ok(!(await names(page)).includes('old-skill'));
    assert.ok(!(await app.readSettings()).catalog.includes(dirs['old-skill']));
    assert.ok((await fs.stat(path.join(dirs['old-skill'], 'SKILL.md'))).isFile());
    assert.equal(await count(page), '8 skills');

    // Edit: a skill that is not installed, and one living in the skills folder, open at once.
    // Each opens in a tab of its own (the first in the untouched new document's): the active one holds it.
    const editorPath = async () => (await editorTabs(app)).find((tab) => tab.visible)?.path;
    for (const name of ['notes skill', 'canvas-design']) {
      await clickCardButton(page, name, 'Edit');
      const file = path.join(dirs[name], 'SKILL.md');
      await waitFor(async () => (await editorPath()) === file, { message: `${name} in the editor` });
      await waitForStatus(page, { text: 'Opened in the editor window.', kind: 'ok' });
      assert.equal(await shown(page, 'edit-modal'), false);
      await app.xdotool('key', 'ctrl+shift+k');
      await waitFor(async () => (await app.focusedWindowName()) === 'Organize Claude Skills', { message: 'skills focused' });
    }
    // A linked skill asks which file, the installed copy first.
    await clickCardButton(page, 'brand-guidelines', 'Edit');
    assert.deepEqual(
      await page.evaluate(() => ({
        rows: [...document.querySelectorAll('#edit-choices .choice')].map((row) => ({
          title: row.querySelector('.choice-title').textContent,
          sub: row.querySelector('.choice-sub').textContent,
          checked: row.querySelector('input').checked,
        })),
        warning: document.getElementById('edit-symlink').hidden ? null : document.getElementById('edit-symlink').textContent,
      })),
      {
        rows: [
          {
            title: 'The installed skill',
            sub: `~/.claude/skills \u2014 what Claude loads \u2014 ${path.join(skillsFolder, 'brand-guidelines', 'SKILL.md')}`,
            checked: true,
          },
          {
            title: 'The original file',
            sub: `Where the skill actually lives \u2014 ${path.join(dirs['brand-guidelines'], 'SKILL.md')}`,
            checked: false,
          },
        ],
        warning:
          'This skill is installed as a symlink, so both paths open the same file \u2014 editing either one changes the same content.',
      },
    );
    await shot(app, 'edit-dialog');
    await page.click('#edit-choices .choice:nth-child(2)');
    await page.click('#edit-go');
    const original = path.join(dirs['brand-guidelines'], 'SKILL.md');
    await waitFor(async () => (await editorPath()) === original, { message: 'the original file in the editor' });
    assert.equal(await shown(page, 'edit-modal'), false);

    // Failures leave the list and say why: a link replaced by a folder meanwhile, unwritable settings.
    await app.xdotool('key', 'ctrl+shift+k');
    await fs.rm(path.join(skillsFolder, 'brand-guidelines'));
    await fs.mkdir(path.join(skillsFolder, 'brand-guidelines'));
    await clickCardButton(page, 'brand-guidelines', 'Uninstall');
    await waitForStatus(page, { text: 'Uninstall failed: Not a symlink \u2014 refusing to remove.', kind: 'err' });
    const brand = (await cards(page)).find((c) => c.name === 'brand-guidelines');
    assert.deepEqual(brand.buttons[1], { label: 'Uninstall', kind: 'outlined', title: LINK_TIP });
    const settingsFile = path.join(app.configDir, 'settings.json');
    const stored = await fs.readFile(settingsFile, 'utf8');
    await fs.rm(settingsFile);
    await fs.mkdir(settingsFile);
    await clickCardButton(page, 'internal-comms', 'Forget');
    await waitForStatus(page, { text: 'Could not forget: Is a directory (os error 21)', kind: 'err' });
    assert.equal(await count(page), '8 skills');
    await fs.rmdir(settingsFile);
    await fs.writeFile(settingsFile, stored);

    // Open Skills Folder hands the folder to the file manager; a folder that cannot be made is reported.
    await page.click('#reveal');
    await waitFor(async () => (await app.openedUrls()).includes(skillsFolder), { message: 'the skills folder shown' });
    await fs.rm(path.join(app.home, '.claude'), { recursive: true });
    await fs.writeFile(path.join(app.home, '.claude'), 'not a folder');
    await page.click('#reveal');
    await waitFor(async () => (await status(page)).text.startsWith('Could not open folder: '), { message: 'the reveal error' });
    assert.equal((await status(page)).kind, 'err');
  } finally {
    await app.close();
  }
});

const skillsWindow = async (app) => (await app.windowsNamed('^Organize Claude Skills$'))[0];

// Chooses a scope in the scan dialog opened by the header button and starts the scan. The folder
// picker holds the program until answered, so that click is a person's, through the X server.
async function startScan(page, scope, app) {
  await page.click('#scan');
  await page.waitForFunction(() => !document.getElementById('scan-modal').hidden);
  await page.click(`input[name="scope"][value="${scope}"]`);
  if (scope === 'folder') await clickElement({ app, page, main: await skillsWindow(app) }, '#scan-go');
  else await page.click('#scan-go');
}

test('scans of each scope, a cancelled folder picker and failures', async () => {
  const { app, page, home, dirs } = await start({}, { sources: ['work/sources'] });
  try {
    const settingsFile = path.join(app.configDir, 'settings.json');
    const setSources = async (sources) => {
      const stored = JSON.parse(await fs.readFile(settingsFile, 'utf8'));
      await fs.writeFile(settingsFile, JSON.stringify({ ...stored, sources }));
    };

    await page.click('#scan');
    await page.waitForFunction(
      () => document.getElementById('scan-sources-summary').textContent === '1 folder configured in Settings.',
    );
    assert.equal(await page.evaluate(() => document.querySelector('input[name="scope"]:checked').value), 'sources');
    await shot(app, 'scan-dialog');
    await page.click('#scan-go');
    await waitForStatus(page, { text: 'Scan complete \u2014 1 new skill added (1 found).', kind: 'ok' });
    assert.equal(await count(page), '10 skills');
    assert.ok((await app.readSettings()).catalog.includes(dirs['mcp-builder']));

    await startScan(page, 'sources');
    await waitForStatus(page, { text: 'Scan complete \u2014 no new skills (1 already known).', kind: 'ok' });

    // The folder picker, cancelled: the scan dialog stays and nothing starts.
    await startScan(page, 'folder', app);
    await answerFolderDialog(app, null);
    await sleep(300);
    assert.equal(await shown(page, 'scan-modal'), true);
    // Opening the dialog emptied the status line; no scan wrote to it since.
    assert.deepEqual(await status(page), { text: '', kind: '' });
    // Then a folder typed into the picker.
    await clickElement({ app, page, main: await skillsWindow(app) }, '#scan-go');
    await answerFolderDialog(app, path.join(home, 'work/picked'));
    await waitForStatus(page, { text: 'Scan complete \u2014 1 new skill added (1 found).', kind: 'ok' });
    assert.ok((await names(page)).includes('slack-gif-creator'));
    // The dialog keeps the last scope chosen.
    await page.click('#scan');
    await page.waitForFunction(() => !document.getElementById('scan-modal').hidden);
    assert.equal(await page.evaluate(() => document.querySelector('input[name="scope"]:checked').value), 'folder');
    await page.click('#scan-cancel');

    // The home folder: everything below it, the skills folder's own skills included.
    await startScan(page, 'home');
    await waitForStatus(page, { text: 'Scan complete \u2014 1 new skill added (12 found).', kind: 'ok' });
    assert.equal(await count(page), '12 skills');
    await shot(app, 'scanned-home');

    const failures = [
      { sources: [path.join(home, 'work/gone')], error: `Scan failed: Folder not found: ${path.join(home, 'work/gone')}` },
      { sources: [], error: 'Scan failed: No source folders configured \u2014 add one in Settings.' },
    ];
    for (const { sources, error } of failures) {
      await setSources(sources);
      await startScan(page, 'sources');
      await waitForStatus(page, { text: error, kind: 'err' });
      // The list is shown again in place of "Scanning…".
      assert.equal(await count(page), '12 skills');
      assert.equal((await names(page)).length, 12);
    }
  } finally {
    await app.close();
  }
});

test('a scan that reaches its time limit stops early and says so in red', async () => {
  // A limit of nothing: the walk stops before the first folder.
  const { app, page } = await start({ PENWICK_TEST_SCAN_LIMIT_MS: '0' });
  try {
    const before = (await app.readSettings()).catalog;
    for (const scope of ['drive', 'home']) {
      await startScan(page, scope);
      await waitForStatus(page, {
        text: 'Scan stopped early after the time limit \u2014 0 new skills added. Try a narrower folder for complete results.',
        kind: 'err',
      });
      assert.equal(await count(page), '9 skills');
    }
    assert.deepEqual((await app.readSettings()).catalog, before);
  } finally {
    await app.close();
  }
});

test('while a long scan walks, the page shows the folders searched and the skills found so far', async () => {
  const app = await launchPenwick({ env: { TZ: 'UTC' } });
  try {
    await editorPage(app);
    // Enough folders that the walk takes a while (about 30,000); a skill at the far end of each branch.
    const tree = [
      'cd "$1"',
      'for i in {0..29}; do mkdir -p tree/$i/{0..19}/{0..49} "tree/$i/19/49/skill-$i"',
      'printf -- "---\\nname: skill-$i\\n---\\n" > "tree/$i/19/49/skill-$i/SKILL.md"; done',
    ];
    await execFileAsync('bash', ['-c', tree.join('\n'), '_', app.home]);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction(() => document.querySelector('#list .empty')?.textContent.startsWith('No skills known yet'));
    // Every text the list area shows while the scan runs.
    await page.evaluate(() => {
      window.__seen = [];
      new MutationObserver(() => window.__seen.push(document.getElementById('list').textContent)).observe(
        document.getElementById('list'),
        { subtree: true, childList: true, characterData: true },
      );
    });
    await startScan(page, 'home');
    // A picture of the page while it scans, when the walk is still going by the time it is taken.
    await page
      .waitForFunction(() => document.getElementById('scan-progress')?.textContent, { timeout: 5000 })
      .then(() => shot(app, 'scanning'))
      .catch(() => {});
    await waitFor(async () => (await status(page)).text.startsWith('Scan complete'), { timeout: 120000, message: 'the scan' });
    const seen = await page.evaluate(() => window.__seen);
    const progress = seen
      .map((text) => /^Scanning…Cloud-synced folders can be slow; this stops automatically if it runs long\.([\d,]+) folders? searched · (\d+) skills? found so far$/.exec(text))
      .filter(Boolean)
      .map((m) => ({ folders: Number(m[1].replace(/,/g, '')), found: Number(m[2]) }));
    assert.ok(progress.length >= 1, `progress shown: ${JSON.stringify(seen.slice(0, 5))}`);
    for (let i = 1; i < progress.length; i++) assert.ok(progress[i].folders >= progress[i - 1].folders);
    assert.ok(progress.at(-1).folders > 0);
    assert.deepEqual(await status(page), { text: 'Scan complete \u2014 30 new skills added (30 found).', kind: 'ok' });
  } finally {
    await app.close();
  }
});
