// Where the real program shows a document: each one opens at its top with the caret at its start,
// whatever the document before it showed, and a switch between the rich and the Markdown editor
// keeps the same text at the same height in view.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { openFile, switchMode } from './editing.mjs';

// After the page has drawn what the test just did.
async function shot(app, page, name) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await sleep(200);
  await app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', `view-place-${name}.png`));
}

// A long document of many kinds of block: headings, paragraphs side by side (the rich editor puts
// an empty paragraph between those), code, lists, tables, quotes and definitions (which it does
// not show at all).
function longDocument(tag, sections = 60) {
  const parts = [];
  for (let i = 0; i < sections; i++) {
    parts.push(`## ${tag} section ${i}`, `${tag} paragraph ${i} has words enough to fill a line of the page.`,
      `A second paragraph of section ${i}.`);
    if (i % 4 === 0) parts.push('```js\nconst a = 1;\nconst b = 2;\n```');
    if (i % 4 === 1) parts.push('- one\n- two\n- three');
    if (i % 4 === 2) parts.push('| a | b |\n|---|---|\n| 1 | 2 |');
    if (i % 4 === 3) parts.push(`> quoted ${i}`, `[def${i}]: https://example.com/${i}`);
  }
  return parts.join('\n\n') + '\n';
}

describe('where a document is shown', () => {
  let app;
  let page;
  const file = (name) => path.join(app.home, 'docs', name);

  before(async () => {
    app = await launchPenwick({
      files: { 'docs/first.md': longDocument('First'), 'docs/second.md': longDocument('Second'),
        'docs/short.md': '# Short\n\nOne line.\n' },
    });
    page = await editorPage(app);
    await waitFor(async () => (await app.windowsNamed('Penwick$')).length > 0, { message: 'the main window' });
  });
  after(async () => app && app.close());

  // What the shown editor has at its top and where its caret is.
  const place = () =>
    page.evaluate(() => {
      if (penwick.modules.state.sourceShown) {
        const { scrollDOM, state } = penwick.modules.sourceEditor.sourceView;
        return { scrollTop: scrollDOM.scrollTop, caret: state.selection.main.head, atStart: state.selection.main.head === 0 };
      }
      const view = penwick.editor.isWysiwygMode() ? penwick.editor.wwEditor.view : penwick.editor.mdEditor.view;
      const Selection = view.state.selection.constructor;
      const top = penwick.modules.viewPlace.topVisibleBlock(view);
      const dom = view.nodeDOM(penwick.modules.viewPlace.blockStarts(view.state.doc)[top.index]);
      return {
        scrollTop: view.dom.scrollTop,
        atStart: view.state.selection.from === Selection.atStart(view.state.doc).from && view.state.selection.empty,
        top: dom.textContent,
        offset: Math.round(top.offset),
        caretBlock: view.state.selection.$from.node(1)?.textContent ?? '',
        scrollable: view.dom.scrollHeight - view.dom.clientHeight,
      };
    });

  // Scrolls the shown editor to its end with the caret there, as after reading a document through.
  const toTheEnd = () =>
    page.evaluate(() => {
      if (penwick.modules.state.sourceShown) {
        penwick.modules.sourceEditor.sourceView.dispatch({ selection: { anchor: penwick.modules.sourceEditor.sourceView.state.doc.length }, scrollIntoView: true });
        penwick.modules.sourceEditor.sourceView.scrollDOM.scrollTop = penwick.modules.sourceEditor.sourceView.scrollDOM.scrollHeight;
        return;
      }
      penwick.editor.moveCursorToEnd();
      const view = penwick.editor.isWysiwygMode() ? penwick.editor.wwEditor.view : penwick.editor.mdEditor.view;
      view.dom.scrollTop = view.dom.scrollHeight;
    });

  for (const mode of ['wysiwyg', 'markdown', 'source']) {
    it(`in the ${mode} editor, a document opens at its top after another was read to its end`, async () => {
      await page.evaluate((source) => {
        penwick.sourceEditorLength = source ? 1000 : 200000;
      }, mode === 'source');
      await openFile(page, file('first.md'));
      if (mode !== 'source' && (await page.evaluate(() => penwick.editor.mode)) !== mode) await switchMode(page, mode);
      await toTheEnd();
      const read = await place();
      assert.ok(read.scrollTop > 1000, `scrolled to the end first (${read.scrollTop})`);
      assert.equal(read.atStart, false);

      for (const next of ['second.md', 'first.md']) {
        await openFile(page, file(next));
        const opened = await place();
        assert.equal(opened.scrollTop, 0, `${next} at its top`);
        assert.equal(opened.atStart, true, `${next} with the caret at its start`);
        if (mode !== 'source') assert.match(opened.top, new RegExp(`^(## )?${next === 'first.md' ? 'First' : 'Second'} section 0$`));
        if (next === 'second.md') await shot(app, page, `opened-${mode}`);
        await toTheEnd();
      }
      await page.evaluate(() => {
        penwick.sourceEditorLength = 200000;
      });
    });
  }

  // Scrolls the shown editor so that the block reading `text` begins `offset` pixels below its top.
  const scrollTo = (text, offset) =>
    page.evaluate((text, offset) => {
      const view = penwick.editor.isWysiwygMode() ? penwick.editor.wwEditor.view : penwick.editor.mdEditor.view;
      const index = penwick.modules.viewPlace.blockStarts(view.state.doc).findIndex((start) => view.nodeDOM(start)?.textContent === text);
      if (index < 0) throw new Error(`no block reads ${text}`);
      penwick.modules.viewPlace.scrollBlockTo(view, index, offset);
    }, text, offset);

  it('a switch to the Markdown editor and back keeps the text in view at its height', async () => {
    await openFile(page, file('first.md'));
    if ((await page.evaluate(() => penwick.editor.mode)) !== 'wysiwyg') await switchMode(page, 'wysiwyg');
    // Each row: the block brought to the top in the editor shown, how far below the top, and what
    // the other editor then shows at its top.
    const ROWS = [
      { from: 'wysiwyg', top: 'First section 40', offset: 0, expected: '## First section 40' },
      { from: 'markdown', top: '## First section 23', offset: -6, expected: 'First section 23' },
      { from: 'wysiwyg', top: 'A second paragraph of section 31.', offset: -10, expected: 'A second paragraph of section 31.' },
      { from: 'markdown', top: '[def7]: https://example.com/7', offset: 0, expected: 'First section 8' },
      { from: 'wysiwyg', top: 'First section 2', offset: -5, expected: '## First section 2' },
    ];
    for (const row of ROWS) {
      assert.equal(await page.evaluate(() => penwick.editor.mode), row.from);
      await scrollTo(row.top, row.offset);
      const before = await place();
      assert.equal(before.top, row.top);
      await switchMode(page, row.from === 'wysiwyg' ? 'markdown' : 'wysiwyg');
      const after = await place();
      assert.equal(after.top, row.expected, `after switching from ${row.from} with ${row.top} at the top`);
      if (row.top !== '[def7]: https://example.com/7') {
        assert.ok(Math.abs(after.offset - before.offset) <= 2, `at the same height: ${before.offset} then ${after.offset}`);
      }
      await shot(app, page, `switched-from-${row.from}-${row.top.replace(/\W+/g, '-')}`);
    }
    // The rich editor's blocks are counted from the reader's, not made again, and the count holds.
    assert.equal(await page.evaluate(() => penwick.editor.mode), 'markdown');
    assert.deepEqual(await page.evaluate(() => [
      penwick.modules.viewPlace.richNodeCounts(penwick.editor.toastMark.getRootNode()).reduce((sum, { count }) => sum + count, 0),
      penwick.editor.wwEditor.view.state.doc.childCount,
    ]).then(([counted, shown]) => counted === shown), true);
  });

  it('a switch to the rich editor puts the caret in the block it was in, not at the end', async () => {
    await openFile(page, file('second.md'));
    if ((await page.evaluate(() => penwick.editor.mode)) !== 'markdown') await switchMode(page, 'markdown');
    const line = await page.evaluate(() => penwick.editor.getMarkdown().split('\n').indexOf('Second paragraph 12 has words enough to fill a line of the page.') + 1);
    await page.evaluate((line) => penwick.editor.setSelection([line, 8], [line, 8]), line);
    await scrollTo('## Second section 12', 0);
    await switchMode(page, 'wysiwyg');
    const after = await place();
    assert.equal(after.caretBlock, 'Second paragraph 12 has words enough to fill a line of the page.');
    assert.equal(after.top, 'Second section 12');
    assert.ok(after.scrollTop < after.scrollable, 'not scrolled to the end');
  });
});
