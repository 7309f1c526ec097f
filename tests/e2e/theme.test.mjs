// One theme for the whole program, seen on screen: every window's page and its menu bar dark in
// the dark theme, the desktop's preference followed by default, a change made anywhere shown
// everywhere at once; and the editor's text size and fonts, kept across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { editorPage, launchPenwick, repoRoot, waitFor } from './harness.mjs';
import { pixels } from './desktop.mjs';
import { geometry, openMenu, openSubmenu, popups } from './native.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const DASH = '\u2014';

const WINDOWS = [
  { label: 'main', title: `Untitled ${DASH} Penwick`, page: 'index.html', open: null },
  { label: 'about', title: 'About Penwick', page: 'about.html', open: null },
  { label: 'settings', title: 'Penwick Settings', page: 'settings.html', open: ['ctrl+comma'] },
  { label: 'skills', title: 'Organize Claude Skills', page: 'skills.html', open: ['ctrl+shift+k'] },
];

const viewFile = (choice) => ({ '.config/dev.penwick.editor/view.json': JSON.stringify({ theme: choice }) });

const lightness = ([r, g, b]) => (Math.max(r, g, b) + Math.min(r, g, b)) / 2;
const isDark = (pixel) => lightness(pixel) < 60;
const isLight = (pixel) => lightness(pixel) > 200;

// Starts the program; `splash` is called with the splash page while it shows.
async function start(options, splash = null) {
  const app = await launchPenwick(options);
  try {
    if (splash) await splash(await app.page('splashscreen.html'));
    const editor = await editorPage(app);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window focused' });
    return { app, editor };
  } catch (error) {
    await app.close();
    throw error;
  }
}

// Opens a window the way a person does and answers its X id once it holds the focus.
async function openWindow(app, { title, open }) {
  if (open) {
    await app.xdotool('key', ...open);
  } else if (title === 'About Penwick') {
    const menu = await openMenu(app, 'Penwick');
    await app.xdotool('mousemove', menu.x + 40, menu.y + 13, 'click', '1');
  }
  return waitFor(
    async () => {
      const [id] = await app.windowsNamed(`^${title}$`);
      return id && (await app.xdotool('getwindowfocus')) === id ? id : null;
    },
    { message: `the window ${title}` },
  );
}

// Samples a window on a screenshot: its menu bar right of the menu titles, and its page just inside
// the bottom right corner of its body (where no page draws anything but its background).
async function sampleWindow(app, id, page, name) {
  const file = await app.screenshot(path.join(shots, `theme-${name}.png`));
  const image = await pixels(file);
  const window = await geometry(app, id);
  const pageTop = window.y + window.height - (await page.evaluate(() => innerHeight));
  const inPage = await page.evaluate(() => {
    // A point of the page's own background: the body's, clear of its children.
    const body = document.body.getBoundingClientRect();
    return { x: Math.round(body.right - 4), y: Math.round(body.bottom - 4) };
  });
  return {
    bar: image.at(window.x + window.width - 20, window.y + Math.round((pageTop - window.y) / 2)),
    page: image.at(window.x + Math.min(inPage.x, window.width - 4), Math.min(pageTop + inPage.y, window.y + window.height - 4)),
  };
}

// Waits until the window's bar and page both look as `looks` says: a page the web engine has not
// painted again yet shows its last frame for a moment.
async function waitForLook(app, id, page, name, looks) {
  let seen = null;
  await waitFor(
    async () => {
      seen = await sampleWindow(app, id, page, name);
      return looks(seen.bar) && looks(seen.page);
    },
    { timeout: 10000, interval: 500, message: `${name}: the bar and the page ${looks.name}` },
  ).catch((error) => assert.fail(`${error.message}; last seen ${JSON.stringify(seen)}`));
}

test('the dark theme darkens every window: each page, its menu bar, and the editor\'s code', async () => {
  let splash = null;
  const { app, editor } = await start({ files: viewFile('dark') }, async (page) => {
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'), { timeout: 2500 });
    splash = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  });
  try {
    assert.equal(splash, 'rgb(31, 36, 26)', 'the splash');
    for (const window of WINDOWS) {
      const id = window.label === 'main' ? await app.xdotool('getwindowfocus') : await openWindow(app, window);
      const page = window.label === 'main' ? editor : await app.page(window.page);
      await page.waitForFunction(() => document.documentElement.classList.contains('dark'), { timeout: 10000 });
      const scheme = await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme);
      assert.equal(scheme, 'dark', `${window.label}: form controls and scroll bars follow`);
      await waitForLook(app, id, page, `dark-${window.label}`, isDark);
    }

    // Operators in a code block: no light box behind them, and text that stands out from the block.
    await editor.bringToFront();
    const code = await editor.evaluate(async () => {
      penwick.editor.changeMode('wysiwyg', true);
      penwick.editor.setMarkdown('```js\nconst a = b | c;\n```\n');
      // The highlighter's languages load with the first code block that names one.
      for (let waited = 0; waited < 20000 && !document.querySelector('#editor pre .token.operator'); waited += 100) {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
      const pre = document.querySelector('#editor .toastui-editor-ww-container pre');
      const operators = [...pre.querySelectorAll('.token.operator')];
      return {
        block: getComputedStyle(pre).backgroundColor,
        operators: operators.map((token) => [token.textContent, getComputedStyle(token).backgroundColor, getComputedStyle(token).color]),
      };
    });
    assert.deepEqual(code.operators.map(([text]) => text), ['=', '|']);
    for (const [text, background, color] of code.operators) {
      assert.equal(background, 'rgba(0, 0, 0, 0)', `${text}: no box`);
      const [r, g, b] = color.match(/\d+/g).map(Number);
      assert.ok(lightness([r, g, b]) > 140, `${text}: ${color} on ${code.block}`);
    }
  } finally {
    await app.close();
  }
});

// The desktop's preference is read from GTK_THEME here: the session bus is left out, so that no
// settings portal of the machine running the tests answers instead.
for (const [scheme, gtkTheme, expected] of [['dark', 'Adwaita:dark', true], ['light', 'Adwaita', false]]) {
  test(`by default the program follows the desktop's ${scheme} scheme`, async () => {
    const { app, editor } = await start({ env: { GTK_THEME: gtkTheme, DBUS_SESSION_BUS_ADDRESS: '' } });
    try {
      const id = await app.xdotool('getwindowfocus');
      await editor.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, { timeout: 10000 }, expected);
      assert.equal(await editor.evaluate(() => HostBridge.core.invoke('get_theme_choice')), 'system');
      await waitForLook(app, id, editor, `system-${scheme}`, expected ? isDark : isLight);
    } finally {
      await app.close();
    }
  });
}

test('a theme chosen in Settings, the View menu or the editor\'s button shows in every open window at once and is kept', async () => {
  const { app, editor } = await start({ env: { GTK_THEME: 'Adwaita', DBUS_SESSION_BUS_ADDRESS: '' } });
  const viewJson = path.join(app.configDir, 'view.json');
  try {
    const mainId = await app.xdotool('getwindowfocus');
    const settingsId = await openWindow(app, WINDOWS[2]);
    const settings = await app.page('settings.html');
    await settings.waitForSelector('#themes input[value="system"]:checked');
    const bothDark = async (dark) => {
      for (const page of [editor, settings]) {
        await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, { timeout: 10000 }, dark);
      }
    };

    // Settings → Appearance → Dark.
    await settings.click('#themes input[value="dark"]');
    await bothDark(true);
    assert.equal(JSON.parse(await fs.readFile(viewJson, 'utf8')).theme, 'dark');
    await waitForLook(app, mainId, editor, 'chosen-dark-main', isDark);
    assert.equal(await editor.evaluate(() => penwick.modules.toolbar.darkModeButton.textContent), '\u2600\uFE0F');

    // View → Theme → Light, with the keys, from the bar of the settings window (it lies on top).
    await openMenu(app, 'View');
    // Show Skill Details, Side Panel, then Theme: its submenu opens with Right.
    await app.xdotool('key', 'Down', 'Down', 'Down');
    const submenu = await openSubmenu(app, ['Right']);
    assert.ok(submenu.height > 0);
    await app.xdotool('key', 'Return');
    await waitFor(async () => (await popups(app)).length === 0, { message: 'the menus to close' });
    await bothDark(false);
    await settings.waitForSelector('#themes input[value="light"]:checked');
    assert.equal(JSON.parse(await fs.readFile(viewJson, 'utf8')).theme, 'light');

    // The editor's button turns it dark again, everywhere.
    await editor.evaluate(() => penwick.modules.toolbar.darkModeButton.click());
    await bothDark(true);
    await settings.waitForSelector('#themes input[value="dark"]:checked');
    await waitForLook(app, settingsId, settings, 'chosen-dark-settings', isDark);
  } finally {
    await app.close();
  }
});

test('the editor\'s text size and fonts apply at once and are kept across a restart; Ctrl+0 still makes a paragraph', async () => {
  let { app, editor } = await start();
  const sizes = () =>
    editor.evaluate(() => ({
      body: getComputedStyle(document.querySelector('#editor .ProseMirror')).fontSize,
      toolbar: getComputedStyle(document.querySelector('#editor .toastui-editor-toolbar button')).fontSize,
      font: getComputedStyle(document.querySelector('#editor .ProseMirror')).fontFamily,
    }));
  try {
    const before = await sizes();
    assert.equal(before.body, '13px');
    await editor.evaluate(() => {
      penwick.editor.setMarkdown('# Title\n');
      penwick.editor.focus();
    });
    await app.xdotool('key', 'ctrl+equal');
    await app.xdotool('key', 'ctrl+equal');
    await editor.waitForFunction(() => getComputedStyle(document.querySelector('#editor .ProseMirror')).fontSize === '16.25px', { timeout: 10000 });
    // The toolbar keeps its size: the text grows, not the page's chrome.
    assert.equal((await sizes()).toolbar, before.toolbar);
    // Ctrl+0 in the editor makes the heading a paragraph and leaves the size alone.
    await app.xdotool('key', 'ctrl+0');
    await editor.waitForFunction(() => penwick.editor.getMarkdown().trim() === 'Title', { timeout: 10000 });
    assert.equal((await sizes()).body, '16.25px');
    await app.xdotool('key', 'ctrl+minus');
    await editor.waitForFunction(() => getComputedStyle(document.querySelector('#editor .ProseMirror')).fontSize === '14.3px', { timeout: 10000 });

    // The fonts, typed into Settings → Editor, reach the open editor at once.
    await openWindow(app, WINDOWS[2]);
    const settings = await app.page('settings.html');
    await settings.waitForSelector('#text-size option[value="110"]');
    assert.equal(await settings.$eval('#text-size', (select) => select.value), '110');
    const families = await settings.$$eval('#font-families option', (options) => options.map((option) => option.value));
    assert.ok(families.length > 0, 'the system\'s font families are offered');
    await settings.type('#body-font', 'DejaVu Serif');
    await settings.type('#code-font', 'Liberation Mono');
    await settings.focus('#text-size');
    await editor.waitForFunction(
      () => getComputedStyle(document.querySelector('#editor .ProseMirror')).fontFamily.startsWith('"DejaVu Serif"'),
      { timeout: 10000 },
    );
    await app.screenshot(path.join(shots, 'theme-editor-text.png'));
    const kept = JSON.parse(await fs.readFile(path.join(app.configDir, 'view.json'), 'utf8')).editor_text;
    assert.deepEqual(kept, { text_size: 110, body_font: 'DejaVu Serif', code_font: 'Liberation Mono' });
    await app.close({ keepHome: true });

    ({ app, editor } = await start({ home: app.home }));
    await editor.waitForFunction(() => getComputedStyle(document.querySelector('#editor .ProseMirror')).fontSize === '14.3px', { timeout: 10000 });
    assert.ok((await sizes()).font.startsWith('"DejaVu Serif"'), (await sizes()).font);
    const code = await editor.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--editor-code-font'));
    assert.match(code, /^\s*"Liberation Mono"/);
    // Actual Size from its keys.
    await app.xdotool('key', 'ctrl+shift+0');
    await editor.waitForFunction(() => getComputedStyle(document.querySelector('#editor .ProseMirror')).fontSize === '13px', { timeout: 10000 });
  } finally {
    await app.close();
  }
});
