// A long document in the real program's rich editor, which lays out and paints only the blocks in
// and near view: every block still stands where it would if all were laid out, after opening, a
// change of text size and a narrower editor; and Ctrl+Home and Ctrl+End reach the document's ends.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchPenwick, editorPage, sleep, repoRoot } from './harness.mjs';
import { openFile } from './editing.mjs';

// Every kind of top-level block, many times: code with and without a language (its margins meet
// its neighbours'), lists holding paragraphs, quotes of several paragraphs, tables and headings.
function longDocument(sections = 120) {
  const parts = [];
  for (let i = 0; i < sections; i++) {
    parts.push(`## Section ${i}`, `Paragraph ${i} with words enough to wrap onto a second line when the window is narrow, ` +
      'and then a few more words so that it surely does.');
    if (i % 5 === 0) parts.push('```js\nconst a = 1;\nconst b = 2;\n```');
    if (i % 5 === 1) parts.push('```\nplain fence\n```');
    if (i % 5 === 2) parts.push('- one\n\n  more of one\n- two\n  - nested');
    if (i % 5 === 3) parts.push(`> quoted ${i}\n>\n> and its second paragraph`);
    if (i % 5 === 4) parts.push('| a | b |\n|---|---|\n| 1 | 2 |', '### A smaller heading');
  }
  parts.push('The last words.');
  return parts.join('\n\n') + '\n';
}

describe('a long document in the rich editor', () => {
  let app;
  let page;
  const file = () => path.join(app.home, 'docs', 'long.md');

  before(async () => {
    app = await launchPenwick({ files: { 'docs/long.md': longDocument() } });
    page = await editorPage(app);
    await openFile(page, file());
  });
  after(async () => app && app.close());

  const frames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)))));

  // Each top-level block's top and height in the scrolled element, as shown now and with every block
  // laid out and nothing contained (the page as it would be without the skipping).
  const blockBoxes = () =>
    page.evaluate(async () => {
      const root = penwick.editor.wwEditor.view.dom;
      const boxes = () => {
        const origin = root.getBoundingClientRect().top - root.scrollTop;
        return [...root.children].map((el) => {
          const box = el.getBoundingClientRect();
          return { block: el.textContent.slice(0, 30), top: Math.round(box.top - origin), height: Math.round(box.height) };
        });
      };
      const shown = boxes();
      const style = document.createElement('style');
      style.textContent = '#editor .ProseMirror * { content-visibility: visible !important; contain: none !important; }';
      document.head.appendChild(style);
      const whole = boxes();
      style.remove();
      return { shown, whole, skipped: [...root.children].filter((el) => el.checkVisibility && !el.checkVisibility({ contentVisibilityAuto: true })).length };
    });

  const assertInPlace = (boxes, when) => {
    assert.equal(boxes.shown.length, boxes.whole.length);
    const moved = boxes.shown.filter((box, i) => Math.abs(box.top - boxes.whole[i].top) > 1 || Math.abs(box.height - boxes.whole[i].height) > 1);
    assert.deepEqual(moved.slice(0, 3), [], `${when}: ${moved.length} blocks stand elsewhere than laid out whole, first ${JSON.stringify(moved[0])} ` +
      `against ${JSON.stringify(boxes.whole[boxes.shown.indexOf(moved[0])])}`);
  };

  it('keeps every block where it stands laid out whole: opened, at another text size, narrower', async () => {
    await frames();
    const opened = await blockBoxes();
    assert.ok(opened.whole.at(-1).top > 20000, `a document far longer than the view (${opened.whole.at(-1).top} px)`);
    assertInPlace(opened, 'opened');
    await app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', 'long-rich-opened.png'));

    await page.evaluate(() => penwick.modules.editorView.showEditorView({ text_size: 140 }));
    await frames();
    assertInPlace(await blockBoxes(), 'at 140 %');
    await page.evaluate(() => penwick.modules.editorView.showEditorView({ text_size: 100 }));
    await frames();

    await page.evaluate(() => penwick.modules.sidePanel.showPanel(true));
    await frames();
    assertInPlace(await blockBoxes(), 'beside the side panel');
    await page.evaluate(() => penwick.modules.sidePanel.showPanel(false));
    await frames();
    assertInPlace(await blockBoxes(), 'the side panel gone again');
  });

  it('Ctrl+End puts the caret after the last word and shows it; Ctrl+Shift+Home selects to the start; Ctrl+Home goes back', async () => {
    const caret = () => page.evaluate(() => {
      const view = penwick.editor.wwEditor.view;
      const { from, to, head } = view.state.selection;
      const box = view.coordsAtPos(head);
      const frame = view.dom.getBoundingClientRect();
      return { from, to, head, size: view.state.doc.content.size, inView: box.top >= frame.top && box.bottom <= frame.bottom,
        before: view.state.doc.textBetween(Math.max(0, head - 10), head) };
    });
    await page.evaluate(() => { penwick.editor.focus(); penwick.editor.wwEditor.setSelection(1, 1); });
    const press = async (...keys) => {
      for (const key of keys) await page.keyboard.down(key);
      for (const key of keys.reverse()) await page.keyboard.up(key);
      await frames();
    };

    await press('Control', 'End');
    const atEnd = await caret();
    assert.equal(atEnd.before, 'ast words.', 'the caret after the last word');
    assert.equal(atEnd.head, atEnd.size - 1);
    assert.equal(atEnd.inView, true, 'the last words in view');
    await app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', 'long-rich-end.png'));

    await press('Control', 'Shift', 'Home');
    const selected = await caret();
    assert.deepEqual([selected.from, selected.to], [1, atEnd.size - 1], 'everything selected, end to start');
    assert.equal(selected.inView, true);

    await press('Control', 'Home');
    const atStart = await caret();
    assert.deepEqual([atStart.from, atStart.to], [1, 1]);
    assert.equal(await page.evaluate(() => penwick.editor.wwEditor.view.dom.scrollTop < 40), true, 'back at the top');
    assert.equal(await page.evaluate(() => penwick.editor.getMarkdown().endsWith('The last words.')), true, 'the text as it was');
  });
});
