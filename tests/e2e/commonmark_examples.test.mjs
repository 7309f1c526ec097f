// The CommonMark examples (from the commonmark-spec package) through the real editor, all in one
// run of the program: each example opened and saved unedited is written back byte for byte; read
// in the Markdown editor it shows its own text and stays clean; with a paragraph appended, an edit
// of that paragraph changes that line only; and an edit inside the example, where it has text,
// leaves everything else reading the same to a CommonMark reader. Examples that come out otherwise
// for a known reason have their own rows below, each saying which steps differ and why.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import spec from 'commonmark-spec';
import { Parser, HtmlRenderer } from 'commonmark';
import { launchPenwick, editorPage } from './harness.mjs';

const MARK = 'QZX';
const APPENDED = 'Appended text.';
const EXAMPLES = spec.tests.map((test) => ({ number: test.number, section: test.section, markdown: test.markdown.replace(/→/g, '\t') }));
const withAppended = (markdown) => markdown + (markdown.endsWith('\n') ? '' : '\n') + `\n${APPENDED}\n`;
const html = (markdown) => new HtmlRenderer().render(new Parser().parse(markdown));

// Examples whose edit inside comes out otherwise, by cause; every other step of theirs is checked
// like any other example's.
const KNOWN = [
  ['text typed right before emphasis that begins or ends with punctuation: Markdown has no spelling ' +
    'for that emphasis short of HTML, so its marks read as text', [364, 390, 437, 438, 440, 441, 449, 450, 452, 453]],
  ['a line feed given as a character reference is a line break in the rich editor\'s text, and is ' +
    'written as one when its paragraph changes', [39]],
  ['a link inside a link\'s text: the rich editor holds one link over both', [519]],
  ['text typed right after bracketed text that names a definition ("[foo]" + "QZX") makes it a reference ' +
    'link, as it does for any CommonMark reader', [571]],
  ['text typed right after a literal "<" makes an HTML tag of what follows, as it does for any ' +
    'CommonMark reader', [621]],
];
const knownCause = new Map(KNOWN.flatMap(([reason, numbers]) => numbers.map((number) => [number, reason])));

// Each example's steps, run in the page: what was saved and shown at each.
function runExample(dir, number, mark, appended) {
  const read = (name) => penwick.modules.host.hostInvoke('read_file', { path: dir + name });
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  // The end of the first text a person can type into (before its own line breaks): not kept
  // source (raw HTML and the like).
  const firstText = () => {
    let at = null;
    penwick.editor.wwEditor.view.state.doc.descendants((node, pos) => {
      if (at !== null || node.type.name === 'widget' || node.type.name === 'htmlComment' || node.attrs.htmlBlock) return false;
      if (node.isText && node.text.length > 0) at = pos + node.text.replace(/\n+$/, '').length;
      return true;
    });
    return at;
  };
  const typeAt = async (at, text) => {
    const { view } = penwick.editor.wwEditor;
    view.dispatch(view.state.tr.insertText(text, at));
    await frame();
  };
  return (async () => {
    const out = {};
    out.opened = await penwick.openPath(`${dir}${number}.md`);
    await penwick.doSave();
    out.saved = await read(`${number}.md`);
    out.body = penwick.modules.frontmatter.parseFrontmatter(out.saved).body;
    penwick.editor.changeMode('markdown', true);
    out.markdown = penwick.editor.getMarkdown();
    penwick.editor.changeMode('wysiwyg', true);
    out.dirtyAfterSwitch = penwick.dirty;
    await penwick.openPath(`${dir}${number}-appended.md`);
    let at = null;
    penwick.editor.wwEditor.view.state.doc.descendants((node, pos) => {
      if (node.isText && node.text.includes(appended)) at = pos + node.text.indexOf(appended) + appended.length;
    });
    if (at !== null) {
      await typeAt(at, ' edited');
      await penwick.doSave();
      out.appended = await read(`${number}-appended.md`);
    }
    await penwick.openPath(`${dir}${number}-edited.md`);
    at = firstText();
    if (at !== null) {
      await typeAt(at, mark);
      await penwick.doSave();
      out.edited = await read(`${number}-edited.md`);
    }
    return out;
  })();
}

// What differs for one example: the names of the steps that did not come out as they should.
function differences(example, out) {
  const found = [];
  if (out.opened !== true || out.saved !== example.markdown) found.push('save');
  if (out.markdown !== out.body || out.dirtyAfterSwitch) found.push('switch');
  const appended = withAppended(example.markdown);
  if (out.appended !== appended.replace(APPENDED, `${APPENDED} edited`)) found.push('appended');
  if (out.edited !== undefined && html(out.edited).replaceAll(MARK, '') !== html(example.markdown)) found.push('edit');
  return found;
}

describe('the CommonMark examples', () => {
  let app;
  let page;
  const errors = [];
  const results = new Map();
  const run = async (examples) => {
    for (const example of examples) {
      const out = await page.evaluate(`(${runExample})(${JSON.stringify(path.join(app.home, 'cm') + '/')}, ${example.number}, ${JSON.stringify(MARK)}, ${JSON.stringify(APPENDED)})`);
      results.set(example.number, out);
    }
  };

  before(async () => {
    const files = {};
    for (const { number, markdown } of EXAMPLES) {
      files[`cm/${number}.md`] = markdown;
      files[`cm/${number}-appended.md`] = withAppended(markdown);
      files[`cm/${number}-edited.md`] = markdown;
    }
    app = await launchPenwick({ files });
    page = await editorPage(app);
    page.on('pageerror', (error) => errors.push(error.message));
  });
  after(async () => app && app.close());

  const BATCH = 50;
  for (let start = 0; start < EXAMPLES.length; start += BATCH) {
    const batch = EXAMPLES.slice(start, start + BATCH);
    it(`examples ${batch[0].number} to ${batch[batch.length - 1].number}: saved, switched, appended to and edited inside`, async () => {
      await run(batch);
      const failed = [];
      for (const example of batch) {
        const found = differences(example, results.get(example.number));
        const known = knownCause.has(example.number) ? ['edit'] : [];
        if (found.join() !== known.join()) failed.push(`${example.number} (${example.section}): ${found.join(', ') || 'nothing'} differs`);
      }
      assert.deepEqual(failed, []);
      assert.deepEqual(errors, []);
    });
  }

  for (const [reason, numbers] of KNOWN) {
    it(`examples ${numbers.join(', ')} edited inside: ${reason}`, () => {
      for (const number of numbers) {
        const out = results.get(number);
        assert.ok(out, `example ${number} ran`);
        assert.deepEqual(differences(EXAMPLES[number - 1], out), ['edit'], `${number}: ${JSON.stringify(out.edited)}`);
      }
    });
  }
});
