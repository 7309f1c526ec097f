// A file the editor cannot take leaves the open document exactly as it was, and a notice says why.
// The editors now take any text that fits in memory, so the source editor is made to fail the way
// the library once did on very many lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchPenwick, editorPage } from './harness.mjs';

test('a body the editor cannot load changes nothing', async () => {
  const huge = '---\nname: huge\ndescription: Too many lines\n---\n\n' + 'x\n'.repeat(300000);
  const app = await launchPenwick({
    files: {
      'kept.md': '---\nname: kept\ndescription: Stays open\n---\n\n# Kept\n\nThe body.\n', 'huge.md': huge,
      'html.md': '# Page\n\n<div>A block of HTML</div>\n',
    },
  });
  try {
    const page = await editorPage(app);
    const state = () =>
      page.evaluate(() => ({
        title: document.title,
        path: penwick.currentPath,
        name: document.getElementById('fm-name').value,
        description: document.getElementById('fm-desc').value,
        body: penwick.modules.documentText.composeContent(),
      }));
    await page.evaluate((p) => penwick.openPath(p), path.join(app.home, 'kept.md'));
    await page.evaluate(async () => {
      await penwick.modules.lateLibraries.loadSourceEditorLibrary();
      CodeMirror.state.EditorState.create = () => {
        throw new RangeError('Maximum call stack size exceeded');
      };
    });
    const before = await state();
    assert.equal(before.title, 'kept.md — Penwick');

    const openHuge = () =>
      page.evaluate((p) => penwick.openPath(p).then(() => 'settled', (e) => `threw: ${e}`), path.join(app.home, 'huge.md'));
    assert.equal(await openHuge(), 'settled');
    assert.deepEqual(await state(), before);
    assert.match(await page.$eval('#notices .notice.err', (el) => el.textContent),
      /^Could not open \u201Chuge\.md\u201D: it is too large for the editor \(300,00\d lines/);

    // An edited document keeps its edits and its dirty marker too.
    await page.evaluate(() => penwick.editor.setMarkdown('# Edited\n\nNot saved yet.\n'));
    const edited = await state();
    assert.equal(edited.title, '● kept.md — Penwick');
    assert.equal(await openHuge(), 'settled');
    assert.deepEqual(await state(), edited);

    // A text the rich editor reads into blocks that do not fit together (an inline piece at the top
    // level stands for such a reading) is refused with that reason, never shown as an empty
    // document that a save would write over the file.
    await page.evaluate(() => {
      penwick.editor.convertor.toWwConvertors.htmlBlock = (state) =>
        state.addNode(state.schema.nodes.widget, { info: 'source' }, [state.schema.text('x')]);
    });
    assert.equal(await page.evaluate((p) => penwick.openPath(p), path.join(app.home, 'html.md')), false);
    assert.deepEqual(await state(), edited);
    assert.equal(await page.$eval('#notices .notice.err .notice-text', (el) => el.textContent),
      'Could not open \u201Chtml.md\u201D: the rich editor cannot read it (its blocks do not fit together).');
  } finally {
    await app.close();
  }
});
