// The About, settings and skills windows of the real program, opened the way a person opens them:
// menu clicks, menu keys and accelerators through xdotool. One window per label, at its sizes,
// focused; closing destroys its page and reopening starts afresh.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { activeTab, editorTabs } from './editing.mjs';
import { geometry, sizeHints, openMenu, popups, clickElement } from './native.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const shot = (app, name) => app.screenshot(path.join(shots, `windows-${name}.png`));
const DASH = '\u2014';

const WINDOWS = {
  about: { title: 'About Penwick', page: 'about.html', size: [380, 480], minimum: null },
  settings: { title: 'Penwick Settings', page: 'settings.html', size: [720, 560], minimum: [560, 420] },
  skills: { title: 'Organize Claude Skills', page: 'skills.html', size: [880, 640], minimum: [680, 460] },
};

// Chooses the item at `row` (counted from 1, separators left out) of a menu of the bar.
async function chooseByKeys(app, menu, row) {
  await openMenu(app, menu);
  await app.xdotool('key', ...Array(row).fill('Down'), 'Return');
  await waitFor(async () => (await popups(app)).length === 0, { message: `the ${menu} menu to close` });
}

// Chooses the first item of a menu of the bar with the mouse.
async function clickFirstItem(app, menu) {
  const popup = await openMenu(app, menu);
  await app.xdotool('mousemove', popup.x + 40, popup.y + 13, 'click', '1');
  await waitFor(async () => (await popups(app)).length === 0, { message: `the ${menu} menu to close` });
}

// Every way the menu bar opens each window.
const WAYS = {
  about: [
    { how: 'Penwick menu, clicked', open: (app) => clickFirstItem(app, 'Penwick') },
    { how: 'Help menu, keys', open: (app) => chooseByKeys(app, 'Help', 2) },
  ],
  settings: [
    { how: 'Ctrl+,', open: (app) => app.xdotool('key', 'ctrl+comma') },
    { how: 'Claude → Skill Source Folders…, keys', open: (app) => chooseByKeys(app, 'Claude', 6) },
  ],
  skills: [
    { how: 'Ctrl+Shift+K', open: (app) => app.xdotool('key', 'ctrl+shift+k') },
    { how: 'Claude → Organize Claude Skills…, clicked', open: (app) => clickFirstItem(app, 'Claude') },
  ],
};

async function start(options) {
  const app = await launchPenwick(options);
  try {
    const editor = await editorPage(app);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), {
      message: 'the main window focused after the splash',
    });
    return { app, editor };
  } catch (error) {
    await app.close();
    throw error;
  }
}

async function focusMain(app) {
  await app.xdotool('windowfocus', '--sync', (await app.windowsNamed(`${DASH} Penwick$`))[0]);
}

// The one open window with this title, once it holds the focus.
async function focusedWindow(app, title) {
  return waitFor(
    async () => {
      const ids = await app.windowsNamed(`^${title}$`);
      if (ids.length !== 1) return null;
      return (await app.xdotool('getwindowfocus')) === ids[0] ? ids[0] : null;
    },
    { message: `one focused window "${title}" (focus on "${await app.focusedWindowName()}")` },
  );
}

async function pageOf(app, label) {
  const page = await app.page(WINDOWS[label].page);
  await page.waitForFunction(() => document.readyState === 'complete');
  return page;
}

const innerSize = (page) => page.evaluate(() => [innerWidth, innerHeight]);

async function pageTargets(app, label) {
  return (await app.pages()).filter((url) => url.endsWith(`/${WINDOWS[label].page}`)).length;
}

test('each window opens once from the menu bar, at its sizes, and a closed one reopens afresh', async () => {
  const { app } = await start();
  try {
    for (const [label, expected] of Object.entries(WINDOWS)) {
      const [first, second] = WAYS[label];
      await first.open(app);
      const id = await focusedWindow(app, expected.title);
      let page = await pageOf(app, label);
      assert.deepEqual(await innerSize(page), expected.size, `${label}: page size`);
      await shot(app, `${label}-opened`);
      await page.evaluate(() => (window.__openedOnce = true));

      // Back to the editor, then the other way in: the same window takes the focus, its page untouched.
      await focusMain(app);
      await second.open(app);
      assert.equal(await focusedWindow(app, expected.title), id, `${label} by ${second.how}`);
      assert.equal(await page.evaluate(() => window.__openedOnce), true, `${label}: not reloaded`);
      assert.equal(await pageTargets(app, label), 1);

      // The sizes the window manager is held to: the page's own, with the menu bar on top.
      const bar = (await geometry(app, id)).height - expected.size[1];
      const hints = await sizeHints(app, id);
      if (expected.minimum) {
        assert.deepEqual(hints.minimum, [expected.minimum[0], expected.minimum[1] + bar], `${label}: minimum`);
        assert.ok(hints.maximum === null || hints.maximum[0] > 10000, `${label}: no maximum`);
        await app.xdotool('windowsize', '--sync', id, expected.size[0] + 60, expected.size[1] + bar + 40);
        await waitFor(async () => (await innerSize(page)).join() === [expected.size[0] + 60, expected.size[1] + 40].join(), {
          message: `${label} resized`,
        });
      } else {
        assert.deepEqual(hints, { minimum: [expected.size[0], expected.size[1] + bar], maximum: [expected.size[0], expected.size[1] + bar] });
      }

      // Close Window (Ctrl+W) destroys it and its page; the next choice makes a new one.
      await app.xdotool('key', 'ctrl+w');
      await waitFor(async () => (await app.windowsNamed(`^${expected.title}$`)).length === 0, { message: `${label} closed` });
      await waitFor(async () => (await pageTargets(app, label)) === 0, { message: `${label} page gone` });
      // Without a window manager nobody hands the focus on; a person would click the editor.
      await focusMain(app);
      await first.open(app);
      await focusedWindow(app, expected.title);
      page = await pageOf(app, label);
      assert.equal(await page.evaluate(() => window.__openedOnce), undefined, `${label}: a fresh page`);
      assert.deepEqual(await innerSize(page), expected.size, `${label}: reopened at its size`);
    }
    // One of each, and the main window.
    for (const expected of Object.values(WINDOWS)) assert.equal((await app.windowsNamed(`^${expected.title}$`)).length, 1);
    await shot(app, 'all-open');
  } finally {
    await app.close();
  }
});

test('Scan for Skills… opens the scan dialog whether the skills window was closed or open', async () => {
  const { app } = await start();
  try {
    const settingsFile = path.join(app.configDir, 'settings.json');
    const writeSources = (sources) =>
      fs.writeFile(settingsFile, JSON.stringify({ sources, recent: [], show_frontmatter: true, catalog: [] }));
    await fs.mkdir(app.configDir, { recursive: true });
    await writeSources(['/one', '/two']);

    const scanDialog = async (page) =>
      page.evaluate(() => ({
        shown: !document.getElementById('scan-modal').hidden,
        summary: document.getElementById('scan-sources-summary').textContent,
      }));

    const cases = [
      { state: 'closed', sources: ['/one', '/two'], summary: '2 folders configured in Settings.' },
      { state: 'open', sources: ['/one'], summary: '1 folder configured in Settings.' },
      { state: 'open', sources: [], summary: 'No source folders configured yet.' },
    ];
    for (const { state, sources, summary } of cases) {
      await writeSources(sources);
      if (state === 'open') {
        const page = await pageOf(app, 'skills');
        await page.evaluate(() => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
        assert.equal((await scanDialog(page)).shown, false);
        // The editor has the focus; the menu item brings the skills window forward.
        await focusMain(app);
      }
      await chooseByKeys(app, 'Claude', 2);
      await focusedWindow(app, 'Organize Claude Skills');
      const page = await pageOf(app, 'skills');
      await waitFor(async () => (await scanDialog(page)).shown, { message: `the scan dialog (${state})` });
      await waitFor(async () => (await scanDialog(page)).summary === summary, { message: summary });
      assert.equal(await pageTargets(app, 'skills'), 1);
      await shot(app, `scan-from-menu-${state}-${sources.length}`);
    }
  } finally {
    await app.close();
  }
});

test('editor commands chosen in another window reach the editor; the folder and site items reach the system', async () => {
  const { app, editor } = await start({ files: { 'notes/plan.md': '# Plan\n' }, args: ['notes/plan.md'] });
  try {
    await waitFor(async () => (await editor.title()) === `plan.md ${DASH} Penwick`, { message: 'the document open' });
    await app.xdotool('key', 'ctrl+shift+k');
    await focusedWindow(app, 'Organize Claude Skills');
    // Ctrl+N in the skills window: the editor starts a new document in a tab of its own, the skills
    // window stays.
    await app.xdotool('key', 'ctrl+n');
    const fresh = await activeTab(app, null);
    await waitFor(async () => (await fresh.title()) === `Untitled ${DASH} Penwick`, { message: 'a new document' });
    assert.equal((await editorTabs(app)).length, 2);
    assert.equal(await editor.evaluate(() => penwick.currentPath.endsWith('plan.md')), true);
    assert.equal((await app.windowsNamed('^Organize Claude Skills$')).length, 1);

    // Claude → Open Skills Folder creates the folder and hands it to the file manager.
    const skillsFolder = path.join(app.home, '.claude/skills');
    await chooseByKeys(app, 'Claude', 7);
    await waitFor(async () => (await app.openedUrls()).includes(skillsFolder), { message: 'the skills folder shown' });
    assert.ok((await fs.stat(skillsFolder)).isDirectory());

    // Help → Visit …: the system browser gets the site.
    await chooseByKeys(app, 'Help', 3);
    await waitFor(async () => (await app.openedUrls()).includes('https://penwick.dev'), { message: 'the site opened' });
  } finally {
    await app.close();
  }
});

test('the About window shows the build and hands its link to the system browser, never leaving its page', async () => {
  const { app } = await start();
  try {
    await clickFirstItem(app, 'Penwick');
    const main = await focusedWindow(app, 'About Penwick');
    const page = await pageOf(app, 'about');
    const shown = await page.evaluate(() => ({
      version: document.getElementById('version').textContent,
      date: document.getElementById('date').textContent,
      lines: [...document.querySelectorAll('.facts > div')].map((line) => line.textContent),
      site: document.getElementById('site').textContent,
      selectable: getComputedStyle(document.body).userSelect,
    }));
    assert.deepEqual(shown, {
      version: '0.0.1',
      date: '2026-07-28',
      lines: ['Version 0.0.1', 'Released 2026-07-28'],
      site: 'penwick.dev',
      selectable: 'none',
    });
    await shot(app, 'about');

    const url = page.url();
    for (const times of [1, 2]) {
      await clickElement({ app, page, main }, '#site');
      await waitFor(async () => (await app.openedUrls()).length === times, { message: `${times} requests to open the site` });
    }
    await sleep(300);
    assert.deepEqual(await app.openedUrls(), ['https://penwick.dev', 'https://penwick.dev']);
    assert.equal(page.url(), url);
    assert.equal(await page.evaluate(() => document.getElementById('version').textContent), '0.0.1');
  } finally {
    await app.close();
  }
});

// The host's bridge and the web channel client it is made with; and what puppeteer adds to drive pages.
const HOSTS_GLOBALS = new Set(['HostBridge', 'QWebChannel', 'QWebChannelMessageTypes', 'QObject', 'qt']);
const isDrivers = (name) => name.startsWith('puppeteer_') || name.startsWith('__aria');

// The names the page libraries give themselves, loaded as the plain scripts they are built as.
const LIBRARY_GLOBALS = new Set(['toastui', 'tui', 'DOMPurify', 'Prism', 'YAML']);

// A page's scripts and the global names its scripts added (those of a blank frame, which runs no
// page script, left out).
const scriptsAndGlobals = (page) => page.evaluate(() => {
  const frame = document.createElement('iframe');
  document.body.append(frame);
  const own = new Set(Object.keys(frame.contentWindow));
  frame.remove();
  return {
    scripts: [...document.scripts].map((script) => `${script.type || 'classic'} ${script.getAttribute('src')}`),
    globals: Object.keys(window).filter((name) => !own.has(name)).sort(),
  };
});

test('the editor page runs its modules from one entry and leaves only window.penwick global', async () => {
  const { app, editor: page } = await start();
  try {
    const seen = {
      ...(await scriptsAndGlobals(page)),
      penwick: await page.evaluate(() => Object.keys(window.penwick).sort()),
    };
    assert.deepEqual(seen.scripts.filter((script) => !script.startsWith('classic vendor/')), ['module editor.js']);
    const pages = seen.globals.filter((name) => !HOSTS_GLOBALS.has(name) && !isDrivers(name) && !LIBRARY_GLOBALS.has(name));
    assert.deepEqual(pages, ['penwick']);
    for (const name of ['openPath', 'doSave', 'currentPath', 'dirty', 'editor', 'draftBeforeClose', 'shownImage']) {
      assert.ok(seen.penwick.includes(name), `window.penwick.${name}`);
    }
  } finally {
    await app.close();
  }
});

test('Escape closes the About and settings windows, also from a field of the page, and leaves the skills window open', async () => {
  const { app } = await start();
  try {
    for (const label of ['about', 'settings', 'skills']) {
      await WAYS[label][0].open(app);
      await focusedWindow(app, WINDOWS[label].title);
      const page = await pageOf(app, label);
      await page.evaluate(() => {
        const field = document.querySelector('input, textarea, select, button');
        if (field) field.focus();
      });
      await app.xdotool('key', 'Escape');
      if (label === 'skills') {
        await sleep(1000);
        assert.equal((await app.windowsNamed(`^${WINDOWS[label].title}$`)).length, 1, 'the skills window stays');
      } else {
        await waitFor(async () => (await app.windowsNamed(`^${WINDOWS[label].title}$`)).length === 0, { message: `${label} closed by Escape` });
      }
      await focusMain(app);
    }
  } finally {
    await app.close();
  }
});

test('the About, settings and skills pages run as modules from one entry each and leave no names of their own global', async () => {
  const { app } = await start();
  try {
    for (const label of Object.keys(WINDOWS)) {
      await WAYS[label][0].open(app);
      await focusedWindow(app, WINDOWS[label].title);
      const page = await pageOf(app, label);
      const seen = await scriptsAndGlobals(page);
      assert.deepEqual(seen.scripts, [`module ${label}/main.js`], `${label}: scripts`);
      assert.ok(seen.globals.includes('HostBridge'), `${label}: the bridge`);
      assert.deepEqual(seen.globals.filter((name) => !HOSTS_GLOBALS.has(name) && !isDrivers(name)), [], `${label}: globals`);
      await app.xdotool('key', 'ctrl+w');
      await waitFor(async () => (await app.windowsNamed(`^${WINDOWS[label].title}$`)).length === 0, { message: `${label} closed` });
      await focusMain(app);
    }
  } finally {
    await app.close();
  }
});
