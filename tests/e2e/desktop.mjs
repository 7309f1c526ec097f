// Driving the program's native side as a person does: the focused main window, keys and typing
// through xdotool, the native dialogs, and the pixels of a screenshot.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, waitFor } from './harness.mjs';

const execFileAsync = promisify(execFile);
export const DASH = '\u2014';

// Starts the program and waits until the main window holds the focus after the splash.
export async function startFocused(options = {}) {
  const app = await launchPenwick(options);
  try {
    const page = await editorPage(app);
    const main = await waitFor(
      async () => {
        for (const id of await app.windowsNamed(` ${DASH} Penwick$`)) {
          if ((await app.xdotool('getwindowfocus')) === id) return id;
        }
        return null;
      },
      { message: 'the focused main window' },
    );
    return { app, page, main };
  } catch (error) {
    await app.close();
    throw error;
  }
}

export const typeText = (app, text) => app.xdotool('type', '--delay', '15', text);

// Waits for a window of the program whose title matches to take the focus; answers its id and title.
export async function waitForDialog(app, pattern) {
  return waitFor(
    async () => {
      const name = await app.focusedWindowName();
      return pattern.test(name) ? { id: await app.xdotool('getwindowfocus'), name } : null;
    },
    { message: `a dialog titled ${pattern}` },
  );
}

export async function waitForGone(app, id) {
  await waitFor(
    async () => {
      try {
        return !(await app.xdotool('search', '--onlyvisible', '--name', '')).split('\n').includes(id);
      } catch {
        return true;
      }
    },
    { message: `window ${id} to close` },
  );
}

// Types a path into the focused file dialog's name field, replacing what it holds, and accepts it.
export async function answerFileDialog(app, dialog, file) {
  await app.xdotool('key', 'ctrl+a');
  await typeText(app, file);
  await app.xdotool('key', 'Return');
  await waitForGone(app, dialog.id);
}

// A screenshot's pixels: { width, height, at(x, y) → [r, g, b] }.
export async function pixels(file) {
  const { stdout: size } = await execFileAsync('identify', ['-format', '%w %h', file]);
  const [width, height] = size.split(' ').map(Number);
  const { stdout } = await execFileAsync('convert', [file, '-depth', '8', 'rgb:-'], {
    encoding: 'buffer',
    maxBuffer: width * height * 3 + 1024,
  });
  return {
    width,
    height,
    at: (x, y) => {
      const i = (y * width + x) * 3;
      return [stdout[i], stdout[i + 1], stdout[i + 2]];
    },
  };
}

// The bounding box of the pixels that satisfy `test`, or null.
export function boxOf(image, test) {
  let box = null;
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      if (!test(image.at(x, y))) continue;
      if (!box) box = { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.bottom = y;
    }
  }
  return box;
}
