// Code blocks in the rich editor keep their highlighting as they are edited: after every kind of
// change (typing, a new line, a join across blocks, a language change, a block turned into code, a
// block removed, several changes in one step, undo) the highlighter's decorations are the ones a
// fresh editor state over the same document gets, and the page shows the new tokens.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage } from './harness.mjs';
import { openFile, typeInWysiwyg } from './editing.mjs';

const DOCUMENT = `# Highlighting

Some text.

\`\`\`js
const answer = 42; // comment
function twice(x) { return x * 2; }
\`\`\`

Between the blocks.

\`\`\`python
def twice(x):
    return "twice"
\`\`\`

\`\`\`
plain block
\`\`\`

The end.
`;

// The highlighter's decorations as the page keeps them, and as a fresh state over the same document
// computes them, as sorted lists of "from-to:classes".
function highlightNow() {
  const view = penwick.editor.wwEditor.view;
  if (!window.__highlighter) {
    window.__highlighter = view.state.plugins.find((plugin) => {
      const set = plugin.getState(view.state);
      return set && typeof set.find === 'function' && set.find().some((d) => /\btoken\b/.test(d.type.attrs?.class ?? ''));
    });
  }
  const list = (set) => set.find().map((d) => `${d.from}-${d.to}:${d.type.attrs.class}`).sort();
  const fresh = view.state.constructor.create({ doc: view.state.doc, plugins: view.state.plugins });
  return { kept: list(__highlighter.getState(view.state)), fresh: list(__highlighter.getState(fresh)) };
}

// Positions in the rich editor's document: where `text` starts in the code block holding it, plus
// `offset`; or, with `offset` "block", the position of that block itself.
function codeAt(text, offset = 0) {
  let at = null;
  penwick.editor.wwEditor.view.state.doc.descendants((node, pos) => {
    if (at !== null || node.type.name !== 'codeBlock' || !node.textContent.includes(text)) return;
    at = offset === 'block' ? pos : pos + 1 + node.textContent.indexOf(text) + offset;
  });
  if (at === null) throw new Error(`no code block holds ${text}`);
  return at;
}

describe('code highlighting in the rich editor follows every change', () => {
  let app;
  let page;
  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
    const file = path.join(app.home, 'code.md');
    await fs.writeFile(file, DOCUMENT);
    await openFile(page, file);
    // The highlighter's languages load with the first code block that names one.
    await page.waitForFunction(() => document.querySelector('.toastui-editor-ww-container pre .token'), { timeout: 20000 });
    await page.evaluate(`window.codeAt = ${codeAt.toString()}; window.highlightNow = ${highlightNow.toString()};`);
    const start = await page.evaluate(() => highlightNow());
    assert.ok(start.kept.length > 10, 'the code blocks are highlighted when opened');
    assert.deepEqual(start.kept, start.fresh);
  });
  after(async () => app && app.close());

  const sameAsFresh = async (what) => {
    const { kept, fresh } = await page.evaluate(() => highlightNow());
    assert.deepEqual(kept, fresh, what);
    return kept;
  };

  it('typing a string into a block highlights it on the page', async () => {
    await typeInWysiwyg(page, 'answer', ' + "typed"');
    await sameAsFresh('after typing');
    const strings = await page.evaluate(() => [...document.querySelectorAll('.toastui-editor-ww-container pre .token.string')].map((e) => e.textContent));
    assert.ok(strings.includes('"typed"'), `the typed string is shown as a string token: ${strings.join(' ')}`);
  });

  it('a new line typed in a block', async () => {
    await typeInWysiwyg(page, 'x * 2; }', '');
    await page.keyboard.press('Enter');
    await page.keyboard.type('let more = "line";');
    await sameAsFresh('after a new line');
  });

  const changes = [
    ['text put into a block by the program', () => {
      const view = penwick.editor.wwEditor.view;
      view.dispatch(view.state.tr.insertText(' # note', codeAt('return "twice"', 'return "twice"'.length)));
    }],
    ['two changes in one step, the later block first', () => {
      const view = penwick.editor.wwEditor.view;
      const tr = view.state.tr.insertText('import os\n', codeAt('def twice'));
      tr.insertText('/* first */ ', codeAt('const answer'));
      view.dispatch(tr);
    }],
    ['a deletion from a block into the paragraph after it (the rest joins the block)', () => {
      const view = penwick.editor.wwEditor.view;
      let to = null;
      view.state.doc.descendants((node, pos) => {
        if (to === null && node.isText && node.text.startsWith('Between')) to = pos + 'Between'.length;
      });
      view.dispatch(view.state.tr.delete(codeAt('x * 2'), to));
    }],
    ['a block\'s language changed', () => {
      const view = penwick.editor.wwEditor.view;
      const pos = codeAt('def twice', 'block');
      const node = view.state.doc.nodeAt(pos);
      view.dispatch(view.state.tr.setNodeMarkup(pos, null, { ...node.attrs, language: 'js' }));
    }],
    ['a block\'s language changed as an attribute alone', () => {
      const view = penwick.editor.wwEditor.view;
      view.dispatch(view.state.tr.setNodeAttribute(codeAt('def twice', 'block'), 'language', 'python'));
    }],
    ['a paragraph turned into a code block', () => {
      const view = penwick.editor.wwEditor.view;
      let at = null;
      view.state.doc.descendants((node, pos) => {
        if (at === null && node.isText && node.text.startsWith('The end')) at = pos;
      });
      view.dispatch(view.state.tr.setBlockType(at, at, view.state.schema.nodes.codeBlock, { language: 'python' }));
    }],
    ['a code block removed', () => {
      const view = penwick.editor.wwEditor.view;
      const pos = codeAt('plain block', 'block');
      view.dispatch(view.state.tr.delete(pos, pos + view.state.doc.nodeAt(pos).nodeSize));
    }],
  ];
  for (const [name, change] of changes) {
    it(name, async () => {
      const before = await page.evaluate(() => highlightNow().kept);
      await page.evaluate(change);
      const after = await sameAsFresh(name);
      assert.notDeepEqual(after, before, 'the change moved or changed decorations');
    });
  }

  it('undoing every change', async () => {
    await page.evaluate(() => penwick.editor.focus());
    for (let i = 0; i < 12; i++) {
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyZ');
      await page.keyboard.up('Control');
      await sameAsFresh(`after undo ${i + 1}`);
    }
  });
});
