// A document opened in the rich editor and then shown in the Markdown editor is highlighted there
// exactly as if it had been loaded into the Markdown editor itself: line for line, mark for mark
// (the hidden Markdown editor draws no highlighting while the rich editor is in front). Corpus
// documents and one generated with every kind of block.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, corpusDir, corpusFiles } from './harness.mjs';
import { openFile, switchMode } from './editing.mjs';

const GENERATED = Array.from({ length: 12 }, (_, i) => [
  `## Part ${i}`,
  `Some *emphasis*, **strong**, \`code\`, ~~struck~~ and a [link](https://example.com/${i}).`,
  `- item ${i}\n  - nested\n1. first\n2. second`,
  `> quoted ${i}`,
  `\`\`\`js\nconst n = ${i};\n\`\`\``,
  `| a | b |\n| --- | --- |\n| ${i} | x |`,
  `<details>\n<summary>More</summary>\n\nHidden ${i}\n</details>`,
  '***',
].join('\n\n')).join('\n\n') + '\n';

// The Markdown editor's document with its marks, as it stands, and as the same text gets it when
// loaded into the Markdown editor afresh.
function markdownEditorNow() {
  const shown = JSON.stringify(penwick.editor.mdEditor.view.state.doc.toJSON());
  penwick.modules.state.withoutChange(() => penwick.editor.setMarkdown(penwick.editor.mdEditor.getMarkdown(), false));
  const fresh = JSON.stringify(penwick.editor.mdEditor.view.state.doc.toJSON());
  return { shown, fresh, marked: /"marks"/.test(fresh) };
}

describe('the Markdown editor highlights a document switched to from the rich editor', () => {
  let app;
  let page;
  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
    await page.evaluate(`window.markdownEditorNow = ${markdownEditorNow.toString()};`);
  });
  after(async () => app && app.close());

  const documents = [...corpusFiles.map((name) => [name, null]), ['generated', GENERATED]];
  for (const [name, text] of documents) {
    it(name, async () => {
      const file = path.join(app.home, 'switch', name.replace(/\//g, '_'));
      await fs.mkdir(path.dirname(file), { recursive: true });
      await fs.writeFile(file, text ?? (await fs.readFile(path.join(corpusDir, name))));
      await openFile(page, file);
      assert.equal(await page.evaluate(() => penwick.editor.isWysiwygMode()), true, 'opened in the rich editor');
      await switchMode(page, 'markdown');
      const { shown, fresh, marked } = await page.evaluate(() => markdownEditorNow());
      if (name === 'generated') assert.ok(marked, 'the generated document has highlighting');
      assert.equal(shown, fresh);
      await switchMode(page, 'wysiwyg');
    });
  }
});
