// The code highlighter's languages are not loaded with the editor page: they come the first time a
// code block names a language, and then the code blocks already shown are coloured, the list for
// choosing a block's language holds every language, and the document stays as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, sleep } from './harness.mjs';
import { openFile, typeInWysiwyg } from './editing.mjs';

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
    await sleep(500);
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

    // The badge at the block's top right opens the list of languages to choose from (clicked again
    // while the page may still move the block).
    const offered = () => [...document.querySelectorAll('.toastui-editor-code-block-language-list button[data-language]')]
      .map((button) => button.dataset.language);
    let listed = [];
    for (let tries = 0; tries < 10 && listed.length === 0; tries++) {
      const badge = await page.evaluate(() => {
        const box = document.querySelector('.toastui-editor-ww-code-block-highlighting').getBoundingClientRect();
        return { x: box.right - 30, y: box.top + 14 };
      });
      await page.mouse.click(badge.x, badge.y);
      await sleep(1000);
      listed = await page.evaluate(offered);
    }
    for (const name of ['python', 'rust', 'yaml', 'bash']) assert.ok(listed.includes(name), `${name} is offered`);
    assert.ok(!listed.includes('extend') && !listed.includes('insertBefore'), 'no helper of the highlighter is offered');
  } finally {
    await app.close();
  }
});

test('a highlighter that cannot be loaded is said so once, and the code stays as it was', async () => {
  const app = await launchPenwick();
  try {
    const page = await editorPage(app);
    // The page's own scripts are all in; from now on it may load none, and each script it tries is
    // noted (the highlighter is the only one a document of code blocks asks for).
    await page.evaluate(() => {
      const refuse = document.createElement('meta');
      refuse.httpEquiv = 'Content-Security-Policy';
      refuse.content = "script-src 'none'";
      document.head.append(refuse);
      window.__scriptsTried = [];
      document.addEventListener('securitypolicyviolation', (event) => __scriptsTried.push(event.effectiveDirective));
    });
    const code = path.join(app.home, 'code.md');
    await fs.writeFile(code, CODE.replace('After.', '```js\nconst a = 1;\n```'));
    await openFile(page, code);
    const notice = await page.waitForFunction(() => {
      const shown = [...document.querySelectorAll('.notice')].find((n) => /could not be loaded/.test(n.textContent));
      return shown && shown.textContent;
    }, { timeout: 20000 }).then((handle) => handle.jsonValue());
    assert.match(notice, /Code is shown without colours/);
    await typeInWysiwyg(page, 'const a = 1', '2');
    await sleep(500);
    const after = await page.evaluate(() => ({
      tokens: document.querySelectorAll('.toastui-editor-ww-container pre .token').length,
      code: [...document.querySelectorAll('.toastui-editor-ww-container pre')].map((pre) => pre.textContent),
      notices: [...document.querySelectorAll('.notice')].filter((n) => /could not be loaded/.test(n.textContent)).length,
      tried: __scriptsTried,
    }));
    assert.deepEqual(after.code, ['def twice(x):\n    return "twice"', 'const a = 12;']);
    assert.equal(after.tokens, 0);
    assert.equal(after.notices, 1);
    assert.deepEqual(after.tried, ['script-src-elem'], 'tried once, not for every block and edit');
  } finally {
    await app.close();
  }
});

test('the Markdown preview drawn before the highlighter came is coloured once it is in', async () => {
  const app = await launchPenwick();
  try {
    const page = await editorPage(app);
    const seen = () => page.evaluate(() => ({
      loaded: typeof globalThis.Prism?.languages?.python === 'object',
      strings: [...penwick.editor.preview.previewContent.querySelectorAll('pre .token.string')].map((e) => e.textContent),
      code: penwick.editor.preview.previewContent.querySelector('pre code')?.textContent ?? null,
    }));
    const drawn = await page.evaluate((code) => {
      penwick.editor.changeMode('markdown', true);
      penwick.editor.changePreviewStyle('vertical');
      penwick.editor.setMarkdown(code, false);
      // Drawn at once, before the highlighter's script could come.
      return penwick.editor.preview.previewContent.querySelectorAll('pre code').length;
    }, CODE);
    assert.equal(drawn, 1);
    await page.waitForFunction(() => typeof globalThis.Prism?.languages?.python === 'object', { timeout: 20000 });
    let now = await seen();
    for (let tries = 0; tries < 20 && now.strings.length === 0; tries++) {
      await sleep(100);
      now = await seen();
    }
    assert.deepEqual(now.strings, ['"twice"'], 'the preview coloured');
    assert.equal(now.code, 'def twice(x):\n    return "twice"\n');
    assert.equal(await page.evaluate(() => penwick.editor.getMarkdown()), CODE, 'the text unchanged');
  } finally {
    await app.close();
  }
});
