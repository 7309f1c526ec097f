// Start-up of the real program: the splash hand-over seen from outside, and the file named on the
// command line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');

async function windowGeometry(app, id) {
  const text = await app.xdotool('getwindowgeometry', id);
  const [, w, h] = text.match(/Geometry: (\d+)x(\d+)/);
  return { width: Number(w), height: Number(h) };
}

test('the splash shows alone for three seconds, then the main window takes over with the focus', async () => {
  const app = await launchPenwick();
  try {
    const [splash] = await waitFor(() => app.windowsNamed('^Penwick$').then((ids) => ids.length && ids), {
      message: 'the splash window',
    });
    assert.deepEqual(await windowGeometry(app, splash), { width: 440, height: 320 });
    assert.deepEqual(await app.windowsNamed('— Penwick'), []);
    await app.page('splashscreen.html');
    await app.screenshot(path.join(shots, 'splash.png'));

    const [main] = await waitFor(() => app.windowsNamed('— Penwick').then((ids) => ids.length && ids), {
      interval: 20,
      message: 'the main window',
    });
    const shownAfter = Date.now() - app.started;
    assert.ok(shownAfter >= 3000, `main window shown ${shownAfter} ms after launch`);
    // The defined size is the page's; the menu bar sits above it inside the window.
    const mainGeometry = await windowGeometry(app, main);
    assert.equal(mainGeometry.width, 1100);
    assert.ok(mainGeometry.height >= 760, `main window ${mainGeometry.height} px high`);
    const pageSize = await (await app.page('index.html')).evaluate(() => [innerWidth, innerHeight]);
    assert.deepEqual(pageSize, [1100, 760]);
    assert.deepEqual(await app.windowsNamed('^Penwick$'), []);
    await waitFor(async () => (await app.focusedWindowName()) === 'Untitled — Penwick', { message: 'focus' });
    await editorPage(app);
    await app.screenshot(path.join(shots, 'main.png'));
  } finally {
    await app.close();
  }
});

test('the main window is still shown at three seconds when the splash was closed earlier', async () => {
  const app = await launchPenwick();
  try {
    const [splash] = await waitFor(() => app.windowsNamed('^Penwick$').then((ids) => ids.length && ids), {
      message: 'the splash window',
    });
    await app.xdotool('windowclose', splash);
    await waitFor(() => app.windowsNamed('Untitled — Penwick').then((ids) => ids.length), { message: 'main window' });
    assert.equal(app.exitInfo, null);
  } finally {
    await app.close();
  }
});

test('the first argument naming an existing file opens at start, made whole against the folder it started in', async () => {
  const app = await launchPenwick({
    args: ['--verbose', 'docs', 'docs/notes.md', 'other.md'],
    files: { 'docs/notes.md': '---\nname: notes\n---\n\n# Notes\n\nHello there\n', 'other.md': '# Other\n' },
  });
  try {
    const page = await editorPage(app);
    await page.waitForFunction(() => document.title === 'notes.md — Penwick');
    assert.equal(await page.evaluate(() => penwick.currentPath), path.join(app.home, 'docs/notes.md'));
    assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /Hello there/);
    // Handed out once: a second ask answers null.
    assert.equal(await page.evaluate(() => HostBridge.core.invoke('take_pending_file')), null);
  } finally {
    await app.close();
  }
});

test('an argument that is not valid text never stops start-up nor becomes the file', async () => {
  const app = await launchPenwick({
    shellArgs: `"$(printf 'caf\\351.md')" notes.md`,
    files: { 'notes.md': '# Notes\n' },
  });
  try {
    await fs.writeFile(Buffer.from(path.join(app.home, 'caf\xe9.md'), 'latin1'), '# Latin-1 name\n');
    const page = await editorPage(app);
    await page.waitForFunction(() => document.title === 'notes.md — Penwick');
  } finally {
    await app.close();
  }
});

test('without a file the editor starts on the untitled document', async () => {
  const app = await launchPenwick({ args: ['missing.md'] });
  try {
    const page = await editorPage(app);
    assert.equal(await page.title(), 'Untitled — Penwick');
    assert.equal(await page.evaluate(() => HostBridge.core.invoke('take_pending_file')), null);
  } finally {
    await app.close();
  }
});

test('pressing on the splash and moving the mouse drags the splash window', async () => {
  const app = await launchPenwick();
  try {
    const [splash] = await waitFor(() => app.windowsNamed('^Penwick$').then((ids) => ids.length && ids), {
      interval: 20,
      message: 'the splash window',
    });
    const position = async () => {
      const [, x, y] = (await app.xdotool('getwindowgeometry', splash)).match(/Position: (\d+),(\d+)/);
      return { x: Number(x), y: Number(y) };
    };
    // The page may still be loading when the window appears; press again until it answers.
    let before = null;
    let moved = null;
    for (let attempt = 0; attempt < 20 && !moved; attempt++) {
      before = await position();
      const grab = { x: before.x + 220, y: before.y + 60 }; // above the icon, on the body
      await app.xdotool('mousemove', grab.x, grab.y, 'mousedown', 1);
      await app.xdotool('mousemove', grab.x + 40, grab.y + 20);
      await app.xdotool('mousemove', grab.x + 100, grab.y + 50);
      moved = await waitFor(async () => {
        const now = await position();
        return now.x === before.x + 100 && now.y === before.y + 50 && now;
      }, { timeout: 150, message: 'the window to follow the mouse' }).catch(() => null);
      await app.xdotool('mouseup', 1);
      await sleep(50);
    }
    assert.deepEqual(moved, { x: before.x + 100, y: before.y + 50 });
  } finally {
    await app.close();
  }
});

// The modules each module imports, followed from the entry module: the whole graph the page loads.
async function moduleGraph(entry) {
  const seen = new Set();
  const visit = async (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const text = await fs.readFile(path.join(repoRoot, 'frontend', file), 'utf8');
    for (const [, from] of text.matchAll(/^import [^;]*? from "([^"]+)";/gms)) {
      await visit(path.posix.join(path.posix.dirname(file), from));
    }
  };
  await visit(entry);
  return seen;
}

test('the editor page fetches every script and module it runs ahead of time, the scripts in the order they run', async () => {
  const html = await fs.readFile(path.join(repoRoot, 'frontend/index.html'), 'utf8');
  const run = [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  const fetched = [...html.matchAll(/<link rel="preload" as="script" href="([^"]+)">/g)].map((m) => m[1]);
  assert.ok(run.length > 5);
  assert.deepEqual(fetched, run);
  const entries = [...html.matchAll(/<script type="module" src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  assert.deepEqual(entries, ['editor.js'], 'one entry module');
  const preloaded = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
  const graph = await moduleGraph(entries[0]);
  assert.ok(graph.size > 10);
  assert.deepEqual([...preloaded].sort(), [...graph].sort());
});

test('without a GPU the windows are drawn in software, unless the person chose a Qt Quick backend', async () => {
  const said = /OpenGL is emulated here \((.+)\), so the windows are drawn by Qt Quick's software renderer/;
  // The virtual X server has only Mesa's software rasteriser.
  let app = await launchPenwick();
  try {
    await editorPage(app);
    assert.match(app.output, said);
    assert.match(app.output.match(said)[1], /llvmpipe|softpipe|swrast|none/i);
    await app.screenshot(path.join(shots, 'software-scene-graph.png'));
  } finally {
    await app.close();
  }
  app = await launchPenwick({ env: { QT_QUICK_BACKEND: 'software' } });
  try {
    await editorPage(app);
    assert.doesNotMatch(app.output, said);
  } finally {
    await app.close();
  }
});
