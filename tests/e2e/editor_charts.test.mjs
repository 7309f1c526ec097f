// Charts, diagrams and code blocks never take the page down: every $$chart block, valid or not,
// sized or not, huge or tiny, renders or shows the chart plugin's small message in its place, and
// the page stays the same page, usable and savable. Options from a document never reach
// Object.prototype.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import YAML from 'yaml';
import { launchPenwick, editorPage, sleep, waitFor } from './harness.mjs';
import { openFile, save, pageState, switchMode, typeInWysiwyg } from './editing.mjs';

const manyRows = Array.from({ length: 3000 }, (_, i) => `r${i},${(i * 37) % 101},${i % 7}`).join('\n');
const CHARTS = [
  ['valid', ',a,b\nx,1,2\ny,3,4'],
  ['valid with options', ',a\nx,5\ny,6\n\ntype: line\ntitle: Sales\nlegend.align: bottom'],
  ['empty', ''],
  ['an empty cell', ',a\nx,\ny,2'],
  ['no numbers', 'a,b\nc,d'],
  ['infinite values', ',a\nx,Infinity\ny,1'],
  ['huge values', ',a\nx,1e308\ny,-1e308'],
  ['unsized with one column', 'a\n1\n2'],
  ['tiny size', ',a\nx,5\ny,6\n\nwidth: 10\nheight: 10'],
  ['sizes that are not numbers', ',a\nx,5\ny,6\n\nwidth: "wide"\nheight: -5'],
  ['huge size', ',a\nx,5\ny,6\n\nwidth: 100000000\nheight: 100000000'],
  ['tiny scale steps', ',a\nx,1\ny,2\n\nyAxis.scale.min: 0\nyAxis.scale.max: 1000000000000\nyAxis.scale.stepSize: 0.001'],
  ['an unknown type', ',a\nx,1\n\ntype: radar'],
  ['an address for its data', 'url: https://example.com/data.csv'],
  ['thousands of rows', `,a,b\n${manyRows}`],
];

const chartDocument = (body) => `# Chart\n\n$$chart\n${body}\n$$\n\nText after the chart.\n`;

describe('charts, diagrams and code blocks', () => {
  let app;
  let page;
  const file = (name) => path.join(app.home, 'docs', name);

  before(async () => {
    const files = {
      'docs/code.md': [
        '# Code and diagrams', '',
        '$$uml', 'Alice -> Bob: hello', '$$', '',
        '```javascript', 'const a = 1;', '```', '',
        '```no-such-language', 'whatever <script>x</script>', '```', '',
        '```', 'no language at all', '```', '',
        '```python', 'def f():\n    return "x" * 3', '```', '',
        '```js', Array.from({ length: 300 }, (_, i) => `let v${i} = ${i};`).join('\n'), '```', '',
        'The end.', '',
      ].join('\n'),
      'docs/prototype.md': '---\nname: proto\ndescription: old\n---\n\n$$chart\n,a\nx,1\ny,2\n\n__proto__.e: 3\nconstructor.prototype.r: 4\nchart.__proto__.h: 5\nseries: {"__proto__": {"s": 6}}\n$$\n',
    };
    CHARTS.forEach(([, body], index) => (files[`docs/chart-${index}.md`] = chartDocument(body)));
    app = await launchPenwick({ files });
    page = await editorPage(app);
    await page.evaluate(() => (window.__samePage = true));
  });
  after(async () => app && app.close());

  const alive = async (label) => {
    assert.equal(await page.evaluate(() => window.__samePage === true && typeof penwick.editor === 'object'), true,
      `${label}: the page was not lost`);
  };

  const chartState = () =>
    page.evaluate(() => {
      const box = document.querySelector('.toastui-editor-ww-container [data-chart-id]');
      if (!box) return 'no chart box';
      if (box.querySelector('canvas')) return 'drawn';
      return box.textContent.trim();
    });

  for (const [label, body] of CHARTS) {
    it(`a chart with ${label} renders or says why not`, async () => {
      const index = CHARTS.findIndex(([l]) => l === label);
      assert.equal(await openFile(page, file(`chart-${index}.md`)), true);
      await sleep(800);
      // The first chart also waits for the chart library, which the page loads when first used.
      await waitFor(async () => (await chartState()) !== '', { timeout: 20000, message: `${label}: drawn or a message` });
      await alive(label);
      const state = await chartState();
      assert.ok(['drawn', 'invalid chart data', 'invalid chart type. type: bar, column, line, area, pie'].includes(state),
        `${label}: ${state}`);
      if (label.startsWith('valid')) assert.equal(state, 'drawn');
      // Still an editor: typing and saving work, and the chart block is written back as it was.
      await typeInWysiwyg(page, 'Text after', ' still');
      await save(page);
      await alive(label);
      assert.equal(fs.readFileSync(file(`chart-${index}.md`), 'utf8'),
        chartDocument(body).replace('Text after the chart.', 'Text after still the chart.'));
    });
  }

  it('a chart in the file named on the command line is drawn once the window shows', async () => {
    // The page opens that file while its window is still hidden behind the splash, laid out at a
    // placeholder size where no chart fits.
    const named = await launchPenwick({ files: { 'start.md': chartDocument(CHARTS[0][1]) }, args: ['start.md'] });
    try {
      const first = await editorPage(named);
      await waitFor(() => first.evaluate(() => document.title.startsWith('start.md')), { message: 'the named file open' });
      await waitFor(() => first.evaluate(() => document.visibilityState === 'visible'), { timeout: 15000, message: 'the window shown' });
      await waitFor(() => first.evaluate(() => !!document.querySelector('.toastui-editor-ww-container [data-chart-id] canvas')),
        { timeout: 20000, message: 'the chart drawn' });
      assert.doesNotMatch(await first.$eval('.toastui-editor-ww-container [data-chart-id]', (el) => el.textContent), /invalid/);
    } finally {
      await named.close();
    }
  });

  it('a chart typed character by character in Markdown mode, with its preview showing', async () => {
    await page.evaluate(() => penwick.doNew());
    await switchMode(page, 'markdown');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(1)');
    await page.click('.toastui-editor-md-container .ProseMirror');
    await page.keyboard.type('$$chart\n,a\nx,5\ny,6\n$$\n\nAfter.', { delay: 5 });
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
    await sleep(800);
    await alive('typed in Markdown mode');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(1)');
    await switchMode(page, 'wysiwyg');
    await sleep(800);
    await alive('typed, then WYSIWYG');
    const typed = await page.evaluate(() => penwick.editor.getMarkdown());
    assert.equal(await chartState(), 'drawn', typed);
  });

  it('diagrams and code blocks in any language', async () => {
    assert.equal(await openFile(page, file('code.md')), true);
    await sleep(1000);
    await alive('code blocks');
    await switchMode(page, 'markdown');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
    await sleep(1000);
    await alive('code blocks in the preview');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(1)');
    await switchMode(page, 'wysiwyg');
    await save(page);
    assert.equal((await pageState(page)).dirty, false);
  });

  it('options from a chart never reach Object.prototype, and a typed description saves as typed', async () => {
    assert.equal(await openFile(page, file('prototype.md')), true);
    await sleep(800);
    await alive('prototype');
    const polluted = await page.evaluate(() => {
      const probe = {};
      return ['e', 'r', 'h', 's'].filter((key) => key in probe || key in Object.prototype);
    });
    assert.deepEqual(polluted, []);
    await page.click('#fm-desc', { clickCount: 3 });
    await page.keyboard.type('see: here');
    await save(page);
    const text = fs.readFileSync(file('prototype.md'), 'utf8');
    const block = /^---\n([\s\S]*?)\n---\n/.exec(text)[1];
    assert.equal(YAML.parse(block).description, 'see: here', block);
  });
});
