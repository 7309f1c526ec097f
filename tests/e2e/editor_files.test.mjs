// Opening and saving documents through the host's commands, with files in the temporary home.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor } from './harness.mjs';

const SKILL = [
  '---',
  'name: report-writer',
  'description: "Use this when: a \\"report\\" is asked for."',
  'license: Complete terms in LICENSE.txt',
  'allowed-tools:',
  '  - Read',
  '---',
  '',
  '# Report writer',
  '',
  'Body text.',
  '',
].join('\n');

describe('document files', () => {
  let app;
  let page;
  const file = (rel) => path.join(app.home, rel);
  const state = () =>
    page.evaluate(() => ({
      title: document.title,
      name: document.getElementById('fm-name').value,
      description: document.getElementById('fm-desc').value,
      keys: [...document.querySelectorAll('#fm-keys .fm-key-row')].map((row) => row.dataset.key),
      barHidden: document.getElementById('fm-bar').hidden,
      markdown: penwick.editor.getMarkdown(),
      words: document.querySelector('.wordcount-toolbar-item').textContent,
    }));

  before(async () => {
    app = await launchPenwick({
      settings: { sources: [], recent: [], show_frontmatter: false, catalog: [] },
      files: { 'skills/report/SKILL.md': SKILL, 'notes/todo.txt': 'one two three\n' },
    });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('hides the details bar when the settings say so', async () => {
    await page.waitForFunction(() => document.getElementById('fm-bar').hidden);
  });

  it('opens a file handed over as "open-file", fills the bar and heads the recent list', async () => {
    const skill = file('skills/report/SKILL.md');
    await page.evaluate((p) => HostBridge.core.invoke('open_in_editor', { path: p }), skill);
    await page.waitForFunction(() => document.title === 'report/SKILL.md \u2014 Penwick');
    const opened = await state();
    assert.equal(opened.name, 'report-writer');
    assert.equal(opened.description, 'Use this when: a "report" is asked for.');
    assert.deepEqual(opened.keys, ['license', 'allowed-tools'], 'the other keys have a row each');
    assert.equal(opened.markdown.trim(), '# Report writer\n\nBody text.');
    assert.equal(opened.words, '5 words');
    const settings = await waitFor(async () => {
      const s = await app.readSettings();
      return s.recent[0] === skill && s;
    }, { message: 'add_recent' });
    assert.equal(settings.recent[0], skill);
  });

  it('saves the hidden fields with the block kept, and the title loses its marker', async () => {
    const skill = file('skills/report/SKILL.md');
    await page.evaluate(() => {
      const field = document.getElementById('fm-name');
      field.value = 'report-writer-2';
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await page.title(), '\u25CF report/SKILL.md \u2014 Penwick');
    await page.evaluate(() => penwick.onMenu({ payload: 'save' }));
    await page.waitForFunction(() => document.title === 'report/SKILL.md \u2014 Penwick');
    assert.equal(await fs.readFile(skill, 'utf8'), SKILL.replace('name: report-writer', 'name: report-writer-2'));
  });

  it('leaves everything as it was when a read fails', async () => {
    const before = await state();
    await page.evaluate((p) => penwick.openPath(p), file('skills/missing/SKILL.md'));
    assert.deepEqual(await state(), before);
  });

  it('opens a txt file, and New empties document and bar', async () => {
    await page.evaluate((p) => penwick.openPath(p), file('notes/todo.txt'));
    const txt = await state();
    assert.equal(txt.title, 'todo.txt \u2014 Penwick');
    assert.deepEqual([txt.name, txt.description, txt.keys], ['', '', []]);
    assert.equal(txt.words, '3 words');

    await page.evaluate(() => penwick.onMenu({ payload: 'new' }));
    const fresh = await state();
    assert.deepEqual(fresh, { ...fresh, title: 'Untitled \u2014 Penwick', name: '', description: '', keys: [],
      markdown: '', words: '0 words' });
  });

  it('writes exactly the editor\'s Markdown for a new document with empty fields', async () => {
    const target = file('notes/new.md');
    await page.click('.toastui-editor-ww-container .ProseMirror');
    await page.keyboard.type('Fresh words here');
    assert.equal(await page.title(), '\u25CF Untitled \u2014 Penwick');
    await page.evaluate((p) => penwick.writeTo(p), target);
    assert.equal(await page.title(), 'new.md \u2014 Penwick');
    assert.equal(await fs.readFile(target, 'utf8'), await page.evaluate(() => penwick.editor.getMarkdown()));
    assert.equal((await fs.readFile(target, 'utf8')).trim(), 'Fresh words here');
    assert.ok(!(await app.readSettings()).recent.includes(target), 'saving does not touch the recent list');
  });

  it('keeps the document and its dirty title when a write fails', async () => {
    await page.keyboard.type(' more');
    const before = await state();
    await page.evaluate((p) => penwick.writeTo(p), file('notes'));
    assert.deepEqual(await state(), before);
    assert.ok(before.title.startsWith('\u25CF '));
  });
});
