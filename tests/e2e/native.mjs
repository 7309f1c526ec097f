// Native parts of the real program driven as a person would: windows, menus of the bar and the
// program's file dialogs, through xdotool on the test's own X display.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './harness.mjs';

const execFileAsync = promisify(execFile);

// Without a window manager every window sits at (0,0) and the bar's titles are where Qt lays them
// out; these were measured on a screenshot of the running program.
export const MENU_TITLES = {
  Penwick: { x: 34, y: 8 },
  File: { x: 83, y: 8 },
  View: { x: 160, y: 8 },
  Claude: { x: 209, y: 8 },
  Help: { x: 255, y: 8 },
};

export async function geometry(app, id) {
  const text = await app.xdotool('getwindowgeometry', id);
  const [, x, y] = text.match(/Position: (-?\d+),(-?\d+)/);
  const [, width, height] = text.match(/Geometry: (\d+)x(\d+)/);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

// The smallest and largest sizes a window asks the window manager for, as [width, height].
export async function sizeHints(app, id) {
  const { stdout } = await execFileAsync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], {
    env: { ...process.env, DISPLAY: app.display },
  });
  const size = (kind) => {
    const found = new RegExp(`program specified ${kind} size: (\\d+) by (\\d+)`).exec(stdout);
    return found ? [Number(found[1]), Number(found[2])] : null;
  };
  return { minimum: size('minimum'), maximum: size('maximum') };
}

// Clicks a point of a page, given in the page's own coordinates; `main` is the page's window.
// Button 3 is the right button.
export async function clickPage({ app, page, main }, point, button = 1) {
  const window = await geometry(app, main);
  // The web view fills the window below the menu bar.
  const top = window.y + window.height - (await page.evaluate(() => innerHeight));
  await app.xdotool('mousemove', Math.round(window.x + point.x), Math.round(top + point.y), 'click', String(button));
}

// Clicks the middle of a page element.
export async function clickElement(ctx, selector) {
  const point = await ctx.page.evaluate((selector) => {
    const rect = document.querySelector(selector).getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  }, selector);
  await clickPage(ctx, point);
}

export const typeText = (app, text) => app.xdotool('type', '--delay', '15', text);

// Waits for a dialog of the program to take the focus; answers its window id and title.
export async function waitForDialog(app, pattern) {
  return waitFor(
    async () => {
      const name = await app.focusedWindowName();
      return pattern.test(name) ? { id: await app.xdotool('getwindowfocus'), name } : null;
    },
    { message: `a dialog titled ${pattern} (focus on "${await app.focusedWindowName()}")` },
  );
}

// Every mapped window of the display, the root's own children included.
export async function visibleWindows(app) {
  try {
    return (await app.xdotool('search', '--onlyvisible', '--name', '')).split('\n').filter(Boolean).sort();
  } catch {
    return [];
  }
}

export async function waitForGone(app, id) {
  await waitFor(async () => !(await visibleWindows(app)).includes(id), { message: `window ${id} to close` });
}

// Types a path into the focused file dialog's name field, replacing what it holds, and accepts it.
export async function answerDialog(app, dialog, file) {
  await app.xdotool('key', 'ctrl+a');
  await typeText(app, file);
  await app.xdotool('key', 'Return');
  await waitForGone(app, dialog.id);
}

// Answers the system's folder picker (focused) with a folder typed into it, or cancels it (null).
export async function answerFolderDialog(app, folder) {
  const dialog = await waitForDialog(app, /^Find Directory$/);
  if (folder === null) {
    await app.xdotool('key', 'Escape');
  } else {
    await app.xdotool('key', 'ctrl+a');
    await typeText(app, folder);
    await app.xdotool('key', 'Return');
  }
  await waitForGone(app, dialog.id);
}

// The open popup menus: the program's windows that carry no title of their own (Qt gives them only
// the program's name, and only as the window manager's UTF-8 name, which `search --name` ignores).
export async function popups(app) {
  let ids;
  try {
    ids = (await app.xdotool('search', '--onlyvisible', '--class', '^penwick$')).split('\n').filter(Boolean);
  } catch {
    return [];
  }
  const open = [];
  for (const id of ids) {
    const name = await app.xdotool('getwindowname', id).catch(() => null);
    if (name === 'Penwick') open.push(id);
  }
  return open;
}

// Opens a menu of the bar with a click on its title; answers the popup's geometry.
export async function openMenu(app, title) {
  const { x, y } = MENU_TITLES[title];
  await app.xdotool('mousemove', x, y, 'click', '1');
  const [id] = await waitFor(async () => {
    const open = await popups(app);
    return open.length === 1 && open;
  }, { message: `the ${title} menu` });
  return { id, ...(await geometry(app, id)) };
}

// Opens the next submenu level with the keyboard and answers its geometry.
export async function openSubmenu(app, keys) {
  const before = await popups(app);
  await app.xdotool('key', ...keys);
  const id = await waitFor(async () => (await popups(app)).find((p) => !before.includes(p)), {
    message: 'the submenu',
  });
  return { id, ...(await geometry(app, id)) };
}

export async function closeMenus(app) {
  for (let i = 0; i < 3 && (await popups(app)).length > 0; i++) {
    await app.xdotool('key', 'Escape');
    const closed = async () => (await popups(app)).length === 0;
    await waitFor(closed, { timeout: 2000, message: 'menus closed' }).catch(() => {});
  }
  assert.deepEqual(await popups(app), []);
}
