// Several documents open at once, each in a tab with its own page: separate undo histories and
// drafts, a file already open goes to its tab, a dirty tab closed is set aside and offered, and the
// tabs (with their places) and the window come back after a kill and after a quit.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, waitFor, sleep } from './harness.mjs';
import { editorTabs as tabs, typeInWysiwyg } from './editing.mjs';
import { DASH, startFocused } from './desktop.mjs';
import { geometry } from './native.mjs';

const NAMES = ['alpha', 'beta', 'gamma'];
const LONG = '# Long\n\n' + Array.from({ length: 300 }, (_, i) => `Paragraph ${i} of a long note.`).join('\n\n') + '\n';
const files = {
  ...Object.fromEntries(NAMES.map((name) => [`notes/${name}.md`, `# ${name}\n\nThe ${name} paragraph.\n`])),
  'notes/long.md': LONG,
};
const fileOf = (app, name) => path.join(app.home, `notes/${name}.md`);
const shot = (app, name) => app.screenshot(`tests/e2e/artifacts/tabs-${name}.png`);

const tabOf = async (app, file) => (await tabs(app)).find((tab) => tab.path === file);

// Opens the file as the skills window's Edit does: through the host, which picks the tab.
async function openInEditor(app, file) {
  const [any] = await tabs(app);
  await any.page.evaluate((file) => HostBridge.core.invoke('open_in_editor', { path: file }), file);
  return waitFor(async () => {
    const tab = await tabOf(app, file);
    return tab && tab.visible ? tab : null;
  }, { message: `${path.basename(file)} shown in its tab` });
}

const openTabsKept = (app) => {
  try {
    return JSON.parse(fs.readFileSync(path.join(app.configDir, 'view.json'), 'utf8'))['open tabs'];
  } catch {
    return undefined;
  }
};

async function mainWindow(app) {
  return waitFor(async () => (await app.windowsNamed(` ${DASH} Penwick$`))[0], { message: 'the main window' });
}

describe('tabs', () => {
  it('three tabs keep separate undo histories and drafts; a file already open goes to its tab; a kill brings all back', async () => {
    let app = await launchPenwick({ files });
    try {
      await waitFor(async () => (await tabs(app)).length === 1, { message: 'the first tab' });
      for (const name of NAMES) await openInEditor(app, fileOf(app, name));
      assert.equal((await tabs(app)).length, 3, 'the untouched first tab took the first file, the others a tab each');

      for (const name of NAMES) {
        const tab = await openInEditor(app, fileOf(app, name));
        await typeInWysiwyg(tab.page, `The ${name} paragraph`, ` typed in ${name}`);
      }
      assert.equal((await tabs(app)).length, 3, 'opening a file already open made no tab');

      // Undo in beta takes back beta's typing only.
      const beta = await openInEditor(app, fileOf(app, 'beta'));
      await beta.page.evaluate(() => penwick.editor.focus());
      for (let i = 0; i < 6; i++) {
        await beta.page.keyboard.down('Control');
        await beta.page.keyboard.press('z');
        await beta.page.keyboard.up('Control');
      }
      await waitFor(async () => !/typed in beta/.test((await tabOf(app, fileOf(app, 'beta'))).markdown), { message: 'beta undone' });
      for (const name of ['alpha', 'gamma']) {
        assert.match((await tabOf(app, fileOf(app, name))).markdown, new RegExp(`The ${name} paragraph typed in ${name}\\.`));
      }
      await typeInWysiwyg(beta.page, 'The beta paragraph', ' typed again in beta');
      await shot(app, 'three');

      // Each tab's draft on disk, and the list of tabs naming them.
      await waitFor(() => {
        const kept = openTabsKept(app);
        return kept && kept.tabs.length === 3 && kept.tabs.every((tab) => tab.draft);
      }, { message: 'the tabs and their drafts kept' });
      await sleep(1000);
      await app.kill();
      await app.close({ keepHome: true });
      app = await launchPenwick({ home: app.home });
      await waitFor(async () => {
        const back = await tabs(app);
        return back.length === 3 && back.every((tab) => tab.dirty);
      }, { message: 'three tabs back with their drafts', timeout: 40000 });
      for (const name of NAMES) {
        const tab = await tabOf(app, fileOf(app, name));
        const typed = name === 'beta' ? 'typed again in beta' : `typed in ${name}`;
        assert.match(tab.markdown, new RegExp(`The ${name} paragraph ${typed}\\.`), name);
      }
      // Shown once the splash hands over; the drafts can come back before that.
      await waitFor(async () => (await tabOf(app, fileOf(app, 'beta'))).visible, { message: 'the active tab active again' });
      assert.equal((await tabs(app)).filter((tab) => tab.visible).length, 1);
      await shot(app, 'after-kill');
    } finally {
      await app.close();
    }
  });

  it('a dirty tab closed with Ctrl+W is set aside and offered; a middle click closes a tab; the last tab leaves an empty document', async () => {
    const { app, main } = await startFocused({ files });
    try {
      await openInEditor(app, fileOf(app, 'alpha'));
      const beta = await openInEditor(app, fileOf(app, 'beta'));
      await typeInWysiwyg(beta.page, 'The beta paragraph', ' unsaved in beta');
      await waitFor(async () => (await tabOf(app, fileOf(app, 'beta'))).dirty, { message: 'beta dirty' });
      await app.xdotool('windowfocus', '--sync', main);
      await app.xdotool('key', 'ctrl+w');
      await waitFor(async () => (await tabs(app)).length === 1, { message: 'beta closed' });
      const [alpha] = await tabs(app);
      assert.equal(alpha.path, fileOf(app, 'alpha'));
      await waitFor(() => alpha.page.evaluate(() => [...document.querySelectorAll('#notices .notice-text')]
        .some((el) => /Your unsaved changes to “beta\.md” were set aside\./.test(el.textContent))), { message: 'the offer' });
      await shot(app, 'set-aside');
      // Bring back: beta's text returns, here.
      await alpha.page.evaluate(() => [...document.querySelectorAll('#notices .notice')]
        .find((el) => /beta\.md/.test(el.textContent)).querySelector('.notice-action').click());
      await waitFor(async () => /unsaved in beta/.test((await tabs(app))[0].markdown), { message: 'beta brought back' });

      // A middle click on the first tab's label closes that tab.
      await openInEditor(app, fileOf(app, 'gamma'));
      const page = (await tabs(app)).find((tab) => tab.visible);
      const window = await geometry(app, main);
      const top = window.y + window.height - (await page.page.evaluate(() => innerHeight));
      await app.xdotool('mousemove', window.x + 40, top - 12, 'click', '2');
      await waitFor(async () => (await tabs(app)).length === 1, { message: 'a tab closed by the middle click' });
      assert.equal((await tabs(app))[0].path, fileOf(app, 'gamma'));

      // The last tab closed leaves a new empty document.
      await app.xdotool('windowfocus', '--sync', main);
      await app.xdotool('key', 'ctrl+w');
      await waitFor(async () => {
        const left = await tabs(app);
        return left.length === 1 && left[0].path === null && left[0].markdown === '';
      }, { message: 'an empty document left' });
      assert.equal((await app.windowsNamed(` ${DASH} Penwick$`)).length, 1, 'the window stays');
    } finally {
      await app.close();
    }
  });

  it('Ctrl+Tab cycles the tabs and the window title follows the active one', async () => {
    const { app, main } = await startFocused({ files });
    try {
      for (const name of NAMES) await openInEditor(app, fileOf(app, name));
      await app.xdotool('windowfocus', '--sync', main);
      const titles = [];
      for (let i = 0; i < 3; i++) {
        await app.xdotool('key', 'ctrl+Tab');
        titles.push(await waitFor(async () => {
          const name = await app.xdotool('getwindowname', main);
          return titles.includes(name) || name === `gamma.md ${DASH} Penwick` && i === 0 ? null : name;
        }, { message: `title after Ctrl+Tab ${i + 1}` }));
      }
      assert.deepEqual(titles, [`alpha.md ${DASH} Penwick`, `beta.md ${DASH} Penwick`, `gamma.md ${DASH} Penwick`]);
      await app.xdotool('key', 'ctrl+shift+Tab');
      await waitFor(async () => (await app.xdotool('getwindowname', main)) === `beta.md ${DASH} Penwick`, { message: 'back one' });
    } finally {
      await app.close();
    }
  });

  it('after a quit the tabs come back in order, each at its place and mode, the active one active, the window where it stood', async () => {
    let { app, main } = await startFocused({ files });
    const moved = { x: 31, y: 44, width: 960, height: 640 };
    let top;
    try {
      const alpha = await openInEditor(app, fileOf(app, 'alpha'));
      await alpha.page.evaluate(() => penwick.editor.changeMode('markdown', true));
      const long = await openInEditor(app, fileOf(app, 'long'));
      top = await waitFor(() => long.page.evaluate(() => {
        const view = penwick.editor.wwEditor.view.dom;
        view.scrollTop = 2400;
        return view.scrollTop > 1000 ? view.scrollTop : null;
      }), { message: 'the long note scrolled' });
      await app.xdotool('windowsize', '--sync', main, moved.width, moved.height);
      await app.xdotool('windowmove', '--sync', main, moved.x, moved.y);
      await sleep(1000);
      await app.xdotool('windowfocus', '--sync', main);
      await app.xdotool('key', 'ctrl+q');
      await app.exited;
      assert.deepEqual(openTabsKept(app).tabs.map((tab) => tab.path), [fileOf(app, 'alpha'), fileOf(app, 'long')]);

      await app.close({ keepHome: true });
      // Not startFocused: the first page it would wait on may be a hidden tab, which paints no frames.
      app = await launchPenwick({ home: app.home });
      main = await mainWindow(app);
      await waitFor(async () => (await tabs(app)).length === 2, { message: 'two tabs back', timeout: 30000 });
      const back = await tabOf(app, fileOf(app, 'long'));
      assert.ok(back.visible, 'the active tab');
      assert.equal((await tabOf(app, fileOf(app, 'alpha'))).mode, 'markdown');
      await waitFor(() => back.page.evaluate((top) => Math.abs(penwick.editor.wwEditor.view.dom.scrollTop - top) < 40, top),
        { message: `scrolled back to ${top}` });
      const placed = await geometry(app, main);
      assert.deepEqual({ width: placed.width, height: placed.height }, { width: moved.width, height: moved.height });
      assert.deepEqual({ x: placed.x, y: placed.y }, { x: moved.x, y: moved.y });
      await shot(app, 'after-quit');
    } finally {
      await app.close();
    }
  });
});
