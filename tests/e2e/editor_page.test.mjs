// The editor page in the real program: title, word count, dark mode, menu dispatch, links and
// markup that a document carries.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor } from './harness.mjs';
import { openFile, typeInWysiwyg } from './editing.mjs';

const TITLE_SUFFIX = ' \u2014 Penwick';

describe('editor page', () => {
  let app;
  let page;
  const wordCount = () => page.$eval('.wordcount-toolbar-item', (el) => el.textContent);
  // The caret stays at the start: the editor cannot carry a caret on a trailing empty line across modes.
  const setMarkdown = (md) => page.evaluate((md) => penwick.editor.setMarkdown(md, false), md);
  const toMode = async (mode) => {
    await page.evaluate((mode) => penwick.editor.changeMode(mode), mode);
    if (mode === 'markdown') await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
  };

  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
    await page.waitForSelector('.custom-toolbar-btn', { visible: true });
  });
  after(async () => app && app.close());

  it('starts untitled and clean, in WYSIWYG mode, with an empty document whose placeholder is no text of it', async () => {
    const state = await page.evaluate(() => ({
      title: document.title,
      markdown: penwick.editor.getMarkdown(),
      wysiwyg: penwick.editor.isWysiwygMode(),
      barShown: !document.getElementById('fm-bar').hidden,
      findDialogHidden: document.getElementById('fr-dialog').hidden,
      placeholder: getComputedStyle(document.querySelector('.toastui-editor-ww-container .placeholder, .toastui-editor-ww-container [data-placeholder]') ?? document.body).display !== 'none'
        && (document.querySelector('.toastui-editor-ww-container .placeholder')?.textContent
          ?? document.querySelector('.toastui-editor-ww-container [data-placeholder]')?.dataset.placeholder ?? null),
    }));
    assert.equal(state.title, `Untitled${TITLE_SUFFIX}`);
    assert.equal(state.title, 'Untitled \u2014 Penwick');
    assert.equal(state.markdown, '');
    assert.equal(state.placeholder, 'Start writing\u2026');
    assert.equal(state.wysiwyg, true);
    assert.equal(state.barShown, true);
    assert.equal(state.findDialogHidden, true);
    assert.equal(await wordCount(), '0 words');
  });

  it('counts words at runs of white space, singular only for one', async () => {
    const cases = [
      ['', '0 words'],
      ['word', '1 word'],
      ['two  words\n\nthird', '3 words'],
      ['# Heading\n\n- item', '4 words'],
    ];
    for (const [markdown, expected] of cases) {
      await setMarkdown(markdown);
      assert.equal(await wordCount(), expected, JSON.stringify(markdown));
    }
  });

  // The editor would write the table afresh as "| a | b |" and so on: 15 words where the file has 3.
  it('counts a word typed as one more, not the blocks that the editor would write in its own way', async () => {
    const file = path.join(app.home, 'compact-table.md');
    await fs.writeFile(file, 'Intro words here.\n\n|a|b|\n|-|-|\n|1|2|\n');
    assert.equal(await openFile(page, file), true);
    assert.equal(await wordCount(), '6 words');
    await typeInWysiwyg(page, 'here.', ' more');
    await waitFor(async () => (await wordCount()) !== '6 words', { message: 'the count after the key' });
    assert.equal(await wordCount(), '7 words');
    await page.evaluate(() => penwick.doNew());
  });

  it('marks the title dirty on an edit, and typing a field leaves the word count alone', async () => {
    await page.evaluate(() => penwick.doNew());
    assert.equal(await page.title(), `Untitled${TITLE_SUFFIX}`);
    await page.type('#fm-desc', 'Use it for tests');
    assert.equal(await page.title(), `\u25CF Untitled${TITLE_SUFFIX}`);
    assert.equal(await wordCount(), '0 words');
  });

  it('toggles dark mode and back', async () => {
    const look = () =>
      page.evaluate(() => ({
        dark: document.querySelector('#editor .toastui-editor-defaultUI').classList.contains('toastui-editor-dark'),
        text: document.querySelector('.custom-toolbar-btn').textContent,
      }));
    assert.deepEqual(await look(), { dark: false, text: '\u{1F319}' });
    await page.click('.custom-toolbar-btn');
    assert.deepEqual(await look(), { dark: true, text: '\u2600\uFE0F' });
    await page.click('.custom-toolbar-btn');
    assert.deepEqual(await look(), { dark: false, text: '\u{1F319}' });
  });

  it('formats from the keyboard alike in both editors: headings, paragraph, inline code, one undo each', async () => {
    // [start text, selection in the first line(s) (line, from column, to line, to column), keys, result]
    const cases = [
      ['word here', [1, 1, 1, 1], ['Digit3'], '### word here'],
      ['## word here', [1, 4, 1, 4], ['Digit0'], 'word here'],
      ['# one\n\ntwo', [1, 3, 3, 2], ['Digit2'], '## one\n\n## two'],
      ['word here', [1, 1, 1, 5], ['Backquote'], '`word` here'],
    ];
    for (const mode of ['markdown', 'wysiwyg']) {
      await page.evaluate((mode) => penwick.editor.changeMode(mode), mode);
      for (const [text, [line, column, toLine, toColumn], keys, expected] of cases) {
        await setMarkdown(text);
        await page.evaluate((mode, from, to) => {
          // As an opened document: no undo leads back past its text.
          penwick.modules.state.forgetUndoHistory();
          penwick.editor.focus();
          if (mode === 'markdown') {
            penwick.editor.setSelection(from, to);
            return;
          }
          // The rich editor's positions: the text of line n of these small documents starts after
          // the blocks before it (each 2 positions plus its text).
          const doc = penwick.editor.wwEditor.view.state.doc;
          const at = ([l, c]) => {
            let pos = 0;
            const block = (l + 1) / 2 - 1; // blank lines part the blocks
            for (let i = 0; i < Math.floor(block); i++) pos += doc.child(i).nodeSize;
            return pos + c;
          };
          penwick.editor.setSelection(at(from), at(to));
        }, mode, [line, column], [toLine, toColumn]);
        await page.keyboard.down('Control');
        for (const key of keys) await page.keyboard.press(key);
        await page.keyboard.up('Control');
        assert.equal((await page.evaluate(() => penwick.editor.getMarkdown())).trim(), expected, `${mode}: ${keys} on ${JSON.stringify(text)}`);
        await page.keyboard.down('Control');
        await page.keyboard.press('KeyZ');
        await page.keyboard.up('Control');
        assert.equal((await page.evaluate(() => penwick.editor.getMarkdown())).trim(), text, `${mode}: one undo after ${keys}`);
      }
      // Ctrl+K opens the editor's own link dialog.
      await setMarkdown('word');
      await page.evaluate(() => penwick.editor.focus());
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyK');
      await page.keyboard.up('Control');
      await page.waitForSelector('.toastui-editor-popup-add-link', { visible: true, timeout: 5000 });
      await page.keyboard.press('Escape');
      await page.evaluate(() => document.querySelector('.toastui-editor-popup-add-link') && document.body.click());
    }
    await setMarkdown('');
  });

  it('lists the keyboard shortcuts from Help: the editors\' own and every menu item\'s, and Escape closes the list', async () => {
    await page.evaluate(() => penwick.onMenu({ payload: 'shortcuts' }));
    await page.waitForSelector('#shortcuts[open]', { timeout: 10000 });
    const rows = await page.$$eval('#shortcuts tr', (all) => all.map((tr) => [...tr.cells].map((cell) => cell.textContent)));
    for (const expected of [
      ['Writing'], ['Heading 1 to 6', 'Ctrl+1 \u2026 Ctrl+6'], ['Paragraph', 'Ctrl+0'], ['Menus'],
      ['File: Save', 'Ctrl+S'], ['File: Save As', 'Ctrl+Shift+S'], ['Help: Keyboard Shortcuts', 'Ctrl+/'],
    ]) {
      assert.ok(rows.some((row) => JSON.stringify(row) === JSON.stringify(expected)), `${expected} in ${JSON.stringify(rows)}`);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('#shortcuts:not([open])', { timeout: 5000 });
  });

  it('ignores menu payloads that it does not know', async () => {
    await setMarkdown('Kept as it is');
    const snapshot = () =>
      page.evaluate(() => ({
        title: document.title,
        markdown: penwick.editor.getMarkdown(),
        name: document.getElementById('fm-name').value,
        description: document.getElementById('fm-desc').value,
        path: penwick.currentPath,
        dirty: penwick.dirty,
      }));
    const before = await snapshot();
    for (const payload of ['toggle_fm', 'constructor', 'NEW', '', null, 42]) {
      await page.evaluate((payload) => penwick.onMenu({ payload }), payload);
      assert.deepEqual(await snapshot(), before, JSON.stringify(payload));
    }
    await page.evaluate(() => penwick.onMenu({ payload: 'new' }));
    assert.equal((await snapshot()).markdown, '', 'a known payload does act');
  });

  describe('markup in a document never runs', () => {
    const HOSTILE = [
      'Intro',
      '<img src="missing.png" onerror="window.__ran = \'img\'">',
      '<script>window.__ran = "script"</script>',
      '<svg onload="window.__ran = \'svg\'"><circle r="4"/></svg>',
      '<div onclick="window.__ran = \'div\'">block</div>',
      '[jslink](javascript:window.__ran=\'link\')',
      '<a href="javascript:window.__ran=\'raw\'">rawlink</a>',
    ].join('\n\n') + '\n';

    const liveMarkup = () =>
      page.evaluate(() => {
        const root = document.getElementById('editor');
        const handlers = [...root.querySelectorAll('*')]
          .filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name)))
          .map((el) => el.outerHTML.slice(0, 80));
        return { ran: window.__ran ?? null, handlers, scripts: root.querySelectorAll('script').length };
      });

    for (const mode of ['wysiwyg', 'markdown']) {
      it(`in ${mode} mode`, async () => {
        await toMode(mode);
        await setMarkdown(HOSTILE);
        if (mode === 'markdown') await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
        const shown = mode === 'markdown' ? '.toastui-editor-md-preview' : '.toastui-editor-ww-container';
        await page.waitForFunction((sel) => document.querySelector(sel).textContent.includes('block'), {}, shown);
        for (const link of await page.$$(`${shown} a`)) {
          await link.click();
          await page.keyboard.down('Control');
          await link.click();
          await page.keyboard.up('Control');
        }
        const state = await liveMarkup();
        assert.deepEqual(state, { ran: null, handlers: [], scripts: 0 });
        if (mode === 'markdown') {
          const hrefs = await page.$$eval(`${shown} a`, (links) => links.map((a) => a.getAttribute('href') ?? ''));
          assert.ok(hrefs.every((href) => !/javascript:/i.test(href)), `preview links: ${hrefs}`);
        }
        assert.equal(page.url(), 'penwick://app/index.html');
        await toMode('wysiwyg');
      });
    }
  });

  it('sends a clicked web link to the system browser and stays on the page', async () => {
    await toMode('markdown');
    await setMarkdown('[site](https://example.com/penwick-link)\n\n[mail](mailto:someone@example.com)\n');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
    await page.waitForSelector('.toastui-editor-md-preview a');
    for (const link of await page.$$('.toastui-editor-md-preview a')) await link.click();
    const opened = await waitFor(async () => {
      const urls = await app.openedUrls();
      return urls.length >= 2 && urls;
    }, { message: 'the system opener' });
    assert.deepEqual(opened, ['https://example.com/penwick-link', 'mailto:someone@example.com']);

    // In WYSIWYG a plain click places the caret in the link; Ctrl and a click opens it. (A click in the
    // preview moves the source caret to a spot that the editor cannot map across modes.)
    await page.evaluate(() => penwick.editor.moveCursorToStart());
    await toMode('wysiwyg');
    const link = await page.waitForSelector('.toastui-editor-ww-container a[href^="https:"]');
    await link.click();
    await page.keyboard.down('Control');
    await link.click();
    await page.keyboard.up('Control');
    const all = await waitFor(async () => {
      const urls = await app.openedUrls();
      return urls.length >= 3 && urls;
    }, { message: 'the system opener' });
    assert.deepEqual(all.slice(2), ['https://example.com/penwick-link']);
    assert.equal(page.url(), 'penwick://app/index.html');
    assert.equal(await page.evaluate(() => typeof penwick.editor), 'object', 'the page was not replaced');
  });
});
