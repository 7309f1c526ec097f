// How the editor behaves as the person chose in Settings, on the real program: the words added to
// the dictionary from the right-click menu stay unmarked (also after a restart), saving by itself
// after a pause and never over a version changed on disk, the mode of new documents, spelling off,
// and a start without the splash.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { editorPage, launchPenwick, repoRoot, sleep, waitFor } from './harness.mjs';
import { pixels, startFocused } from './desktop.mjs';
import { clickPage, geometry, popups, typeText } from './native.mjs';
import { openFile } from './editing.mjs';

const shotPath = (name) => path.join(repoRoot, 'tests/e2e/artifacts', `editor-preferences-${name}.png`);
const setPreference = (page, key, value) =>
  page.evaluate((key, value) => HostBridge.core.invoke('set_editor_preference', { key, value }), key, value);

// Where the first use of `word` stands in the rich editor, in the page's coordinates.
function wordBox(page, word) {
  return page.evaluate((word) => {
    const root = document.querySelector('.toastui-editor-ww-container .ProseMirror');
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(word);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + word.length);
      const { left, top, right, bottom } = range.getBoundingClientRect();
      return { left, top, right, bottom };
    }
    return null;
  }, word);
}

// Whether the spelling check's red wave is drawn under `word` on the screen.
async function underlined(ctx, word, name) {
  const box = await wordBox(ctx.page, word);
  assert.ok(box, `"${word}" in the editor`);
  const window = await geometry(ctx.app, ctx.main);
  const top = window.y + window.height - (await ctx.page.evaluate(() => innerHeight));
  await ctx.app.screenshot(shotPath(name));
  const image = await pixels(shotPath(name));
  for (let y = Math.floor(top + box.bottom) - 3; y <= Math.ceil(top + box.bottom) + 3; y++) {
    for (let x = Math.ceil(window.x + box.left); x <= Math.floor(window.x + box.right); x++) {
      const [r, g, b] = image.at(x, y);
      if (r > 170 && g < 110 && b < 110) return true;
    }
  }
  return false;
}

async function typeInNewDocument(ctx, text) {
  await ctx.page.evaluate(() => penwick.doNew());
  await ctx.page.evaluate(() => penwick.editor.focus());
  await typeText(ctx.app, text);
}

describe('the person\'s dictionary', () => {
  let ctx;
  after(() => ctx?.app.close());

  it('Add to Dictionary takes the underline off the word, and the word stays known after a restart', async () => {
    ctx = await startFocused();
    await typeInNewDocument(ctx, 'Our zorblax tool ');
    await waitFor(() => underlined(ctx, 'zorblax', 'marked'), { timeout: 20000, message: 'the misspelt word underlined' });
    const box = await wordBox(ctx.page, 'zorblax');
    const before = await popups(ctx.app);
    await clickPage(ctx, { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 }, 3);
    await waitFor(async () => (await popups(ctx.app)).some((id) => !before.includes(id)), { message: 'the context menu' });
    await ctx.app.screenshot(shotPath('context-menu'));
    await ctx.app.xdotool('key', 'd');
    await waitFor(() => ctx.page.evaluate(() => !!document.querySelector('.ProseMirror .own-word[spellcheck="false"]')),
      { message: 'the word marked as the person\'s own' });
    await waitFor(async () => !(await underlined(ctx, 'zorblax', 'added')), { timeout: 20000, message: 'the underline gone' });
    // The mark is no text of the document.
    assert.equal((await ctx.page.evaluate(() => penwick.editor.getMarkdown())).trim(), 'Our zorblax tool');
    const words = path.join(ctx.app.home, '.local/state/dev.penwick.editor/personal-words.txt');
    assert.equal(fs.readFileSync(words, 'utf8'), 'zorblax\n');

    await ctx.app.close({ keepHome: true });
    const home = ctx.app.home;
    ctx = await startFocused({ home });
    await typeInNewDocument(ctx, 'Zorblax and zorblaxes ');
    // The capitalised form is known too; a longer word is not the kept one.
    await waitFor(() => underlined(ctx, 'zorblaxes', 'restarted'), { timeout: 20000, message: 'the other word underlined' });
    assert.equal(await underlined(ctx, 'Zorblax', 'restarted-kept'), false);
  });
});

describe('editor preferences', () => {
  let app;
  let page;
  let home;
  before(async () => {
    app = await launchPenwick({ files: { 'notes/auto.md': '# Auto\n\nFirst line.\n' } });
    page = await editorPage(app);
    home = app.home;
  });
  after(() => app?.close());

  it('saves by itself a second after typing stops, and never over a version changed on disk', async () => {
    const file = path.join(home, 'notes/auto.md');
    await openFile(page, file);
    // Off by default: nothing is written.
    await page.evaluate(() => penwick.editor.setMarkdown('# Auto\n\nEdited once.\n', false));
    await sleep(2000);
    assert.equal(fs.readFileSync(file, 'utf8'), '# Auto\n\nFirst line.\n');

    await setPreference(page, 'autosave', true);
    await page.evaluate(() => penwick.editor.setMarkdown('# Auto\n\nEdited twice.\n', false));
    await waitFor(() => fs.readFileSync(file, 'utf8').includes('Edited twice.'), { message: 'the file saved by itself' });
    await waitFor(() => page.evaluate(() => !penwick.dirty), { message: 'the document clean' });

    // Another program writes the file while there are unsaved edits here: it is kept as it is.
    fs.writeFileSync(file, '# Auto\n\nWritten elsewhere.\n');
    await page.evaluate(() => penwick.editor.setMarkdown('# Auto\n\nEdited a third time.\n', false));
    await sleep(2500);
    assert.equal(fs.readFileSync(file, 'utf8'), '# Auto\n\nWritten elsewhere.\n');
    assert.equal(await page.evaluate(() => penwick.dirty), true);
    await waitFor(() => page.evaluate(() => /changed on disk/.test(document.body.innerText)), {
      message: 'the disk-change notice',
    });
    await setPreference(page, 'autosave', false);
  });

  it('a new document opens in the mode chosen for new documents', async () => {
    await setPreference(page, 'default_mode', 'markdown');
    await page.evaluate(() => penwick.doNew());
    assert.equal(await page.evaluate(() => penwick.editor.isMarkdownMode()), true);
    await setPreference(page, 'default_mode', 'wysiwyg');
    await page.evaluate(() => penwick.doNew());
    assert.equal(await page.evaluate(() => penwick.editor.isMarkdownMode()), false);
  });

  it('a refused value is reported and keeps what was kept', async () => {
    const error = await page.evaluate(() =>
      HostBridge.core.invoke('set_editor_preference', { key: 'default_mode', value: 'source' }).then(() => null, String));
    assert.match(error, /The default mode is/);
    const kept = JSON.parse(fs.readFileSync(path.join(home, '.config/dev.penwick.editor/view.json'), 'utf8'));
    assert.equal(kept.editor.default_mode, 'wysiwyg');
  });
});

describe('spelling off and no splash', () => {
  let ctx;
  after(() => ctx?.app.close());

  it('start without the splash and without spelling marks when both are turned off', async () => {
    const files = {
      '.config/dev.penwick.editor/view.json': JSON.stringify({ editor: { splash: false, spelling: false } }),
    };
    ctx = await startFocused({ files });
    const pages = (await ctx.app.browser.targets()).map((target) => target.url());
    assert.equal(pages.some((url) => /splashscreen/.test(url)), false, pages.join(', '));
    await typeInNewDocument(ctx, 'Our zorblax tool ');
    await sleep(2500);
    assert.equal(await underlined(ctx, 'zorblax', 'spelling-off'), false);
    // Turned on again from Settings, the word is marked at once.
    await setPreference(ctx.page, 'spelling', true);
    await ctx.page.evaluate(() => penwick.editor.focus());
    await typeText(ctx.app, 'again ');
    await waitFor(() => underlined(ctx, 'zorblax', 'spelling-on'), { timeout: 20000, message: 'the word underlined' });
  });
});
