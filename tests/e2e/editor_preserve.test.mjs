// Untouched text stays as it was. Every corpus file, opened, scrolled, read in Markdown mode and
// back and saved without an edit, is written back byte for byte and stays clean; a one-word edit
// changes that paragraph and nothing else; and an edit inside or next to any construct that the
// editor cannot spell itself (reference links, hard breaks, HTML blocks and comments, details,
// raw HTML, ordered lists starting elsewhere) loses nothing that a CommonMark reader sees.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, corpusDir, corpusFiles, repoRoot } from './harness.mjs';
import { openFile, save, pageState, switchMode, typeInWysiwyg, commonmarkHtml, changedLines } from './editing.mjs';

const CONSTRUCTS = fs.readFileSync(path.join(repoRoot, 'tests/fixtures/preserve/constructs.md'), 'utf8');

// The body as the editor holds it: after the frontmatter block, with LF line breaks.
const bodyOf = (page) => page.evaluate(() => penwick.modules.state.bodyKeeper.source);

// A line of plain prose in the middle of the file: outside code, with no markup to respell.
function plainLine(text) {
  let fenced = false;
  const lines = text.split('\n').filter((line, index) => {
    if (/^\s*(```|~~~)/.test(line)) fenced = !fenced;
    return !fenced && index > 4 && /^[A-Za-z][^`*_[\]<>\\|#]{30,}$/.test(line) && !/^\S+:/.test(line);
  });
  return lines[Math.floor(lines.length / 2)];
}

// The lines around `line` up to the nearest blank lines: its paragraph.
function paragraphOf(text, line) {
  const lines = text.split('\n');
  const at = lines.indexOf(line);
  let start = at;
  while (start > 0 && lines[start - 1].trim() !== '') start--;
  let end = at;
  while (end + 1 < lines.length && lines[end + 1].trim() !== '') end++;
  return lines.slice(start, end + 1);
}

describe('untouched text stays as it was', () => {
  let app;
  let page;
  const home = (rel) => path.join(app.home, 'docs', rel);
  const read = (rel) => fs.readFileSync(home(rel), 'utf8');
  const restore = (rel, text) => fs.writeFileSync(home(rel), text);

  before(async () => {
    const files = { 'docs/constructs.md': CONSTRUCTS };
    for (const rel of corpusFiles) files[`docs/${rel}`] = fs.readFileSync(path.join(corpusDir, rel));
    app = await launchPenwick({ files });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  for (const rel of corpusFiles) {
    it(`${rel}: read in both modes and saved unedited, it is written back byte for byte`, async () => {
      const original = fs.readFileSync(path.join(corpusDir, rel), 'utf8');
      assert.equal(await openFile(page, home(rel)), true);
      const body = await bodyOf(page);
      await page.mouse.move(700, 500);
      await page.mouse.wheel({ deltaY: 3000 });
      await switchMode(page, 'markdown');
      assert.equal(await page.evaluate(() => penwick.editor.getMarkdown()), body, 'Markdown mode shows the file\'s own text');
      assert.equal((await pageState(page)).dirty, false, 'switching modes is no edit');
      await switchMode(page, 'wysiwyg');
      assert.equal((await pageState(page)).dirty, false);
      await save(page);
      assert.equal(read(rel), original);
      const state = await pageState(page);
      assert.equal(state.dirty, false);
      assert.ok(!state.title.startsWith('\u25CF'), state.title);
    });
  }

  it('a one-word edit in one paragraph of each skill changes that paragraph only', async () => {
    for (const rel of corpusFiles.filter((f) => f.startsWith('skills/'))) {
      const original = read(rel);
      const line = plainLine(original);
      assert.ok(line, `${rel} has a line of plain prose`);
      await openFile(page, home(rel));
      await typeInWysiwyg(page, line, ' Penwick');
      assert.equal((await pageState(page)).dirty, true);
      await save(page);
      const saved = read(rel);
      const { removed, added } = changedLines(original, saved);
      const paragraph = paragraphOf(original, line);
      assert.ok(removed.length > 0 && removed.every((l) => paragraph.includes(l)), `${rel}: ${JSON.stringify(removed)}`);
      assert.ok(added.join('\n').includes(`${line} Penwick`), `${rel}: ${JSON.stringify(added)}`);
      assert.equal(commonmarkHtml(added.join('\n').replace(' Penwick', '')), commonmarkHtml(removed.join('\n')), rel);
      restore(rel, original);
    }
  });

  it('the constructs fixture: nothing runs, and unedited it is written back byte for byte', async () => {
    await openFile(page, home('constructs.md'));
    for (const mode of ['wysiwyg', 'markdown']) {
      if (mode === 'markdown') {
        await switchMode(page, 'markdown');
        await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
        await page.waitForSelector('.toastui-editor-md-preview p');
      }
      const live = await page.evaluate(() => {
        const root = document.getElementById('editor');
        return {
          ran: window.__ran ?? null,
          scripts: root.querySelectorAll('script, iframe, style, object, embed').length,
          handlers: [...root.querySelectorAll('*')].filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).length,
          jsLinks: [...root.querySelectorAll('a[href]')].filter((a) => /^\s*javascript:/i.test(a.getAttribute('href'))).length,
        };
      });
      assert.deepEqual(live, { ran: null, scripts: 0, handlers: 0, jsLinks: 0 }, mode);
    }
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(1)');
    await switchMode(page, 'wysiwyg');
    // What the page does not run is still shown as text where the person can see and edit it.
    const shown = await page.$eval('.toastui-editor-ww-container', (el) => el.textContent);
    for (const text of ['<script>', '<iframe', '<!-- A comment', '<details>', '<kbd>']) assert.ok(shown.includes(text), text);
    await save(page);
    assert.equal(read('constructs.md'), CONSTRUCTS);
    assert.equal((await pageState(page)).dirty, false);
  });

  it('an edit inside or next to every construct loses nothing', async () => {
    await openFile(page, home('constructs.md'));
    const blocks = await page.evaluate(() => penwick.editor.wwEditor.getModel().childCount);
    let edited = 0;
    for (let index = 0; index < blocks; index++) {
      restore('constructs.md', CONSTRUCTS);
      await openFile(page, home('constructs.md'));
      try {
        await typeInWysiwyg(page, index, 'XYZ ');
      } catch {
        continue; // a block without text (a rule) takes no typing
      }
      await save(page);
      const saved = read('constructs.md');
      assert.ok(saved.includes('XYZ'), `block ${index} was edited`);
      assert.equal(commonmarkHtml(saved.replace(/XYZ ?/, '')), commonmarkHtml(CONSTRUCTS), `block ${index}:\n${saved}`);
      edited++;
    }
    assert.ok(edited >= 15, `edited ${edited} of ${blocks} blocks`);
  });
});

// Real READMEs once stopped the rich editor: a table cell that starts with an image tag failed the
// whole open, reference links defined further down lost their definitions after another link's
// block was read again, a line break tag inside a line split its paragraph on the next edit, and a
// table of links defined below it hung the page. Each opens, shows its links as links, and a
// one-word edit changes its own line only.
describe('documents the editor\'s reader once stumbled on', () => {
  const row = (i) => `|[sample-${i}.md]${' '.repeat(4)}|${i}|`;
  const CASES = [
    {
      name: 'a table cell that starts with an image tag and ends with text',
      text: '# Browsers\n\nWhich browsers it runs in, as the table shows.\n\n' +
        '| <img src="chrome.png" alt="Chrome" width="16px" /> Chrome | <img src="ie.png" alt="IE" /> IE |\n' +
        '| :---: | :---: |\n| Yes | 8+ |\n',
      edit: 'Which browsers it runs in', links: 0,
    },
    {
      name: 'reference links before and after their definitions, one definition used twice',
      text: 'Markdown is a plain text format for writing,\nwith a [guide][the guide] and a reference.\n\n' +
        '[the guide]:  https://guide.example.org/\n\n' +
        'Developers may find it convenient to use the\n[`example-guide` npm package], which is published from this\n' +
        'repository.  It exports an array of tests.\n\n```json\n{ "number": 65 }\n```\n\n' +
        '[`example-guide` npm package]: https://www.npmjs.com/package/example-guide\n\n' +
        'The guide\n---------\n\nThe source of [the guide] is `guide.txt`.  This is basically Markdown.\n',
      edit: 'Markdown is a plain text', links: 3,
    },
    {
      name: 'a line break tag beside text on its line, in a quote and at a line\'s end',
      text: '> A library that helps you read text.<br /> Motivated by `chardet`,\n> I am trying a new approach.\n\n' +
        'Line one ends here<br>\nLine two follows it.\n\nAlone above\n<br>\nand below it.\n',
      edit: 'A library that helps', links: 0,
    },
    {
      name: 'a table of 26 reference links defined below it',
      text: 'Results of the benchmark samples, each a link to its file.\n\n| Sample | ratio |\n|---|---:|\n' +
        Array.from({ length: 26 }, (_, i) => row(i)).join('\n') + '\n\n' +
        Array.from({ length: 26 }, (_, i) => `[sample-${25 - i}.md]: bench/samples/sample-${25 - i}.md`).join('\n') + '\n',
      edit: 'Results of the benchmark', links: 26,
    },
  ];
  let app;
  let page;

  before(async () => {
    app = await launchPenwick({ files: Object.fromEntries(CASES.map((c, i) => [`docs/case-${i}.md`, c.text])) });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  for (const [i, c] of CASES.entries()) {
    it(c.name, async () => {
      const file = path.join(app.home, `docs/case-${i}.md`);
      assert.equal(await openFile(page, file), true);
      assert.equal((await pageState(page)).wysiwyg, true);
      // Links, a run of text under one link mark counted once (a code span splits the run).
      const links = await page.evaluate(() => {
        let count = 0;
        penwick.editor.wwEditor.view.state.doc.descendants((node) => {
          if (!node.isTextblock) return true;
          let previous = null;
          node.forEach((child) => {
            const link = child.marks.find((mark) => mark.type.name === 'link') ?? null;
            if (link && !(previous && link.eq(previous))) count++;
            previous = link;
          });
          return false;
        });
        return count;
      });
      assert.equal(links, c.links, 'every reference link reads as a link');
      await typeInWysiwyg(page, c.edit, ' Penwick');
      await save(page);
      const { removed, added } = changedLines(c.text, fs.readFileSync(file, 'utf8'));
      assert.equal(removed.length, 1, JSON.stringify(removed));
      assert.deepEqual(added, [removed[0].replace(c.edit, `${c.edit} Penwick`)]);
    });
  }
});
