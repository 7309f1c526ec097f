// A page that is lost comes back with its document: after its renderer dies, or after a script
// sends it away, the host reloads it and the unsaved document (path, fields, text, dirty marker)
// is given back. Navigations of the main frame that the program did not start are refused.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep } from './harness.mjs';
import { openFile, save, pageState, typeInWysiwyg } from './editing.mjs';

const SKILL = '---\nname: keeper\ndescription: Kept across crashes\nlicense: MIT\n---\n\n# Keeper\n\n- a list\n- kept as written\n\nA paragraph to edit.\n\nsnake_case stays as it is.\n';

describe('a lost page gives the document back', () => {
  let app;
  let page;
  const file = () => path.join(app.home, 'skills/keeper/SKILL.md');
  const marked = () => page.evaluate(() => window.__samePage === true).catch(() => false);

  // Waits until the editor page is a freshly loaded one holding the document again.
  // What it last saw is told when it times out.
  const reloaded = async () => {
    await waitFor(async () => {
      page = await editorPage(app);
      if (await marked()) throw new Error('the page was not lost');
      const seen = await page.evaluate(() => ({ bridge: typeof HostBridge, title: document.title, url: location.href }));
      if (seen.bridge === 'object' && seen.title.includes('SKILL.md')) return true;
      throw new Error(JSON.stringify(seen));
    }, { timeout: 40000, message: 'the reloaded editor page with its document' });
    return page;
  };

  before(async () => {
    app = await launchPenwick({ files: { 'skills/keeper/SKILL.md': SKILL } });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('after the renderer dies, the unsaved text, fields and path come back, marked unsaved', async () => {
    await openFile(page, file());
    await typeInWysiwyg(page, 'A paragraph', ' with unsaved words');
    await page.click('#fm-desc', { clickCount: 3 });
    await page.keyboard.type('Typed before the crash');
    await sleep(1200); // the page reports its document shortly after each change
    await page.evaluate(() => (window.__samePage = true));
    const session = await page.createCDPSession();
    await session.send('Page.crash').catch(() => {});
    await reloaded();
    const state = await pageState(page);
    assert.equal(state.path, file());
    assert.equal(state.dirty, true);
    assert.equal(state.title, '\u25CF keeper/SKILL.md \u2014 Penwick');
    assert.equal(await page.$eval('#fm-desc', (el) => el.value), 'Typed before the crash');
    assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /A paragraph with unsaved words/);
    assert.match(await page.$eval('#notices', (el) => el.textContent), /reloaded/);
    fs.writeFileSync(file(), SKILL); // unchanged on disk all along
    await save(page);
    assert.equal(fs.readFileSync(file(), 'utf8'), SKILL
      .replace('description: Kept across crashes', 'description: Typed before the crash')
      .replace('A paragraph to edit.', 'A paragraph with unsaved words to edit.'));
  });

  it('a script that sends the page to about:blank loses nothing', async () => {
    await typeInWysiwyg(page, 'A paragraph', ' again');
    await sleep(1200);
    await page.evaluate(() => {
      window.__samePage = true;
      setTimeout(() => (location.href = 'about:blank'), 10);
    });
    await reloaded();
    assert.equal(page.url(), 'penwick://app/index.html');
    assert.equal((await pageState(page)).dirty, true);
    assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /A paragraph again with unsaved words/);
  });

  it('other navigations of the main frame are refused outright', async () => {
    await page.evaluate(() => (window.__samePage = true));
    for (const go of [
      () => (location.href = 'penwick://app/about.html'),
      () => location.reload(),
      () => history.pushState(null, '', '#moved') || (location.hash = '#away'),
      () => (location.href = 'penwick://app/index.html?other'),
    ]) {
      await page.evaluate(go).catch(() => {});
      await sleep(600);
      assert.equal(await marked(), true, String(go));
    }
  });

  it('lost again, the text comes back in the Markdown editor, which draws no charts', async () => {
    await sleep(1200);
    await page.evaluate(() => (window.__samePage = true));
    const session = await page.createCDPSession();
    await session.send('Page.crash').catch(() => {});
    await reloaded();
    assert.equal(await page.evaluate(() => penwick.editor.isMarkdownMode()), true);
    assert.equal((await pageState(page)).dirty, true);
    assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /A paragraph again with unsaved words/);
  });
});

// The renderer that replaces a crashed one did not always get the bridge script, and loading the
// page again in it did not bring it: about one crash in four came back as an empty page for good.
describe('a page lost again and again', () => {
  it('comes back with its bridge and its document after every crash', async () => {
    const app = await launchPenwick({ files: { 'notes/again.md': '# Again\n\nKept through every crash.\n' } });
    try {
      let page = await editorPage(app);
      await openFile(page, path.join(app.home, 'notes/again.md'));
      await typeInWysiwyg(page, 'Kept through', ' and edited');
      await sleep(1200); // the page reports its document shortly after each change
      for (let crash = 1; crash <= 6; crash++) {
        await page.evaluate(() => (window.__samePage = true));
        const session = await page.createCDPSession();
        await session.send('Page.crash').catch(() => {});
        await waitFor(async () => {
          page = await editorPage(app);
          if (await page.evaluate(() => window.__samePage === true)) throw new Error('the page was not lost');
          const seen = await page.evaluate(() => ({ bridge: typeof HostBridge, title: document.title }));
          if (seen.bridge === 'object' && seen.title.includes('again.md')) return true;
          throw new Error(JSON.stringify(seen));
        }, { timeout: 40000, message: `the page back after crash ${crash}` });
      }
      assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /Kept through and edited every crash\./);
    } finally {
      await app.close();
    }
  });
});
