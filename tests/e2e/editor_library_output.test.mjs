// The editor library's output, checked against what the unchanged library produced for the same
// documents (recorded in tests/fixtures/editor-output/expected.json): the Markdown written from the
// rich editor, the Markdown editor's highlighted lines after loading, after an edit and after its
// undo, and the preview. Every corpus document and a few generated ones. Where a fix of the page's
// own changes what the rich editor writes (a soft line break inside a heading, such as a
// frontmatter block read as Markdown, was dropped and the words glued; a table cell that starts
// with an HTML tag and ends with text lost the rows of its table and of the next), the figure is
// the fixed library's.
//
// To record afresh with a build whose library is not patched:
//   RECORD_EXPECTED=1 PENWICK_BIN=<that build>/penwick node --test tests/e2e/editor_library_output.test.mjs
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, corpusDir, repoRoot } from './harness.mjs';

const expectedFile = path.join(repoRoot, 'tests/fixtures/editor-output/expected.json');
const recording = process.env.RECORD_EXPECTED === '1';
const recorded = () => (fs.existsSync(expectedFile) ? JSON.parse(fs.readFileSync(expectedFile, 'utf8')) : {});

// Documents with every kind of block and mark, made from a fixed seed so that they never change.
function generated(seed, blocks) {
  let state = seed;
  const next = (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state % n;
  };
  const words = ['alpha', 'beta', 'gamma', 'delta', 'under_score', 'star*', 'back\\slash', 'pipe|', '<b>', '`tick`', '#hash'];
  const phrase = (n) => Array.from({ length: n }, () => {
    const word = words[next(words.length)];
    return ['', '**', '*', '~~', '`'][next(8) < 5 ? next(5) : 0].replace(/.+/, (m) => `${m}${word}${m}`) || word;
  }).join(' ');
  const makers = [
    () => `${'#'.repeat(1 + next(6))} ${phrase(3)}`,
    () => phrase(12 + next(20)),
    () => `${phrase(5)}  \n${phrase(4)}\\\n${phrase(3)}`,
    () => Array.from({ length: 2 + next(4) }, (_, i) => `${'  '.repeat(i % 2)}- ${phrase(4)}`).join('\n'),
    () => Array.from({ length: 2 + next(4) }, (_, i) => `${i + 1}. ${phrase(4)}`).join('\n'),
    () => `- [${next(2) ? 'x' : ' '}] ${phrase(3)}\n- [ ] ${phrase(2)}`,
    () => `\`\`\`js\nconst a = ${next(100)};\n\n// ${phrase(3)}\n\`\`\``,
    () => `| a | b |\n| --- | :-: |\n| ${phrase(2)} | ${phrase(1)} |\n| ${phrase(1)} | |`,
    () => `> ${phrase(6)}\n> ${phrase(3)}`,
    () => `[${phrase(2)}](https://example.com/${next(50)}) and ![img](pic${next(9)}.png)`,
    () => `<details>\n<summary>${phrase(2)}</summary>\n\n${phrase(5)}\n</details>`,
    () => `***\n\n${phrase(4)} <!-- ${phrase(2)} -->`,
    // Reference links are left out: the unchanged library's preview repeats their paragraphs at its
    // top after every change, so it is no reference for them.
    () => `Text[^${next(5)}] with \\[bracket] and https://example.org/${next(9)}`,
  ];
  return Array.from({ length: blocks }, () => makers[next(makers.length)]()).join('\n\n') + '\n';
}

function corpusDocuments() {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.name.endsWith('.md')) found.push([path.relative(corpusDir, file), fs.readFileSync(file, 'utf8')]);
    }
  };
  walk(corpusDir);
  return found;
}

const documents = [
  ...corpusDocuments(),
  ['generated-small', generated(7, 60)],
  ['generated-medium', generated(11, 120)],
  ['generated-large', generated(13, 200)],
];

const digest = (value) => crypto.createHash('sha256').update(JSON.stringify(value)).digest('hex').slice(0, 16);

// Everything the library produces for one document, taken in the page.
function outputsInPage(text) {
  const frame = () => new Promise((done) => setTimeout(done, 0));
  const mdDoc = () => JSON.stringify(penwick.editor.mdEditor.view.state.doc.toJSON());
  // Node numbers count every parse the page ever made, the mark on the caret's block follows the
  // caret, and the library leaves the line breaks between replaced blocks behind: none is output.
  // A picture's address is the page's own (the document's pictures are served beside it), and so
  // are the marks of a missing one: the library's output is the picture as written.
  const preview = () => penwick.editor.preview.previewContent.innerHTML.replace(/ data-nodeid="\d+"/g, '')
    .replace(/src="penwick:\/\/app\/own\/[^"?]*\?link=([^"]*)"/g, (_, link) => `src="${decodeURIComponent(link)}"`)
    .replace(/ data-own-title="[^"]*"| class="image-missing"| title="Missing picture: [^"]*"/g, '')
    .replace(/ ?toastui-editor-md-preview-highlight/g, '').replace(/ class=""/g, '').replace(/>\s+</g, '><').trim();
  return (async () => {
    const out = {};
    penwick.editor.changeMode('wysiwyg', true);
    penwick.editor.setMarkdown(text, false);
    out.wysiwygMarkdown = penwick.editor.getMarkdown();
    penwick.editor.changeMode('markdown', true);
    penwick.editor.changePreviewStyle('vertical');
    penwick.editor.setMarkdown(text, false);
    await frame();
    out.highlighted = mdDoc();
    out.preview = preview();
    const { view } = penwick.editor.mdEditor;
    const middle = view.state.doc.child(Math.floor(view.state.doc.childCount / 2));
    let at = 0;
    view.state.doc.forEach((node, pos) => {
      if (node === middle) at = pos + 1;
    });
    // Past the history's grouping delay, so that the undo takes back the edit alone.
    await new Promise((done) => setTimeout(done, 700));
    view.dispatch(view.state.tr.insertText('Typed *here* and `there`', at, at));
    await frame();
    out.edited = mdDoc();
    out.editedMarkdown = penwick.editor.getMarkdown();
    out.editedPreview = preview();
    penwick.editor.exec('undo');
    await frame();
    out.undone = mdDoc();
    penwick.editor.changePreviewStyle('tab');
    penwick.editor.changeMode('wysiwyg', true);
    return out;
  })();
}

describe('the editor library writes what it always wrote', () => {
  let app;
  let page;
  const results = {};

  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
    await page.evaluate(`globalThis.__outputsInPage = ${outputsInPage.toString()}; undefined`);
    // The code highlighter comes with the first block that names a language; the outputs are the
    // library's with it.
    await page.evaluate(() => penwick.editor.setMarkdown('```js\nlet x;\n```\n', false));
    await page.waitForFunction(() => typeof globalThis.Prism?.languages?.js === 'object');
  });
  after(async () => {
    if (app) await app.close();
    // A recording of some documents (--test-name-pattern) keeps the others' figures.
    if (recording) fs.writeFileSync(expectedFile, JSON.stringify({ ...recorded(), ...results }, null, 1) + '\n');
  });

  const expected = recording ? {} : recorded();

  for (const [name, text] of documents) {
    it(name, async () => {
      // The unchanged library takes minutes on the larger documents, longer than one DevTools call
      // may last: the page works on its own and is asked now and then whether it is done.
      await page.evaluate((text) => {
        globalThis.__libraryOutput = null;
        __outputsInPage(text).then((out) => {
          globalThis.__libraryOutput = out;
        });
      }, text);
      await page.waitForFunction(() => globalThis.__libraryOutput, { timeout: 0, polling: 500 });
      const out = await page.evaluate(() => globalThis.__libraryOutput);
      results[name] = Object.fromEntries(Object.entries(out).map(([key, value]) => [key, digest(value)]));
      if (recording) return;
      assert.ok(expected[name], `no recorded output for ${name}`);
      assert.deepEqual(results[name], expected[name]);
    });
  }
});
