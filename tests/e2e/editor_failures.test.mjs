// Failures are shown: a failed open (missing, not UTF-8, the file named at start-up) or save (a
// file that cannot be written, a folder that was deleted) puts a short notice on the page that
// names the file and the reason, takes no focus from the text, and leaves the document as it was.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { openFile, save, pageState, typeInWysiwyg } from './editing.mjs';

const LATIN1 = Buffer.from('# Caf\xe9 cr\xe8me\n\nWritten in Latin-1.\n', 'latin1');
const NOTE = '# Note\n\nSome text to keep.\n';

const notices = (page) =>
  page.$$eval('#notices .notice', (list) => list.map((n) => ({ kind: n.className.replace('notice ', ''), text: n.querySelector('.notice-text').textContent })));

// Makes a file unwritable for root too: immutable, or else inside a read-only bind mount.
function lockFile(file) {
  try {
    execFileSync('chattr', ['+i', file], { stdio: 'pipe' });
    return () => execFileSync('chattr', ['-i', file], { stdio: 'pipe' });
  } catch (chattr) {
    const dir = path.dirname(file);
    try {
      execFileSync('mount', ['--bind', dir, dir], { stdio: 'pipe' });
      execFileSync('mount', ['-o', 'remount,ro,bind', dir], { stdio: 'pipe' });
      return () => execFileSync('umount', [dir], { stdio: 'pipe' });
    } catch (mount) {
      return `neither chattr (${String(chattr.stderr || chattr.message).trim()}) nor a read-only bind mount ` +
        `(${String(mount.stderr || mount.message).trim()}) is available`;
    }
  }
}

describe('failures are shown', () => {
  let app;
  let page;
  const file = (rel) => path.join(app.home, 'docs', rel);

  before(async () => {
    app = await launchPenwick({
      files: { 'docs/start.md': LATIN1, 'docs/latin1.md': LATIN1, 'docs/note.md': NOTE, 'docs/locked/locked.md': NOTE,
        'docs/gone/inside.md': NOTE },
      args: ['docs/start.md'],
    });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('the file named at start-up that is not UTF-8 is named in a notice; the page stays untitled', async () => {
    await page.waitForSelector('#notices .notice.err');
    assert.deepEqual(await notices(page), [{ kind: 'err', text: 'Could not open \u201Cstart.md\u201D: it is not UTF-8 text' }]);
    assert.equal((await pageState(page)).title, 'Untitled \u2014 Penwick');
  });

  it('a failed open leaves the open document as it was', async () => {
    await openFile(page, file('note.md'));
    assert.deepEqual(await notices(page), [], 'a good open clears the old notice');
    await typeInWysiwyg(page, 'Some text', ' edited');
    const before = await page.evaluate(() => ({ ...{ dirty: penwick.dirty, path: penwick.currentPath, title: document.title }, body: penwick.editor.getMarkdown() }));
    const cases = [
      ['latin1.md', 'it is not UTF-8 text'],
      ['missing.md', 'No such file or directory (os error 2)'],
    ];
    for (const [name, reason] of cases) {
      assert.equal(await openFile(page, file(name)), false);
      assert.deepEqual(await notices(page), [{ kind: 'err', text: `Could not open \u201C${name}\u201D: ${reason}` }]);
      const after = await page.evaluate(() => ({ ...{ dirty: penwick.dirty, path: penwick.currentPath, title: document.title }, body: penwick.editor.getMarkdown() }));
      assert.deepEqual(after, before, name);
    }
  });

  it('a save into a file that cannot be written keeps the dirty marker and names the reason', async (t) => {
    await openFile(page, file('locked/locked.md'));
    await typeInWysiwyg(page, 'Some text', ' more');
    const unlock = lockFile(file('locked/locked.md'));
    if (typeof unlock === 'string') {
      console.log(`skipped: ${unlock}`);
      t.skip(unlock);
      return;
    }
    try {
      await save(page);
      // Opening this file set the edited one before it aside, which has its own notice.
      const list = (await notices(page)).filter((notice) => notice.kind === 'err');
      assert.equal(list.length, 1);
      assert.match(list[0].text, /^Could not save \u201Clocked\.md\u201D: (Operation not permitted \(os error 1\)|Read-only file system \(os error 30\)|Permission denied \(os error 13\))$/);
      const state = await pageState(page);
      assert.equal(state.dirty, true);
      assert.equal(state.title, '\u25CF locked.md \u2014 Penwick');
      assert.equal(fs.readFileSync(file('locked/locked.md'), 'utf8'), NOTE);
    } finally {
      unlock();
    }
  });

  it('a save into a folder that was deleted says so, and typing goes on in the text', async () => {
    await openFile(page, file('gone/inside.md'));
    await typeInWysiwyg(page, 'Some text', ' kept');
    fs.rmSync(file('gone'), { recursive: true });
    await page.evaluate(() => penwick.onMenu({ payload: 'save' }));
    // Watching the file, the page may also have said that it went from the disk; the failed save
    // has its own error notice (beside those of the failures before it).
    const failure = await waitFor(async () => (await notices(page)).find((n) => n.kind === 'err' && n.text.includes('inside.md')),
      { message: 'the error notice' });
    assert.deepEqual(failure, { kind: 'err', text: 'Could not save \u201Cinside.md\u201D: No such file or directory (os error 2)' });
    assert.equal((await pageState(page)).title, '\u25CF inside.md \u2014 Penwick');
    // The notice took no focus: the next keys still go into the text.
    await page.keyboard.type(' and on');
    assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /Some text kept and on/);
    await app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts/failure-notice-light.png'));
  });

  it('the notice reads well in dark mode', async () => {
    await page.click('.custom-toolbar-btn');
    const look = await page.$eval('#notices .notice.err', (el) => {
      const style = getComputedStyle(el);
      return { color: style.color, background: style.backgroundColor };
    });
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const [light, dark] = [luminance(look.color), luminance(look.background)].sort((a, b) => b - a);
    assert.ok((light + 0.05) / (dark + 0.05) >= 4.5, JSON.stringify(look));
    await sleep(300);
    await app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts/failure-notice-dark.png'));
    await page.click('.custom-toolbar-btn');
  });
});
