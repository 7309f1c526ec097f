// What the rich editor writes reads the same everywhere: a document shows and saves only its own
// text whatever was opened before it; code fences and info strings, reference links and their
// definitions come through edits; a paragraph made with Enter is a paragraph to every CommonMark
// reader; and an edit changes only the lines it touched. All in one run of the real program.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage } from './harness.mjs';
import { openFile, save, pageState, switchMode, typeInWysiwyg, commonmarkHtml, changedLines } from './editing.mjs';

// Documents for the switch sequences: each with a word of its own, longer and shorter ones, with
// and without reference definitions and frontmatter.
const DOCUMENTS = {
  'refs-long.md': 'Use [the docs][d] first.\n\n[d]: https://example.com\n\n## Tail\n\nOld tail text alpha.\n\n- one\n- two\n',
  'short.md': 'Short bravo.\n',
  'front.md': '---\nname: charlie\ndescription: A skill.\n---\n\n# Charlie\n\nBody charlie [link][x].\n\n[x]: /x\n',
  'defs-first.md': '[a]: /a\n[b]: /b\n\nDelta [a] and [b][].\n',
  'long.md': Array.from({ length: 60 }, (_, i) => `Paragraph ${i} echo.`).join('\n\n') + '\n',
  'tiny.md': 'Foxtrot\n',
};
const OWN_WORD = { 'refs-long.md': 'alpha', 'short.md': 'bravo', 'front.md': 'charlie', 'defs-first.md': 'Delta', 'long.md': 'echo', 'tiny.md': 'Foxtrot' };
const bodyOf = (text) => text.replace(/^---\n[\s\S]*?\n---\n/, '');

// A fixed pseudo-random order, so that a failure can be run again as it was.
function sequence(length, seed) {
  const names = Object.keys(DOCUMENTS);
  let state = seed;
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  return Array.from({ length }, () => ({ name: names[next(names.length)], action: ['switch', 'undo', 'edit', 'none'][next(4)] }));
}

// The rich editor's text as a person reads it, and its paragraphs as HTML: the lines of a
// paragraph that the file broke softly are one paragraph, as they are on the page.
const shownText = (page) => page.evaluate(() => penwick.editor.wwEditor.view.dom.innerText);
const shownHtml = (page) => page.evaluate(() => {
  const blocks = [];
  for (const el of penwick.editor.wwEditor.view.dom.children) {
    const text = el.textContent;
    if (el.tagName === 'P' && text === '') continue;
    if (el.tagName === 'P' && el.hasAttribute('data-soft-break') && blocks.length) blocks[blocks.length - 1].text += '\n' + text;
    else blocks.push({ tag: el.tagName.toLowerCase(), text });
  }
  return blocks.map(({ tag, text }) => `<${tag}>${text}</${tag}>`).join('');
});
const plainHtml = (markdown) => commonmarkHtml(markdown).replace(/>\n</g, '><').trim();

describe('what the rich editor writes reads the same everywhere', () => {
  let app;
  let page;
  const errors = [];
  const file = (name) => path.join(app.home, 'docs', name);
  const read = (name) => fs.readFileSync(file(name), 'utf8');
  const write = (name, text) => fs.writeFileSync(file(name), text);
  // Opens a new file with the given text and answers its path.
  let made = 0;
  const openText = async (text) => {
    const name = `made-${made++}.md`;
    write(name, text);
    assert.equal(await openFile(page, file(name)), true, 'the file opens');
    assert.equal(await page.$$eval('#notices .notice.err', (notes) => notes.length), 0, 'no failure shown');
    return name;
  };

  before(async () => {
    const files = {};
    for (const [name, text] of Object.entries(DOCUMENTS)) files[`docs/${name}`] = text;
    app = await launchPenwick({ files });
    page = await editorPage(app);
    page.on('pageerror', (error) => errors.push(error.stack));
  });
  after(async () => app && app.close());

  it('a long sequence of opens, mode switches, undos and edits: each document shows and saves only its own text', async () => {
    const steps = [
      // The case that lost a body: a shorter file after one with a definition followed by more blocks.
      { name: 'refs-long.md', action: 'none' }, { name: 'short.md', action: 'edit' },
      { name: 'long.md', action: 'none' }, { name: 'tiny.md', action: 'switch' },
      ...sequence(40, 20),
    ];
    for (const [index, { name, action }] of steps.entries()) {
      const where = `step ${index}: ${name}, ${action}`;
      const original = DOCUMENTS[name];
      assert.equal(await openFile(page, file(name)), true, where);
      const shown = await shownText(page);
      for (const [other, word] of Object.entries(OWN_WORD)) {
        assert.equal(shown.includes(word), other === name, `${where}: ${word} shown`);
      }
      if (action === 'switch') {
        await switchMode(page, 'markdown');
        assert.equal(await page.evaluate(() => penwick.editor.getMarkdown()), bodyOf(original), where);
        await switchMode(page, 'wysiwyg');
        assert.equal(await shownText(page), shown, where);
      } else if (action === 'undo') {
        await page.click('.toastui-editor-ww-container .ProseMirror');
        await page.keyboard.down('Control');
        await page.keyboard.press('z');
        await page.keyboard.up('Control');
        assert.equal(await shownText(page), shown, `${where}: undo reaches no earlier document`);
      } else if (action === 'edit') {
        const word = OWN_WORD[name];
        await typeInWysiwyg(page, word, ' kilo');
        await save(page);
        const { removed, added } = changedLines(original, read(name));
        assert.equal(removed.length, 1, `${where}: ${JSON.stringify({ removed, added })}`);
        assert.deepEqual(added, [removed[0].replace(word, `${word} kilo`)], where);
        write(name, original);
      }
      assert.equal((await pageState(page)).dirty, action === 'edit' ? false : false, where);
    }
    assert.deepEqual(errors, []);
  });

  // [what, file, text typed after, what it is typed after, the saved file]
  const FENCES = [
    ['an info string of more than one word', '```python title="app.py"\nprint(1)\n```\n', 'print(1)', ' # one',
      '```python title="app.py"\nprint(1) # one\n```\n'],
    ['an info string with braces', '```js {1,3}\nlet a;\n```\n', 'let a', ' = 1', '```js {1,3}\nlet a = 1;\n```\n'],
    ['an info string that names a function of the highlighter', '```constructor\nx\n```\n', 'x', 'y', '```constructor\nxy\n```\n'],
    ['four backticks around a fence of three', '````markdown\n```js\ncode\n```\n````\n', 'code', ' more',
      '````markdown\n```js\ncode more\n```\n````\n'],
    ['tildes', '~~~\ntilde\n~~~\n', 'tilde', ' more', '~~~\ntilde more\n~~~\n'],
    ['tildes around backticks', '~~~~ text\n```\n~~~\n~~~~\n', '```', ' x', '~~~~ text\n``` x\n~~~\n~~~~\n'],
  ];
  for (const [what, text, after, typed, expected] of FENCES) {
    it(`a code block with ${what} opens and keeps its fence through an edit inside it`, async () => {
      const name = await openText(`Intro.\n\n${text}`);
      await typeInWysiwyg(page, after, typed);
      await save(page);
      assert.equal(read(name), `Intro.\n\n${expected}`);
      assert.deepEqual(errors, []);
    });
  }

  it('a fence typed inside a code block makes its fence longer', async () => {
    const name = await openText('Intro.\n\n```\ncode\n```\n');
    await typeInWysiwyg(page, 'code', '\n````');
    await save(page);
    const saved = read(name);
    assert.equal(saved, 'Intro.\n\n`````\ncode\n````\n`````\n');
    assert.equal(plainHtml(saved), '<p>Intro.</p><pre><code>code\n````\n</code></pre>');
  });

  // Reference links in every form, with the edit elsewhere, next to them and inside them.
  const REFERENCES = 'Full [foo][bar], collapsed [baz][], shortcut [qux] and image ![logo][img].\n' +
    'Stacked [one][bar][baz] and [Case][BAR].\n\nOther paragraph.\n\nJust before the definitions.\n\n' +
    '[bar]: /url1\n[baz]: /url2 "Title"\n[qux]: <url 3>\n[img]: /logo.png\n';
  // [where, text typed after, what is typed, the line as it is then written]
  const REFERENCE_EDITS = [
    ['in another paragraph', 'Other', ' edited', 'Other edited paragraph.'],
    ['in the paragraph right before the definitions', 'definitions', ' now', 'Just before the definitions now.'],
    ['next to the links', 'Full ', 'very ', 'Full very [foo][bar], collapsed [baz][], shortcut [qux] and image ![logo][img].'],
    ['inside a full reference\'s text', 'fo', 'X', 'Full [foXo][bar], collapsed [baz][], shortcut [qux] and image ![logo][img].'],
    ['inside a collapsed reference\'s text', 'ba', 'Y', 'Full [foo][bar], collapsed [baYz][baz], shortcut [qux] and image ![logo][img].'],
    ['inside a shortcut reference\'s text', 'qu', 'Z', 'Full [foo][bar], collapsed [baz][], shortcut [quZx][qux] and image ![logo][img].'],
    ['after stacked references', 'Stacked ', 'more ', 'Stacked more [one][bar][baz] and [Case][BAR].'],
  ];
  for (const [where, after, typed, line] of REFERENCE_EDITS) {
    it(`reference links and definitions keep their form and place with an edit ${where}`, async () => {
      const name = await openText(REFERENCES);
      await typeInWysiwyg(page, after, typed);
      await save(page);
      const saved = read(name);
      const { removed, added } = changedLines(REFERENCES, saved);
      assert.equal(removed.length, 1, JSON.stringify({ removed, added }));
      assert.equal(added.length, 1, JSON.stringify({ removed, added }));
      assert.equal(added[0], line);
      assert.equal(plainHtml(saved).replace(typed, ''), plainHtml(REFERENCES));
    });
  }

  it('Enter at the end of a paragraph makes a paragraph that every reader sees; a soft line break stays one', async () => {
    const name = await openText('# Title\n\nFirst.\n\nline one\nline two\n');
    await typeInWysiwyg(page, 'First.', '');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Second.');
    await typeInWysiwyg(page, 'line two', ' and more');
    await save(page);
    const saved = read(name);
    assert.equal(saved, '# Title\n\nFirst.\n\nSecond.\n\nline one\nline two and more\n');
    assert.equal(plainHtml(saved), await shownHtml(page));
    assert.equal(plainHtml(saved), '<h1>Title</h1><p>First.</p><p>Second.</p><p>line one\nline two and more</p>');
  });

  it('paragraphs made with Enter in a new document, and inside a softly broken one, are paragraphs to every reader', async () => {
    await page.evaluate(() => penwick.doNew());
    await page.click('.toastui-editor-ww-container .ProseMirror');
    await page.keyboard.type('First.');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Second.');
    const typed = await page.evaluate(() => penwick.modules.documentText.bodyToSave());
    assert.equal(typed, 'First.\n\nSecond.');
    assert.equal(plainHtml(typed), await shownHtml(page));

    const name = await openText('line one\nline two\n');
    await typeInWysiwyg(page, 'line one', '');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Inserted.');
    await save(page);
    const saved = read(name);
    assert.equal(saved, 'line one\n\nInserted.\nline two\n');
    assert.equal(plainHtml(saved), await shownHtml(page));
  });

  // [what, the file, text typed after, what is typed]: each edit changes exactly one line.
  const LIST = '# List\n\n' + Array.from({ length: 35 }, (_, i) => `- item ${i}\n  - detail ${i}`).join('\n') + '\n\nAfter.\n';
  const TABLE = 'Intro.\n\n|Name|Value|\n|---|:---:|\n|alpha|1|\n|beta|2|\n|gamma|3|\n\nAfter.\n';
  const WRAPPED = 'Intro.\n\nThis paragraph is wrapped\nby hand at about *thirty*\ncolumns, and each line\nstays __as it is__.\n';
  const ORDERED = 'Steps:\n\n1) first\n2) second\n   still second\n3) third\n';
  const QUOTE = '> quoted line one\nlazy line two\n> line three\n';
  const DIFFS = [
    ['one list item of 35', LIST, 'item 17', ' edited'],
    ['one nested list item', LIST, 'detail 30', ' edited'],
    ['one table cell', TABLE, 'beta', ' edited'],
    ['one word in a hand-wrapped paragraph', WRAPPED, 'each', ' single'],
    ['one ordered item with its own delimiter', ORDERED, 'third', ' edited'],
    ['one line of a block quote with a lazy line', QUOTE, 'line three', ' edited'],
  ];
  for (const [what, text, after, typed] of DIFFS) {
    it(`an edit of ${what} changes that line only`, async () => {
      const name = await openText(text);
      await typeInWysiwyg(page, after, typed);
      await save(page);
      const { removed, added } = changedLines(text, read(name));
      assert.equal(removed.length, 1, JSON.stringify({ removed, added }));
      assert.deepEqual(added, [removed[0].replace(after, after + typed)]);
    });
  }
});
