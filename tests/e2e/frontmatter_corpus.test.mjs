// Every corpus file goes through the real editor page: opened with read_file, saved with write_file,
// unchanged, with a new name and with a new description; a YAML loader then reads what was written.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import YAML from 'yaml';
import { launchPenwick, editorPage, corpusDir, corpusFiles } from './harness.mjs';

const expectedTricky = JSON.parse(fs.readFileSync(path.join(corpusDir, 'tricky/EXPECTED.json'), 'utf8'));

// The frontmatter as a YAML loader reads it, found independently of the page: null without a block.
function loadFrontmatter(text) {
  const match = /^\uFEFF?---\r?\n((?:.*\r?\n)*?)---/.exec(text);
  if (!match) return null;
  return YAML.parse(match[1], { uniqueKeys: false }) ?? {};
}

// How the title names a file: a skill's file together with its folder's name.
const titleLabel = (rel) =>
  path.basename(rel) === 'SKILL.md' ? `${path.basename(path.dirname(rel))}/SKILL.md` : path.basename(rel);

// What a field shows for a value: a block value without the one line break it ends with, and in
// the one-line name field without line breaks at all.
const shown = (value) => (value == null ? '' : String(value).replace(/\n$/, ''));
const shownInLine = (value) => shown(value).replace(/[\r\n]/g, '');
// A description written as a block that keeps its closing line break stays such a block.
const endsWithBreak = (text) => /^description:[ \t]*[|>](?![^\s]*-)/m.test(text);

const NEW_NAME = 'renamed: skill #2';
const NEW_DESCRIPTION = '"Quoted" start, then: a colon #and-hash - yes';

describe('frontmatter of every corpus file survives the editor', () => {
  let app;
  let page;
  const home = (rel) => path.join(app.home, 'corpus', rel);

  before(async () => {
    const files = {};
    for (const rel of corpusFiles) files[`corpus/${rel}`] = fs.readFileSync(path.join(corpusDir, rel));
    app = await launchPenwick({ files });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  const open = (file) => page.evaluate((p) => penwick.openPath(p), file);
  const save = () => page.evaluate(() => penwick.doSave());
  const typeInto = (id, value) =>
    page.evaluate((id, value) => {
      const field = document.getElementById(id);
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, id, value);

  for (const rel of corpusFiles) {
    it(rel, async () => {
      const original = fs.readFileSync(path.join(corpusDir, rel), 'utf8');
      const before = loadFrontmatter(original);
      const file = home(rel);
      if (rel.startsWith('tricky/')) {
        const expected = expectedTricky[path.basename(rel)];
        assert.deepEqual(before && { name: before.name, description: before.description }, expected,
          'the loader reads the fixture as EXPECTED.json says');
      }

      await open(file);
      const fields = await page.evaluate(() => ({
        name: document.getElementById('fm-name').value,
        description: document.getElementById('fm-desc').value,
        title: document.title,
      }));
      assert.equal(fields.name, shownInLine(before?.name), 'name field shows the value as YAML reads it');
      assert.equal(fields.description, shown(before?.description), 'description field shows the value as YAML reads it');
      assert.equal(fields.title, `${titleLabel(rel)} \u2014 Penwick`);

      await save();
      const unchanged = fs.readFileSync(file, 'utf8');
      assert.equal(unchanged, original, 'an unchanged file is written back byte for byte');

      await typeInto('fm-name', NEW_NAME);
      await save();
      assert.deepEqual(loadFrontmatter(fs.readFileSync(file, 'utf8')), { ...before, name: NEW_NAME });

      await typeInto('fm-desc', `  ${NEW_DESCRIPTION}  `);
      await save();
      assert.deepEqual(loadFrontmatter(fs.readFileSync(file, 'utf8')),
        { ...before, name: NEW_NAME, description: NEW_DESCRIPTION + (endsWithBreak(original) ? '\n' : '') });
      assert.equal(await page.evaluate(() => document.title), `${titleLabel(rel)} \u2014 Penwick`, 'saved means clean');
    });
  }
});
