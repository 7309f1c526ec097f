// The settings window of the real program: source folders added through the system's folder
// picker and removed again, written at once and only as `sources`; a write that fails is shown.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { clickElement, answerFolderDialog } from './native.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const DASH = '\u2014';
const EMPTY = 'No folders yet \u2014 add one below.';

async function openSettings(app) {
  await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
  await app.xdotool('key', 'ctrl+comma');
  await waitFor(async () => (await app.focusedWindowName()) === 'Penwick Settings', { message: 'the settings window' });
  const page = await app.page('settings.html');
  await page.waitForFunction(() => document.querySelectorAll('#sources li').length > 0);
  return page;
}

const shown = (page) =>
  page.evaluate(() => ({
    items: [...document.querySelectorAll('#sources li')].map((li) => li.textContent.replace(/×$/, '')),
    status: document.getElementById('status').textContent,
  }));

// "+ Add folder…" clicked, then the path typed into the system's folder picker (or none: cancelled).
async function addFolder(app, page, folder) {
  const [main] = await app.windowsNamed('^Penwick Settings$');
  await clickElement({ app, page, main }, '#add-folder');
  await answerFolderDialog(app, folder);
}

async function removeFolder(page, folder) {
  const button = await page.evaluateHandle(
    (folder) =>
      [...document.querySelectorAll('#sources li')]
        .find((li) => li.querySelector('.source-path')?.textContent === folder)
        ?.querySelector('button'),
    folder,
  );
  assert.ok(button.asElement(), `a remove button for ${folder}`);
  await button.asElement().click();
}

test('folders are added once, removed to the empty list, and every other setting survives', async () => {
  const app = await launchPenwick({ files: { 'notes/one.md': '# One\n', 'notes/two.md': '# Two\n' } });
  try {
    const editor = await editorPage(app);
    const folders = ['projects/skills', 'a folder with a rather long name/that/wraps/anywhere/in/the/list'].map((f) =>
      path.join(app.home, f),
    );
    for (const folder of folders) await fs.mkdir(folder, { recursive: true });
    const page = await openSettings(app);

    assert.deepEqual(await shown(page), { items: [EMPTY], status: '' });
    assert.equal(
      await page.evaluate(() => document.querySelector('section:nth-of-type(2) .hint').textContent),
      'Browsing, installing and editing skills lives in its own window \u2014 open Claude \u2192 Organize Claude Skills ' +
        '(Ctrl+Shift+K). From there you can scan these source folders, your home folder, the whole drive, or any folder you pick.',
    );
    await app.screenshot(path.join(shots, 'settings-empty.png'));

    // A cancelled picker changes nothing.
    await addFolder(app, page, null);
    await sleep(300);
    assert.deepEqual(await shown(page), { items: [EMPTY], status: '' });

    await addFolder(app, page, folders[0]);
    await waitFor(async () => (await shown(page)).items[0] === folders[0], { message: 'the first folder listed' });
    assert.deepEqual((await app.readSettings()).sources, [folders[0]]);

    // Another window changes the recent files meanwhile; the next write keeps them.
    await editor.evaluate((file) => penwick.openPath(file), path.join(app.home, 'notes/one.md'));
    await waitFor(async () => (await app.readSettings()).recent.length === 1, { message: 'a recent file' });
    const catalog = ['/somewhere/a-skill'];
    await fs.writeFile(
      path.join(app.configDir, 'settings.json'),
      JSON.stringify({ ...(await app.readSettings()), catalog }),
    );
    await addFolder(app, page, folders[1]);
    await waitFor(async () => (await shown(page)).items.length === 2, { message: 'two folders listed' });
    assert.deepEqual(await app.readSettings(), {
      sources: folders,
      recent: [path.join(app.home, 'notes/one.md')],
      show_frontmatter: true,
      catalog,
    });
    await app.screenshot(path.join(shots, 'settings-two.png'));

    // The same folder again: nothing at all happens, not even a write.
    const file = path.join(app.configDir, 'settings.json');
    const before = { text: await fs.readFile(file, 'utf8'), mtime: (await fs.stat(file)).mtimeMs };
    await addFolder(app, page, folders[0]);
    await sleep(500);
    assert.deepEqual((await shown(page)).items, folders);
    assert.deepEqual({ text: await fs.readFile(file, 'utf8'), mtime: (await fs.stat(file)).mtimeMs }, before);

    // Removing both leaves the empty item and an empty list on disk.
    await removeFolder(page, folders[0]);
    await waitFor(async () => (await shown(page)).items.length === 1, { message: 'one folder left' });
    assert.deepEqual((await app.readSettings()).sources, [folders[1]]);
    await removeFolder(page, folders[1]);
    await waitFor(async () => (await shown(page)).items[0] === EMPTY, { message: 'the empty list' });
    assert.deepEqual(await app.readSettings(), {
      sources: [],
      recent: [path.join(app.home, 'notes/one.md')],
      show_frontmatter: true,
      catalog,
    });

    // Reopened, the window shows the folders as stored, in the order added.
    await addFolder(app, page, folders[1]);
    await waitFor(async () => (await shown(page)).items[0] === folders[1], { message: 'one folder again' });
    await addFolder(app, page, folders[0]);
    await waitFor(async () => (await shown(page)).items.length === 2, { message: 'two folders again' });
    await app.xdotool('key', 'ctrl+w');
    await waitFor(async () => (await app.windowsNamed('^Penwick Settings$')).length === 0, { message: 'settings closed' });
    await app.xdotool('windowfocus', '--sync', (await app.windowsNamed(`${DASH} Penwick$`))[0]);
    const reopened = await openSettings(app);
    assert.deepEqual(await shown(reopened), { items: [folders[1], folders[0]], status: '' });
  } finally {
    await app.close();
  }
});

test('a write that fails is reported and the list shows what is stored', async () => {
  const app = await launchPenwick({ files: { 'kept/.keep': '', 'new/.keep': '' } });
  try {
    await editorPage(app);
    const kept = path.join(app.home, 'kept');
    const file = path.join(app.configDir, 'settings.json');
    await fs.mkdir(app.configDir, { recursive: true });
    await fs.writeFile(file, JSON.stringify({ sources: [kept], recent: [], show_frontmatter: true, catalog: [] }));
    const page = await openSettings(app);
    assert.deepEqual(await shown(page), { items: [kept], status: '' });

    // The settings file becomes a folder: nothing can be read from it or written to it.
    await fs.rm(file);
    await fs.mkdir(file);
    await addFolder(app, page, path.join(app.home, 'new'));
    await waitFor(async () => (await shown(page)).status !== '', { message: 'the failure reported' });
    assert.deepEqual(await shown(page), {
      items: [EMPTY],
      status: 'Could not save settings: Is a directory (os error 21)',
    });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('status')).color), 'rgb(185, 28, 28)');
    await app.screenshot(path.join(shots, 'settings-write-failed.png'));

    // Once the file can be written again, the next change goes through and clears the message.
    await fs.rmdir(file);
    await addFolder(app, page, kept);
    await waitFor(async () => (await shown(page)).items[0] === kept, { message: 'the folder stored' });
    assert.deepEqual(await shown(page), { items: [kept], status: '' });
    assert.deepEqual((await app.readSettings()).sources, [kept]);
  } finally {
    await app.close();
  }
});

test('texts naming keys and programs follow the running system', async () => {
  const app = await launchPenwick();
  try {
    await editorPage(app);
    const page = await openSettings(app);
    const cases = [
      { system: 'mac', keys: '\u2318\u21E7K', manager: 'Finder' },
      { system: 'windows', keys: 'Ctrl+Shift+K', manager: 'File Explorer' },
      { system: 'linux', keys: 'Ctrl+Shift+K', manager: 'the file manager' },
    ];
    // The page's own module, as the page loaded it.
    const named = (system) =>
      page.evaluate(async (system) => {
        const { acceleratorText, fileManagerName, runningSystem } = await import(new URL('shared/system.js', location.href));
        return system
          ? { keys: acceleratorText('CmdOrCtrl+Shift+K', system), manager: fileManagerName(system) }
          : runningSystem();
      }, system);
    for (const { system, keys, manager } of cases) assert.deepEqual(await named(system), { keys, manager }, system);
    assert.equal(await named(null), 'linux');
    assert.equal(await page.evaluate(() => document.getElementById('skills-keys').textContent), 'Ctrl+Shift+K');
  } finally {
    await app.close();
  }
});
