// One document at a time: undo never leads back into another document, and a file keeps its own
// line breaks (CR LF throughout, frontmatter included, or LF) however it is edited.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, sleep } from './harness.mjs';
import { activeTab, openFile, save, pageState, switchMode, typeInWysiwyg } from './editing.mjs';

const FIRST = '# First file\n\nAlpha text that belongs to the first file.\n';
const SECOND = '# Second file\n\nBeta text of the second file.\n';
const CRLF = '---\r\nname: crlf-skill\r\ndescription: Lines end in CR LF\r\nlicense: MIT\r\n---\r\n\r\n# Title\r\n\r\nFirst paragraph.\r\n\r\n- one\r\n- two\r\n\r\nLast paragraph.\r\n';
const LF = CRLF.replace(/\r\n/g, '\n');

describe('one document at a time', () => {
  let app;
  let page;
  const file = (name) => path.join(app.home, 'docs', name);
  const body = () => page.evaluate(() => penwick.editor.getMarkdown());
  const undo = async (times = 3) => {
    for (let i = 0; i < times; i++) {
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
    }
    await sleep(100);
  };

  before(async () => {
    app = await launchPenwick({
      files: { 'docs/first.md': FIRST, 'docs/second.md': SECOND, 'docs/crlf.md': CRLF, 'docs/lf.md': LF },
    });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('undo after Open stays in the opened document, in both editors', async () => {
    await openFile(page, file('first.md'));
    await typeInWysiwyg(page, 'Alpha text', ' typed');
    await openFile(page, file('second.md'));
    const opened = await body();
    await page.click('.toastui-editor-ww-container .ProseMirror');
    await undo();
    assert.equal(await body(), opened);
    assert.equal((await pageState(page)).dirty, false);

    await switchMode(page, 'markdown');
    await page.click('.toastui-editor-md-container .ProseMirror');
    await undo();
    assert.equal(await body(), SECOND, 'the Markdown editor has no history from before either');
    await switchMode(page, 'wysiwyg');
    assert.equal((await pageState(page)).dirty, false);
  });

  it('undo after New, and after opening from Open Recent, stays in that document', async () => {
    await openFile(page, file('first.md'));
    await page.evaluate(() => penwick.onMenu({ payload: 'new' }));
    await page.click('.toastui-editor-ww-container .ProseMirror');
    await undo();
    assert.equal(await body(), '');

    // Open Recent reaches the editor as "open-file" from the host, as open_in_editor does: a tab
    // of its own, whose page has a history of its own; the tests go on in it.
    await page.evaluate((p) => HostBridge.core.invoke('open_in_editor', { path: p }), file('second.md'));
    page = await activeTab(app, file('second.md'));
    await page.waitForFunction(() => document.title === 'second.md \u2014 Penwick');
    await page.click('.toastui-editor-ww-container .ProseMirror');
    await undo();
    assert.equal((await body()).trim(), SECOND.trim());
  });

  it('undo still takes back what was typed in the document itself', async () => {
    await openFile(page, file('first.md'));
    await typeInWysiwyg(page, 'Alpha text', ' more');
    assert.match(await body(), /Alpha text more/);
    await undo(1);
    assert.doesNotMatch(await body(), /Alpha text more/);
  });

  it('a CR LF file keeps CR LF throughout: a new name, then an edited paragraph', async () => {
    await openFile(page, file('crlf.md'));
    await save(page);
    assert.equal(fs.readFileSync(file('crlf.md'), 'utf8'), CRLF, 'unchanged');

    await page.click('#fm-name', { clickCount: 3 });
    await page.keyboard.type('renamed-skill');
    await save(page);
    const renamed = fs.readFileSync(file('crlf.md'), 'utf8');
    assert.equal(renamed, CRLF.replace('name: crlf-skill', 'name: renamed-skill'));

    await typeInWysiwyg(page, 'First paragraph', ' edited');
    await save(page);
    const edited = fs.readFileSync(file('crlf.md'), 'utf8');
    assert.doesNotMatch(edited, /(^|[^\r])\n/, 'no bare LF');
    assert.equal(edited, CRLF.replace('name: crlf-skill', 'name: renamed-skill').replace('First paragraph.', 'First paragraph edited.'));
  });

  it('an LF file stays LF', async () => {
    await openFile(page, file('lf.md'));
    await page.click('#fm-desc', { clickCount: 3 });
    await page.keyboard.type('Lines end in LF');
    await typeInWysiwyg(page, 'Last paragraph', ' too');
    await save(page);
    const saved = fs.readFileSync(file('lf.md'), 'utf8');
    assert.ok(!saved.includes('\r'));
    assert.equal(saved, LF.replace('description: Lines end in CR LF', 'description: Lines end in LF')
      .replace('Last paragraph.', 'Last paragraph too.'));
  });
});
