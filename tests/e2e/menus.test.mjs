// The native menu bar, its accelerators and the native file dialogs of the real program, driven the
// way a person drives them: keys and clicks through xdotool, paths typed into the Qt dialogs. Every
// test starts its own program in its own temporary home.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs/promises';
import path from 'node:path';
import YAML from 'yaml';
import { waitFor, sleep, repoRoot, corpusDir } from './harness.mjs';
import {
  clickPage,
  clickElement,
  typeText,
  waitForDialog,
  visibleWindows,
  waitForGone,
  answerDialog,
  popups,
  openMenu,
  openSubmenu,
  closeMenus,
} from './native.mjs';
import { startFocused } from './desktop.mjs';
import { activeTab, editorTabs } from './editing.mjs';

const execFileAsync = promisify(execFile);
const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const shot = (app, name) => app.screenshot(path.join(shots, `menus-${name}.png`));

const DASH = '\u2014';
const DIRTY = '\u25CF ';

const corpus = (relative) => fs.readFile(path.join(corpusDir, relative), 'utf8');

// A Markdown file's frontmatter as a YAML loader reads it, and the body after the block.
function splitDocument(text) {
  const match = /^\uFEFF?---\r?\n([\s\S]*?)^---\r?\n/m.exec(text);
  assert.ok(match, `no frontmatter block in:\n${text.slice(0, 200)}`);
  return { data: YAML.parse(match[1]), body: text.slice(match[0].length).replace(/^(\r?\n)+/, '') };
}

// Starts the program and waits for the main window to hold the focus after the splash.
const start = startFocused;

// The title as the page set it and as the window shows it.
async function titles({ app, page, main }) {
  return { page: await page.title(), window: await app.xdotool('getwindowname', main) };
}

async function waitForTitle(ctx, title) {
  await waitFor(
    async () => {
      const now = await titles(ctx);
      return now.page === title && now.window === title;
    },
    { message: `the title "${title}"` },
  ).catch(async (error) => {
    throw new Error(`${error.message}; titles now: ${JSON.stringify(await titles(ctx))}`);
  });
}

const fields = (page) =>
  page.evaluate(() => ({
    name: document.getElementById('fm-name').value,
    description: document.getElementById('fm-desc').value,
    markdown: penwick.editor.getMarkdown(),
    shown: document.querySelector('.toastui-editor-ww-container .ProseMirror').innerText,
  }));

// Clicks into the last paragraph of text in sight, then puts the caret at the end of the document.
async function focusEditorBody(ctx) {
  const point = await ctx.page.evaluate(() => {
    const view = document.querySelector('.toastui-editor-ww-container').getBoundingClientRect();
    const inSight = [...document.querySelectorAll('.toastui-editor-ww-container .ProseMirror p')]
      .map((p) => p.getBoundingClientRect())
      .filter((r) => r.height > 0 && r.top >= view.top && r.bottom <= view.bottom);
    const rect = inSight.at(-1);
    return rect && { x: rect.left + Math.min(rect.width / 2, 40), y: rect.top + Math.min(rect.height / 2, 8) };
  });
  assert.ok(point, 'a paragraph in sight');
  await clickPage(ctx, point);
  await waitFor(() => ctx.page.evaluate(() => !!document.activeElement?.closest('.toastui-editor-ww-container')), {
    message: 'the caret in the editor',
  });
  await ctx.app.xdotool('key', 'ctrl+End');
}

// Clicks a details field and selects its text, so that typing replaces it.
async function focusField(ctx, id) {
  // The details bar can still move while the opened document settles (a long description grows to
  // its text): the field is measured and clicked again until the focus is in it.
  const focused = () => ctx.page.evaluate((id) => document.activeElement?.id === id, id);
  await waitFor(async () => {
    await clickElement(ctx, `#${id}`);
    return waitFor(focused, { timeout: 1500, message: `focus in ${id}` }).then(() => true, () => false);
  }, { message: `focus in ${id}` });
  await ctx.app.xdotool('key', 'ctrl+a');
  await waitFor(
    () =>
      ctx.page.evaluate((id) => {
        const input = document.getElementById(id);
        return input.selectionStart === 0 && input.selectionEnd === input.value.length;
      }, id),
    { message: `the text of ${id} selected` },
  );
}

// How many dark pixels a screen area holds in a screenshot: text and ticks are drawn in black,
// greyed-out text, empty check boxes and borders in lighter greys.
async function darkPixels(file, { x, y, width, height }) {
  const crop = `${width}x${height}+${x}+${y}`;
  const convert = [file, '-crop', crop, '+repage', '-colorspace', 'Gray', '-depth', '8', 'gray:-'];
  const { stdout } = await execFileAsync('convert', convert, { encoding: 'buffer' });
  assert.equal(stdout.length, width * height);
  return stdout.filter((value) => value < 96).length;
}

// The check indicator of a menu's first or last row (rows are 22 px high, 2 px inside the popup;
// the indicator stays left of the label).
const checkIndicator = (menu, row) => ({
  x: menu.x + 4,
  y: row === 'first' ? menu.y + 2 : menu.y + menu.height - 24,
  width: 22,
  height: 22,
});

// A popup's inside, its border left out.
const inside = (menu) => ({ x: menu.x + 2, y: menu.y + 2, width: menu.width - 4, height: menu.height - 4 });

test('a skill opened with Ctrl+O, renamed, saved with Ctrl+S and reopened from Open Recent', async () => {
  const skillText = await corpus('skills/claude-api/SKILL.md');
  const trickyText = await corpus('tricky/quoted-colon.md');
  const ctx = await start({ files: { 'skills/claude-api/SKILL.md': skillText, 'tricky/quoted-colon.md': trickyText } });
  const { app } = ctx;
  let { page } = ctx;
  try {
    const skill = path.join(app.home, 'skills/claude-api/SKILL.md');
    const tricky = path.join(app.home, 'tricky/quoted-colon.md');
    const original = splitDocument(skillText);

    // Ctrl+O brings up the program's open dialog; the path is typed into it.
    await app.xdotool('key', 'ctrl+o');
    const openDialog = await waitForDialog(app, /^Open\b/);
    await shot(app, 'open-dialog');
    await answerDialog(app, openDialog, skill);
    await waitForTitle(ctx, `claude-api/SKILL.md ${DASH} Penwick`);
    const opened = await fields(page);
    assert.equal(opened.name, 'claude-api');
    // The field holds the block description's lines as they are.
    assert.equal(opened.description, original.data.description);
    assert.match(opened.shown, /^Building LLM-Powered Applications with Claude/);
    await waitFor(async () => (await app.readSettings().catch(() => ({}))).recent?.[0] === skill, {
      message: 'the file at the head of recent',
    });
    await shot(app, 'opened-skill');

    // Typing a new name marks the document dirty.
    await focusField(ctx, 'fm-name');
    await typeText(app, 'claude-api-notes');
    await waitForTitle(ctx, `${DIRTY}claude-api/SKILL.md ${DASH} Penwick`);
    await shot(app, 'renamed-dirty');

    // Ctrl+S writes the new name and keeps every other line of the block and the body.
    await app.xdotool('key', 'ctrl+s');
    await waitForTitle(ctx, `claude-api/SKILL.md ${DASH} Penwick`);
    const saved = splitDocument(await fs.readFile(skill, 'utf8'));
    assert.deepEqual(saved.data, { ...original.data, name: 'claude-api-notes' });
    assert.deepEqual(Object.keys(saved.data), Object.keys(original.data));
    assert.equal(saved.body, original.body);
    assert.equal((await app.readSettings()).recent[0], skill);

    // A second, trickier skill, in a tab of its own: its quoted description shows unescaped and
    // survives a changed one.
    await app.xdotool('key', 'ctrl+o');
    await answerDialog(app, await waitForDialog(app, /^Open\b/), tricky);
    const skillPage = page;
    page = ctx.page = await activeTab(app, tricky);
    assert.notEqual(page, skillPage);
    await waitForTitle(ctx, `quoted-colon.md ${DASH} Penwick`);
    const expected = JSON.parse(await corpus('tricky/EXPECTED.json'))['quoted-colon.md'];
    assert.deepEqual({ name: (await fields(page)).name, description: (await fields(page)).description }, expected);
    await focusField(ctx, 'fm-desc');
    const description = 'Drafts memos: short, plain "notes" #1';
    await typeText(app, description);
    await waitForTitle(ctx, `${DIRTY}quoted-colon.md ${DASH} Penwick`);
    await app.xdotool('key', 'ctrl+s');
    await waitForTitle(ctx, `quoted-colon.md ${DASH} Penwick`);
    const trickySaved = splitDocument(await fs.readFile(tricky, 'utf8'));
    assert.deepEqual(trickySaved.data, { ...splitDocument(trickyText).data, description });
    await waitFor(async () => (await app.readSettings()).recent.join('\n') === [tricky, skill].join('\n'), {
      message: 'the second file heading recent',
    });

    // File → Open Recent: the title opened by a click, the entries chosen with the keyboard.
    const file = await openMenu(app, 'File');
    const recent = await openSubmenu(app, ['Down', 'Down', 'Down', 'Right']);
    assert.ok(recent.x >= file.x + file.width - 4, 'the submenu opens to the right of File');
    await app.xdotool('key', 'Down');
    await sleep(200);
    await shot(app, 'open-recent');
    await app.xdotool('key', 'Return');
    await waitFor(async () => (await popups(app)).length === 0, { message: 'the menus to close' });
    // The file is open already: its tab comes to the front.
    page = ctx.page = await activeTab(app, skill);
    assert.equal(page, skillPage);
    await waitForTitle(ctx, `claude-api/SKILL.md ${DASH} Penwick`);
    assert.equal((await fields(page)).name, 'claude-api-notes');
    assert.equal((await editorTabs(app)).length, 2);
    await waitFor(async () => (await app.readSettings()).recent.join('\n') === [skill, tricky].join('\n'), {
      message: 'the reopened file back at the head of recent',
    });
  } finally {
    await app.close();
  }
});

test('Clear Menu empties Open Recent down to the disabled "No Recent Files"', async () => {
  const names = ['one.md', 'two.md', 'three.md'];
  const files = Object.fromEntries(names.map((name) => [`notes/${name}`, `# ${name}\n`]));
  const ctx = await start({ files });
  const { app, page } = ctx;
  try {
    const paths = names.map((name) => path.join(app.home, 'notes', name));
    for (const file of paths) await page.evaluate((p) => penwick.openPath(p), file);
    await waitFor(async () => (await app.readSettings()).recent.join('\n') === [...paths].reverse().join('\n'), {
      message: 'three recent files',
    });

    await openMenu(app, 'File');
    const before = await openSubmenu(app, ['Down', 'Down', 'Down', 'Right']);
    await sleep(200);
    const full = await shot(app, 'recent-three');
    // The keyboard highlights the first entry; the other labels show in black.
    assert.ok((await darkPixels(full, inside(before))) > 100, 'labels in black');
    // Clear Menu is the submenu's last row; a person clicks it.
    await app.xdotool('mousemove', before.x + 40, before.y + before.height - 13, 'click', '1');
    await waitFor(async () => (await popups(app)).length === 0, { message: 'the menus to close' });
    await waitFor(async () => (await app.readSettings()).recent.length === 0, { message: 'recent emptied' });
    assert.deepEqual(await app.readSettings(), { sources: [], recent: [], show_frontmatter: true, catalog: [] });

    await openMenu(app, 'File');
    const after = await openSubmenu(app, ['Down', 'Down', 'Down', 'Right']);
    await sleep(200);
    const cleared = await shot(app, 'recent-cleared');
    // One row where there were three entries, a separator and Clear Menu, and its label greyed out.
    assert.ok(after.height < before.height / 2, `cleared submenu ${after.height} px, before ${before.height} px`);
    assert.equal(await darkPixels(cleared, inside(after)), 0);
    // The only item is disabled: Return on it does nothing, and the document stays.
    await app.xdotool('key', 'Return');
    await sleep(300);
    await closeMenus(app);
    await waitForTitle(ctx, `three.md ${DASH} Penwick`);
    assert.deepEqual((await app.readSettings()).recent, []);
  } finally {
    await app.close();
  }
});

test('Show Skill Details from the View and the Claude menus: bar, settings and both check marks agree', async () => {
  const ctx = await start({
    files: { 'skills/brand-guidelines/SKILL.md': await corpus('skills/brand-guidelines/SKILL.md') },
    args: ['skills/brand-guidelines/SKILL.md'],
  });
  const { app, page } = ctx;
  try {
    await waitForTitle(ctx, `brand-guidelines/SKILL.md ${DASH} Penwick`);
    const bar = () =>
      page.evaluate(() => {
        const el = document.getElementById('fm-bar');
        return { hidden: el.hidden, height: el.getBoundingClientRect().height };
      });

    // Both menus' check rows, measured on a screenshot of each open menu.
    const marks = async (label) => {
      const ink = {};
      for (const [title, row] of [['View', 'first'], ['Claude', 'last']]) {
        const menu = await openMenu(app, title);
        const file = await shot(app, `details-${label}-${title.toLowerCase()}`);
        ink[title] = await darkPixels(file, checkIndicator(menu, row));
        await closeMenus(app);
      }
      return ink;
    };

    const initial = await marks('start');
    assert.ok(initial.View > 10 && initial.Claude > 10, `ticks at start: ${JSON.stringify(initial)}`);
    assert.equal((await bar()).hidden, false);

    // Each toggle by the menu named, chosen with the keyboard or the mouse.
    const steps = [
      { menu: 'View', by: 'mouse', show: false },
      { menu: 'Claude', by: 'keyboard', show: true },
      { menu: 'Claude', by: 'mouse', show: false },
      { menu: 'View', by: 'keyboard', show: true },
    ];
    for (const [index, step] of steps.entries()) {
      const label = `${index + 1}-${step.menu.toLowerCase()}-${step.by}`;
      const menu = await openMenu(app, step.menu);
      if (step.by === 'keyboard') {
        // Show Skill Details is the first item of View and the eighth (last) of Claude.
        await app.xdotool('key', ...(step.menu === 'View' ? ['Down'] : Array(8).fill('Down')));
        await sleep(150);
        await shot(app, `details-${label}-chosen`);
        await app.xdotool('key', 'Return');
      } else {
        const y = step.menu === 'View' ? menu.y + 13 : menu.y + menu.height - 13;
        await app.xdotool('mousemove', menu.x + 60, y, 'click', '1');
      }
      await waitFor(async () => (await popups(app)).length === 0, { message: 'the menu to close' });
      await waitFor(async () => (await bar()).hidden === !step.show, { message: `bar shown: ${step.show} (${label})` });
      assert.equal((await bar()).height > 0, step.show, label);
      await waitFor(async () => (await app.readSettings()).show_frontmatter === step.show, {
        message: `settings (${label})`,
      });
      const ink = await marks(label);
      if (step.show) assert.ok(ink.View > 10 && ink.Claude > 10, `${label}: ${JSON.stringify(ink)}`);
      else assert.deepEqual(ink, { View: 0, Claude: 0 }, label);
    }
    // Hiding and showing the bar changed no field and left the document clean.
    assert.equal((await fields(page)).name, 'brand-guidelines');
    await waitForTitle(ctx, `brand-guidelines/SKILL.md ${DASH} Penwick`);
  } finally {
    await app.close();
  }
});

test('Save As offers the full path and writes where the person points; New then discards without asking', async () => {
  const skillText = await corpus('skills/frontend-design/SKILL.md');
  const ctx = await start({
    files: { 'skills/frontend-design/SKILL.md': skillText, 'out/.keep': '' },
    args: ['skills/frontend-design/SKILL.md'],
  });
  const { app } = ctx;
  let { page } = ctx;
  try {
    const home = app.home;
    await waitForTitle(ctx, `frontend-design/SKILL.md ${DASH} Penwick`);
    await waitFor(async () => (await app.readSettings().catch(() => ({}))).recent?.length === 1, { message: 'recent' });
    const recent = (await app.readSettings()).recent;

    await focusEditorBody(ctx);
    await typeText(app, ' Extra words.');
    await waitForTitle(ctx, `${DIRTY}frontend-design/SKILL.md ${DASH} Penwick`);

    // The dialog starts in the document's folder with its name; keeping both and prefixing the
    // name proves it.
    await app.xdotool('key', 'ctrl+shift+s');
    const saveDialog = await waitForDialog(app, /^Save As\b/);
    await sleep(300);
    await shot(app, 'save-as-offer');
    await app.xdotool('key', 'Home');
    await typeText(app, 'copy-');
    await app.xdotool('key', 'Return');
    await waitForGone(app, saveDialog.id);
    const copy = path.join(home, 'skills/frontend-design/copy-SKILL.md');
    await waitForTitle(ctx, `copy-SKILL.md ${DASH} Penwick`);
    const written = splitDocument(await fs.readFile(copy, 'utf8'));
    assert.deepEqual(written.data, splitDocument(skillText).data);
    assert.match(written.body, /Extra words\.\s*$/);
    // The original stays as it was.
    assert.equal(await fs.readFile(path.join(home, 'skills/frontend-design/SKILL.md'), 'utf8'), skillText);
    assert.equal(await page.evaluate(() => penwick.currentPath), copy);

    // A whole new path typed over the offer.
    await focusField(ctx, 'fm-name');
    await typeText(app, 'design-notes');
    await waitForTitle(ctx, `${DIRTY}copy-SKILL.md ${DASH} Penwick`);
    await app.xdotool('key', 'ctrl+shift+s');
    const target = path.join(home, 'out/renamed.md');
    await answerDialog(app, await waitForDialog(app, /^Save As\b/), target);
    await waitForTitle(ctx, `renamed.md ${DASH} Penwick`);
    assert.equal(splitDocument(await fs.readFile(target, 'utf8')).data.name, 'design-notes');
    assert.deepEqual((await app.readSettings()).recent, recent);
    await shot(app, 'save-as-done');

    // Unsaved changes, then Ctrl+N: no question, an empty untitled document in a new tab; the
    // unsaved one stays in its own.
    await focusEditorBody(ctx);
    await typeText(app, ' Unsaved.');
    await waitForTitle(ctx, `${DIRTY}renamed.md ${DASH} Penwick`);
    const windowsBefore = await visibleWindows(app);
    const focusBefore = await app.xdotool('getwindowfocus');
    const renamedPage = ctx.page;
    await app.xdotool('key', 'ctrl+n');
    page = ctx.page = await activeTab(app, null);
    await waitForTitle(ctx, `Untitled ${DASH} Penwick`);
    assert.equal((await renamedPage.evaluate(() => penwick.dirty)), true);
    // Give a question every chance to show up before looking for it.
    await sleep(1000);
    assert.deepEqual(await visibleWindows(app), windowsBefore);
    assert.equal(await app.xdotool('getwindowfocus'), focusBefore);
    assert.deepEqual(await fields(page).then(({ name, description, markdown }) => ({ name, description, markdown })), {
      name: '',
      description: '',
      markdown: '',
    });
    assert.doesNotMatch(await fs.readFile(target, 'utf8'), /Unsaved/);
    assert.deepEqual((await app.readSettings()).recent, recent);
    await shot(app, 'new-discarded');
  } finally {
    await app.close();
  }
});

test('accelerators reach the menu bar wherever the focus is in the page', async () => {
  const ctx = await start({
    files: { 'notes/plan.md': '---\nname: plan\ndescription: The plan\n---\n\nFirst step\n' },
    args: ['notes/plan.md'],
  });
  const { app, page } = ctx;
  try {
    const plan = path.join(app.home, 'notes/plan.md');
    await waitForTitle(ctx, `plan.md ${DASH} Penwick`);
    // Given relative on the command line, made whole against the folder the program started in.
    assert.equal(await page.evaluate(() => penwick.currentPath), plan);
    const cases = [
      {
        focus: 'editor text',
        place: focusEditorBody,
        text: ' then the second',
        check: (doc) => assert.match(doc.body, /First step then the second/),
      },
      {
        focus: 'Name field',
        place: (c) => focusField(c, 'fm-name'),
        text: 'plan-b',
        check: (doc) => assert.equal(doc.data.name, 'plan-b'),
      },
      {
        focus: 'Description field',
        place: (c) => focusField(c, 'fm-desc'),
        text: 'Plan B',
        check: (doc) => assert.equal(doc.data.description, 'Plan B'),
      },
    ];
    for (const { focus, place, text, check } of cases) {
      // Ctrl+S saves from there.
      await place(ctx);
      await typeText(app, text);
      await waitForTitle(ctx, `${DIRTY}plan.md ${DASH} Penwick`);
      await app.xdotool('key', 'ctrl+s');
      await waitForTitle(ctx, `plan.md ${DASH} Penwick`);
      check(splitDocument(await fs.readFile(plan, 'utf8')));

      // Ctrl+O and Ctrl+Shift+S bring up their dialogs from there; Escape leaves all as it was.
      for (const [keys, dialog] of [['ctrl+o', /^Open\b/], ['ctrl+shift+s', /^Save As\b/]]) {
        await place(ctx);
        await app.xdotool('key', keys);
        const shown = await waitForDialog(app, dialog);
        await app.xdotool('key', 'Escape');
        await waitForGone(app, shown.id);
        await waitForTitle(ctx, `plan.md ${DASH} Penwick`);
        assert.equal(await page.evaluate(() => penwick.currentPath), plan, `${keys} from the ${focus}`);
      }
    }
    const saved = splitDocument(await fs.readFile(plan, 'utf8'));
    assert.deepEqual(saved.data, { name: 'plan-b', description: 'Plan B' });
    assert.match(saved.body, /^First step then the second\n?$/);
  } finally {
    await app.close();
  }
});
