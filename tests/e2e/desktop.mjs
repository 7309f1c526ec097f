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

// Typing and the file dialogs are driven as on the program's other native parts.
export { typeText, waitForDialog, waitForGone, answerDialog as answerFileDialog } from './native.mjs';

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
