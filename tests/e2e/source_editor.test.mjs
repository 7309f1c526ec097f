// Large documents open in the Markdown source editor: the notice, typing and saving the exact text
// (CR LF files and lone CRs included), find and replace there, the title and dirty marker, the word
// count, moving to the rich editor on request, a 10 MiB file, and a small file going back.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, sleep } from './harness.mjs';
import { openFile, save, pageState, clickUntil } from './editing.mjs';

// A body of `lines` numbered paragraphs; every line carries the same marker words.
const body = (lines, eol = '\n') =>
  Array.from({ length: lines }, (_, i) => `Line ${i} has some **bold** words and a marker.`).join(eol + eol) + eol;
const FRONT = '---\nname: big-skill\ndescription: A long reference\n---\n\n';
const BIG = FRONT + body(5000);
const BIG_CRLF = (FRONT + body(5000)).replace(/\n/g, '\r\n').replace('Line 7 has', 'Line 7\rhas');
const SMALL = '# Small\n\nA short note.\n';

const notices = (page) => page.$$eval('#notices .notice .notice-text', (list) => list.map((n) => n.textContent));
const shown = (page) => page.evaluate(() => ({
  source: !document.getElementById('source-editor').hidden && document.getElementById('editor').hidden,
  rich: !document.getElementById('editor').hidden && document.getElementById('source-editor').hidden,
  words: document.querySelector('.wordcount-toolbar-item').textContent,
}));

// Puts the caret after the first `after` in the source editor and types with the keyboard.
async function typeInSource(page, after, text) {
  await page.evaluate((after) => {
    const at = penwick.modules.sourceEditor.sourceText().indexOf(after) + after.length;
    penwick.modules.sourceEditor.sourceView.focus();
    penwick.modules.sourceEditor.sourceView.dispatch({ selection: { anchor: at } });
  }, after);
  await page.waitForFunction(() => penwick.modules.sourceEditor.sourceView.hasFocus);
  await page.keyboard.type(text);
}

describe('the source editor for large documents', () => {
  let app;
  let page;
  const file = (name) => path.join(app.home, 'docs', name);
  const onDisk = (name) => fs.readFileSync(file(name), 'utf8');

  before(async () => {
    app = await launchPenwick({
      files: { 'docs/big.md': BIG, 'docs/crlf.md': BIG_CRLF, 'docs/small.md': SMALL, 'docs/rich.md': BIG, 'docs/find.md': BIG },
    });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('opens a large file there with a notice, and saves exactly what was typed', async () => {
    // Its library comes with the first document that needs it.
    assert.equal(await page.evaluate(() => typeof CodeMirror), 'undefined');
    assert.equal(await openFile(page, file('big.md')), true);
    assert.equal(await page.evaluate(() => typeof CodeMirror), 'object');
    assert.equal((await shown(page)).source, true);
    assert.match((await notices(page)).join('\n'), /large, so it opened in the Markdown source editor/);
    assert.deepEqual(await pageState(page).then(({ dirty, title }) => ({ dirty, title })), { dirty: false, title: 'big.md — Penwick' });
    assert.equal(await page.$eval('#fm-name', (el) => el.value), 'big-skill');
    assert.equal((await shown(page)).words, `${5000 * 9} words`);

    // Words joined, split across lines and added, counted as the person types.
    await typeInSource(page, 'Line 41 ', '');
    await page.keyboard.press('Backspace');
    await typeInSource(page, 'Line 42 has', ' TYPED');
    await typeInSource(page, 'Line 43 h', '\nX\nY');
    await page.waitForFunction(() => document.title.startsWith('\u25CF big.md'));
    await page.waitForFunction((words) => document.querySelector('#source-bar .wordcount-toolbar-item').textContent === words,
      {}, `${5000 * 9 + 2} words`);
    await save(page);
    assert.equal(onDisk('big.md'), BIG.replace('Line 41 has', 'Line 41has').replace('Line 42 has', 'Line 42 has TYPED')
      .replace('Line 43 has', 'Line 43 h\nX\nYas'));
    assert.equal((await pageState(page)).dirty, false);
    await page.screenshot({ path: 'tests/e2e/artifacts/source-editor.png' });
  });

  it('keeps CR LF line ends and a lone CR byte for byte', async () => {
    await openFile(page, file('crlf.md'));
    assert.equal((await shown(page)).source, true);
    await save(page);
    assert.equal(onDisk('crlf.md'), BIG_CRLF);
    await typeInSource(page, 'Line 3 has', '!');
    await save(page);
    assert.equal(onDisk('crlf.md'), BIG_CRLF.replace('Line 3 has', 'Line 3 has!'));
  });

  // A save from the source editor sends bytes kept line by line between saves: what lands on disk
  // must be the text shown, with the file's own line ends, after edits at the start, the middle and
  // the end, across many lines, and with the frontmatter changed.
  it('writes exactly the text shown after edits anywhere, save after save, with the file\'s line ends', async () => {
    const lines = (count, eol) => Array.from({ length: count }, (_, i) =>
      `Zeile ${i} mit café, 🦉 und ${i % 7 === 0 ? 'einem\rlosen CR' : 'Text'}${i % 11 === 0 ? '\r' : ''}`).join(eol) + eol;
    const cases = [
      { name: 'lf.md', head: FRONT, body: lines(3000, '\n'), crlf: false },
      // A line ending in CR before its CR LF keeps both.
      { name: 'crlf.md', head: FRONT.replace(/\n/g, '\r\n'), body: lines(3000, '\r\n'), crlf: true },
      { name: 'bare.md', head: '', body: lines(3000, '\n').replace(/\r/g, ''), crlf: false },
      { name: 'renamed.md', head: FRONT.replace(/\n/g, '\r\n'), body: lines(3000, '\r\n'), crlf: true, rename: 'other-name' },
    ];
    const length = await page.evaluate(() => penwick.sourceEditorLength);
    await page.evaluate(() => { penwick.sourceEditorLength = 1000; });
    try {
      for (const doc of cases) {
        fs.writeFileSync(file(doc.name), doc.head + doc.body);
        assert.equal(await openFile(page, file(doc.name)), true);
        assert.equal((await shown(page)).source, true, doc.name);
        // The text as the editor holds it: CR LF read as a line feed; the head is the rest.
        let body = await page.evaluate(() => penwick.modules.sourceEditor.sourceText());
        const inFile = (text) => (doc.crlf ? text.replace(/\n/g, '\r\n') : text);
        const opened = doc.head + doc.body;
        assert.ok(opened.endsWith(inFile(body)), doc.name);
        const fileHead = opened.slice(0, opened.length - inFile(body).length);
        const edit = async (from, to, insert) => {
          body = body.slice(0, from) + insert + body.slice(to);
          await page.evaluate((change) => penwick.modules.sourceEditor.sourceView.dispatch({ changes: change }), { from, to, insert });
        };
        const expected = (head) => head + inFile(body);
        await edit(body.indexOf('Zeile 1500 '), body.indexOf('Zeile 1500 '), 'EDITED ');
        await save(page);
        assert.equal(onDisk(doc.name), expected(fileHead), `${doc.name}: one edit in the middle`);

        await edit(0, 0, 'Start\nof it ');
        await edit(body.indexOf('Zeile 2000 '), body.indexOf('Zeile 2400 '), 'Joined ');
        await edit(body.length, body.length, 'the end\n\nand a line');
        await edit(body.indexOf('Zeile 33 '), body.indexOf('Zeile 33 ') + 1, '\n');
        let head = fileHead;
        if (doc.rename) {
          await page.$eval('#fm-name', (el, name) => {
            el.value = name;
            el.dispatchEvent(new Event('input', { bubbles: true }));
          }, doc.rename);
          head = head.replace('name: big-skill', `name: ${doc.rename}`);
        }
        await save(page);
        assert.equal(onDisk(doc.name), expected(head), `${doc.name}: edits everywhere`);
        assert.equal((await pageState(page)).dirty, false);
      }
    } finally {
      await page.evaluate((length) => { penwick.sourceEditorLength = length; }, length);
    }
  });

  it('finds and replaces in the source text, marking the document changed', async () => {
    await openFile(page, file('find.md'));
    await page.evaluate(() => penwick.onMenu({ payload: 'replace' }));
    await page.type('#fr-find', 'line 4999 HAS');
    await page.click('#fr-next');
    await sleep(100);
    const selected = await page.evaluate(() => {
      const { from, to } = penwick.modules.sourceEditor.sourceView.state.selection.main;
      return penwick.modules.sourceEditor.sourceView.state.sliceDoc(from, to);
    });
    assert.equal(selected, 'Line 4999 has');
    assert.equal((await pageState(page)).dirty, false);

    await page.type('#fr-replace', 'Row 4999 keeps');
    await page.click('#fr-replace-one');
    await sleep(100);
    assert.match(await page.evaluate(() => penwick.modules.sourceEditor.sourceText()), /Row 4999 keeps some/);
    assert.equal((await pageState(page)).dirty, true);

    await page.$eval('#fr-find', (el) => { el.value = 'MARKER'; });
    await page.$eval('#fr-replace', (el) => { el.value = 'sign'; });
    await page.click('#fr-replace-all');
    await page.waitForFunction(() => document.getElementById('fr-status').textContent === 'Replaced 5000 matches');
    await page.click('#fr-find');
    await page.keyboard.press('Escape');
    await save(page);
    const written = onDisk('find.md');
    assert.equal(written, BIG.replace('Line 4999 has', 'Row 4999 keeps').replace(/marker/g, 'sign'));
  });

  it('moves the document into the rich editor on request, which saves it unchanged', async () => {
    await openFile(page, file('rich.md'));
    await typeInSource(page, 'Line 1 has', ' more');
    await page.click('#source-to-rich');
    await page.waitForFunction(() => penwick.editor.isWysiwygMode() && !document.getElementById('editor').hidden);
    const state = await shown(page);
    assert.equal(state.rich, true);
    assert.equal(await page.evaluate(() => penwick.modules.state.sourceShown), false);
    assert.equal((await pageState(page)).dirty, true, 'the edit made in the source editor still counts');
    assert.match(await page.evaluate(() => document.querySelector('.toastui-editor-ww-container .ProseMirror').textContent), /Line 1 has more/);
    await save(page);
    assert.equal(onDisk('rich.md'), BIG.replace('Line 1 has', 'Line 1 has more'));
  });

  it('a small file opens in the rich editor again; a 10 MiB file opens in the source editor', async () => {
    await openFile(page, file('big.md'));
    await openFile(page, file('small.md'));
    assert.equal((await shown(page)).rich, true);
    assert.equal(await page.evaluate(() => penwick.editor.getMarkdown()), SMALL.trimEnd());

    const huge = FRONT + body(110000);
    assert.ok(huge.length > 10 * 1024 * 1024 / 2);
    const tenMiB = huge + huge.slice(FRONT.length);
    fs.writeFileSync(file('huge.md'), tenMiB);
    assert.equal(await openFile(page, file('huge.md')), true);
    assert.equal((await shown(page)).source, true);
    // The body starts with the empty line after the frontmatter block.
    assert.equal(await page.evaluate(() => penwick.modules.sourceEditor.sourceText()), tenMiB.slice(FRONT.length - 1));
    // The rich editor would take minutes over it, if it did not run out of memory: refused, said.
    await clickUntil(page, '#source-to-rich', () => /too large for the rich editor \(\d+\.\d million characters/
      .test(document.getElementById('notices').textContent));
    await sleep(300);
    assert.equal((await shown(page)).source, true);
    await page.evaluate(() => penwick.onMenu({ payload: 'save' }));
    await page.waitForFunction(() => !penwick.dirty);
    await sleep(500);
    assert.equal(fs.statSync(file('huge.md')).size, Buffer.byteLength(tenMiB));
  });

  it('counts the words of a long text once it is open, with the words typed meanwhile', async () => {
    const text = fs.readFileSync(file('huge.md'), 'utf8');
    const words = (text.slice(FRONT.length - 1).match(/\S+/g) ?? []).length;
    await page.evaluate(async (p) => {
      await penwick.openPath(p);
      // Typed before the page was idle once: the count of the text as opened is still to come.
      penwick.modules.sourceEditor.sourceView.dispatch({ changes: { from: 0, insert: 'three more words\n' } });
    }, file('huge.md'));
    await page.waitForFunction((label) => document.querySelector('#source-bar .wordcount-toolbar-item').textContent === label,
      { timeout: 20000 }, `${words + 3} words`);
  });
});
