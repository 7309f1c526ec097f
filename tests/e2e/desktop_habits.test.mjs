// What people expect of a desktop writing program, tried on the real program: the menu bar from the
// keyboard, file dialogs that start where the document is and add its extension, spelling with a
// context menu, and pasted images saved as files beside the document.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { repoRoot, waitFor, sleep } from './harness.mjs';
import { startFocused, DASH } from './desktop.mjs';
import { waitForDialog, answerDialog, popups, clickPage, typeText, geometry } from './native.mjs';
import { activeTab, openFile, save, pasteImage } from './editing.mjs';

const shot = (app, name) => app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', `desktop-habits-${name}.png`));

// A 2×2 PNG: its bytes must come back from the file unchanged.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAAhCQIBrzbXYgAAAABJRU5ErkJggg==',
  'base64',
);

const markdown = (page) => page.evaluate(() => penwick.editor.getMarkdown());

describe('desktop habits', () => {
  let ctx;
  let home;
  before(async () => {
    ctx = await startFocused({
      files: {
        'skills/demo/SKILL.md': '---\nname: demo\ndescription: A demo skill\n---\n\n# Demo\n\nBody text.\n',
        'skills/demo/neighbour.md': '# Neighbour\n\nOpened from the same folder.\n',
        'notes/start.md': '# Start\n',
      },
    });
    home = ctx.app.home;
  });
  after(() => ctx?.app.close());

  it('F10 opens the menu bar; the arrow keys and Enter reach Save As, which adds .md to a bare name', async () => {
    const { app, page } = ctx;
    await openFile(page, path.join(home, 'notes/start.md'));
    await page.evaluate(() => penwick.editor.focus());
    await app.xdotool('key', 'F10');
    await waitFor(async () => (await popups(app)).length === 1, { message: 'the first menu open' });
    await shot(app, 'f10');
    // Penwick → File; then down to "Save As…" (New, Open…, Open Recent, Save, Save As…).
    await app.xdotool('key', 'Right');
    await sleep(200);
    await app.xdotool('key', 'Down', 'Down', 'Down', 'Down');
    await sleep(200);
    await shot(app, 'f10-file-menu');
    await app.xdotool('key', 'Return');
    const dialog = await waitForDialog(app, /^Save As\b/);
    await answerDialog(app, dialog, path.join(home, 'notes/typed-without-extension'));
    await waitFor(() => fs.existsSync(path.join(home, 'notes/typed-without-extension.md')), {
      message: 'the file saved with .md added',
    });
    assert.equal(fs.existsSync(path.join(home, 'notes/typed-without-extension')), false);
    assert.equal(fs.readFileSync(path.join(home, 'notes/typed-without-extension.md'), 'utf8'), '# Start\n');
  });

  it('the Open dialog starts in the folder of the open document', async () => {
    const { app, page } = ctx;
    await openFile(page, path.join(home, 'skills/demo/SKILL.md'));
    await app.xdotool('key', 'ctrl+o');
    const dialog = await waitForDialog(app, /^Open\b/);
    await shot(app, 'open-dialog-folder');
    // A bare name is found in the dialog's own folder.
    await answerDialog(app, dialog, 'neighbour.md');
    // In a tab of its own; Ctrl+W closes it, and the demo skill's tab is the active one again.
    const neighbour = await activeTab(app, path.join(home, 'skills/demo/neighbour.md'));
    await waitFor(async () => (await neighbour.title()) === `neighbour.md ${DASH} Penwick`, { message: 'the neighbour open' });
    await app.xdotool('key', 'ctrl+w');
    await activeTab(app, path.join(home, 'skills/demo/SKILL.md'));
  });

  it('a misspelt word is offered its correction on right-click, and the correction replaces it', async () => {
    const { app, page } = ctx;
    await page.evaluate(() => penwick.doNew());
    await page.evaluate(() => penwick.editor.focus());
    await typeText(app, 'I wrote thsi line ');
    // The spelling service marks words a moment after they are typed.
    await sleep(1500);
    const word = await page.evaluate(() => {
      const root = document.querySelector('.toastui-editor-ww-container .ProseMirror');
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.data.indexOf('thsi');
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at + 1);
        range.setEnd(node, at + 2);
        const rect = range.getBoundingClientRect();
        return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
      }
      return null;
    });
    assert.ok(word, 'the typed word in the editor');
    await shot(app, 'misspelt');
    const before = await popups(app);
    await clickPage(ctx, word, 3);
    const menu = await waitFor(async () => (await popups(app)).find((id) => !before.includes(id)), {
      message: 'the context menu',
    });
    await shot(app, 'context-menu');
    assert.ok(menu);
    // The first entry is the best suggestion.
    await app.xdotool('key', 'Down', 'Return');
    await waitFor(async () => /I wrote this line/.test(await markdown(page)), { message: 'the correction applied' });
    assert.doesNotMatch(await markdown(page), /thsi/);
  });

  it('a pasted image becomes a file beside the document, linked by its name', async () => {
    const { page } = ctx;
    const skill = path.join(home, 'skills/demo/SKILL.md');
    await openFile(page, skill);
    const before = new Set(fs.readdirSync(path.dirname(skill)));
    await pasteImage(page, PNG);
    const added = await waitFor(
      () => {
        const names = fs.readdirSync(path.dirname(skill)).filter((name) => !before.has(name) && name.endsWith('.png'));
        return names.length > 0 && names;
      },
      { message: 'the image file beside the skill' },
    );
    assert.equal(added.length, 1);
    assert.match(added[0], /^image-\d{8}-\d{6}\.png$/);
    assert.deepEqual(fs.readFileSync(path.join(path.dirname(skill), added[0])), PNG);
    await waitFor(async () => (await markdown(page)).includes(`](${added[0]})`), { message: 'the link in the text' });
    assert.doesNotMatch(await markdown(page), /data:image/);
    // The editor shows the picture itself, not a broken link.
    await waitFor(
      () => page.evaluate((link) => {
        const image = [...document.querySelectorAll('.toastui-editor-ww-container img')].find((img) =>
          img.src.startsWith('blob:'));
        return image && image.complete && image.naturalWidth === 2 && penwick.editor.getMarkdown().includes(link);
      }, added[0]),
      { message: 'the pasted image drawn in the editor' },
    );
    await shot(ctx.app, 'pasted-image');
    await save(page);
    assert.match(fs.readFileSync(skill, 'utf8'), new RegExp(`!\\[image\\]\\(${added[0].replace('.', '\\.')}\\)`));
  });

  it('an untitled document keeps a pasted image until it is saved, then writes it beside the file', async () => {
    const { page } = ctx;
    await page.evaluate(() => penwick.doNew());
    await pasteImage(page, PNG);
    await waitFor(async () => /!\[image\]\(blob:/.test(await markdown(page)), { message: 'the image held in memory' });
    const folder = path.join(home, 'untitled-target');
    fs.mkdirSync(folder);
    const target = path.join(folder, 'with-image.md');
    await page.evaluate((p) => penwick.writeTo(p), target);
    const images = fs.readdirSync(folder).filter((name) => name.endsWith('.png'));
    assert.equal(images.length, 1);
    assert.deepEqual(fs.readFileSync(path.join(folder, images[0])), PNG);
    const saved = fs.readFileSync(target, 'utf8');
    assert.ok(saved.includes(`![image](${images[0]})`), saved);
    assert.doesNotMatch(saved, /blob:/);
    // Saved again, the image is not written a second time.
    await page.evaluate((p) => penwick.writeTo(p), target);
    assert.equal(fs.readdirSync(folder).filter((name) => name.endsWith('.png')).length, 1);
  });
});

describe('dark mode', () => {
  // The brightness of an element's background, 0 (black) to 255 (white).
  const brightness = (page, selector) =>
    page.$eval(selector, (el) => {
      const [r, g, b] = getComputedStyle(el).backgroundColor.match(/\d+/g).map(Number);
      return Math.round(0.299 * r + 0.587 * g + 0.114 * b);
    });

  it('darkens the whole page and comes back at the next start, settings.json untouched', async () => {
    // One configuration folder for both runs: each run's home goes when it ends.
    const config = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-config-'));
    const first = await startFocused({ env: { XDG_CONFIG_HOME: config } });
    const settingsFile = path.join(config, 'dev.penwick.editor/settings.json');
    try {
      const { page } = first;
      assert.ok((await brightness(page, '#fm-bar')) > 200, 'light to begin with');
      await page.click('button[aria-label="Toggle dark mode"]');
      await page.evaluate(() => penwick.modules.notices.showNotice('Saved.', {}));
      await page.evaluate(() => { document.getElementById('fr-dialog').hidden = false; });
      for (const part of ['#fm-bar', '#fm-name', '.notice', '#fr-dialog', '.toastui-editor-defaultUI']) {
        assert.ok((await brightness(page, part)) < 60, `${part} dark`);
      }
      await shot(first.app, 'dark-mode');
      await waitFor(() => fs.existsSync(path.join(config, 'dev.penwick.editor/view.json')), {
        message: 'the choice kept',
      });
    } finally {
      await first.app.close();
    }
    const settingsBefore = fs.existsSync(settingsFile) ? fs.readFileSync(settingsFile, 'utf8') : null;

    const second = await startFocused({ env: { XDG_CONFIG_HOME: config } });
    try {
      await waitFor(() => second.page.evaluate(() => document.documentElement.classList.contains('dark')), {
        message: 'dark mode at the next start',
      });
      assert.ok((await brightness(second.page, '#fm-bar')) < 60);
      assert.ok(await second.page.$eval('.toastui-editor-defaultUI', (el) => el.classList.contains('toastui-editor-dark')));
      // Back to light, also remembered.
      await second.page.click('button[aria-label="Toggle dark mode"]');
      await waitFor(
        () => /"light"/.test(fs.readFileSync(path.join(config, 'dev.penwick.editor/view.json'), 'utf8')),
        { message: 'light kept' },
      );
    } finally {
      await second.app.close();
    }
    assert.equal(fs.existsSync(settingsFile) ? fs.readFileSync(settingsFile, 'utf8') : null, settingsBefore);
    fs.rmSync(config, { recursive: true, force: true });
  });
});

describe('the main window\'s place', () => {
  it('opens fitting the screen where the system places it, then comes back where it was moved and sized, also after a kill', async () => {
    const config = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-config-'));
    const first = await startFocused({ env: { XDG_CONFIG_HOME: config } });
    const moved = { x: 37, y: 52, width: 900, height: 610 };
    try {
      const screen = (await first.app.xdotool('getdisplaygeometry')).split(' ').map(Number);
      const opened = await geometry(first.app, first.main);
      assert.ok(opened.width <= screen[0] && opened.height <= screen[1], JSON.stringify({ opened, screen }));
      await first.app.xdotool('windowsize', '--sync', first.main, moved.width, moved.height);
      await first.app.xdotool('windowmove', '--sync', first.main, moved.x, moved.y);
      await waitFor(() => fs.existsSync(path.join(config, 'dev.penwick.editor/view.json')) &&
        /window main on/.test(fs.readFileSync(path.join(config, 'dev.penwick.editor/view.json'), 'utf8')), { message: 'the place kept' });
      await sleep(1000); // the last move's pause
      first.app.proc.kill('SIGKILL');
    } finally {
      await first.app.close();
    }
    const second = await startFocused({ env: { XDG_CONFIG_HOME: config } });
    try {
      assert.deepEqual(await geometry(second.app, second.main), moved);
    } finally {
      await second.app.close();
    }
    fs.rmSync(config, { recursive: true, force: true });
  });
});
