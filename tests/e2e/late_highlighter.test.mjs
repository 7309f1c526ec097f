// The code highlighter's languages are not loaded with the editor page: they come the first time a
// code block names a language, and then the code blocks already shown are coloured, the list for
// choosing a block's language holds every language, and the document stays as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage } from './harness.mjs';
import { openFile } from './editing.mjs';

const PLAIN = '# Notes\n\nSome text.\n\n```\nno language here\n```\n';
const CODE = '# Code\n\nBefore.\n\n```python\ndef twice(x):\n    return "twice"\n```\n\nAfter.\n';

const highlighterState = () => ({
  languages: typeof globalThis.Prism?.languages === 'object',
  script: [...document.scripts].some((script) => /code-syntax-highlight-all\.js$/.test(script.src)),
  tokens: document.querySelectorAll('.toastui-editor-ww-container pre .token').length,
});

test('the highlighter loads when a code block first names a language, and colours the blocks shown', async () => {
  const app = await launchPenwick();
  try {
    const page = await editorPage(app);
    assert.deepEqual(await page.evaluate(highlighterState), { languages: false, script: false, tokens: 0 }, 'not loaded at start');

    const plain = path.join(app.home, 'plain.md');
    await fs.writeFile(plain, PLAIN);
    await openFile(page, plain);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal((await page.evaluate(highlighterState)).script, false, 'a code block without a language loads nothing');

    const code = path.join(app.home, 'code.md');
    await fs.writeFile(code, CODE);
    await openFile(page, code);
    await page.waitForFunction(() => document.querySelectorAll('.toastui-editor-ww-container pre .token.string').length > 0, { timeout: 20000 });
    const after = await page.evaluate(() => ({
      strings: [...document.querySelectorAll('.toastui-editor-ww-container pre .token.string')].map((e) => e.textContent),
      keyword: [...document.querySelectorAll('.toastui-editor-ww-container pre .token.keyword')].map((e) => e.textContent),
      markdown: penwick.editor.getMarkdown(),
      dirty: penwick.dirty,
    }));
    assert.deepEqual(after.strings, ['"twice"']);
    assert.ok(after.keyword.includes('def'), `keywords: ${after.keyword}`);
    assert.equal(after.markdown, CODE.trimEnd());
    assert.equal(after.dirty, false, 'colouring the blocks is no edit');

    // The badge at the block's top right opens the list of languages to choose from.
    const badge = await page.evaluate(() => {
      const box = document.querySelector('.toastui-editor-ww-code-block-highlighting').getBoundingClientRect();
      return { x: box.right - 30, y: box.top + 14 };
    });
    await page.mouse.click(badge.x, badge.y);
    const listed = await page.waitForFunction(() => {
      const names = [...document.querySelectorAll('.toastui-editor-code-block-language-list button[data-language]')]
        .map((button) => button.dataset.language);
      return names.length > 0 && names;
    }, { timeout: 10000 }).then((handle) => handle.jsonValue());
    for (const name of ['python', 'rust', 'yaml', 'bash']) assert.ok(listed.includes(name), `${name} is offered`);
    assert.ok(!listed.includes('extend') && !listed.includes('insertBefore'), 'no helper of the highlighter is offered');
  } finally {
    await app.close();
  }
});
