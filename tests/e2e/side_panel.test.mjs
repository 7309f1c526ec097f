// The side panel in the real program: shown from the View menu's key and remembered; its Folder
// shows the skill folder of the open document, follows the disk and opens what is clicked (a
// Markdown file in its tab, other files with the system's program); its Outline lists the headings,
// marks the one in view and brings a clicked one to the top in both modes.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot, corpusDir } from './harness.mjs';
import { startFocused } from './desktop.mjs';
import { activeTab, openFile, save, switchMode, typeInWysiwyg } from './editing.mjs';

const shot = (app, name) => app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', `side-panel-${name}.png`));

// A long reference document: sections with enough text that most of them lie below the view.
const paragraph = 'Evaluation text that fills the section so that the next heading lies further down the page. '.repeat(6);
const EVALUATION = [
  '# Evaluation guide',
  '',
  paragraph,
  '',
  '```bash',
  '# not a heading: a comment in a code block',
  '```',
  '',
  ...Array.from({ length: 12 }, (_, i) => [
    `## Step ${i + 1}`, '', paragraph, '', i % 3 === 0 ? `### Detail ${i + 1}` : '', '', paragraph, '',
  ]).flat(),
].join('\n');

describe('the side panel', () => {
  let ctx;
  let app;
  let page;
  let skill;
  const viewFile = () => path.join(app.home, '.config/dev.penwick.editor/view.json');
  const readView = async () => JSON.parse(await fs.readFile(viewFile(), 'utf8'));

  // The folder's rows as drawn: indentation by depth, "/" after a folder, "*" on the open file.
  const folderRows = () => page.evaluate(() => [...document.querySelectorAll('#folder-view .side-row')].map((row) => {
    const depth = Math.round((parseFloat(row.style.paddingLeft) - 8) / 14);
    const folder = row.classList.contains('tree-folder') ? '/' : '';
    const current = row.classList.contains('current') ? ' *' : '';
    return `${'  '.repeat(depth)}${row.textContent}${folder}${current}`;
  }));
  const outlineRows = () => page.evaluate(() => [...document.querySelectorAll('#outline-view .outline-item')].map((item) =>
    `${item.style.paddingLeft} ${item.textContent}${item.classList.contains('current') ? ' *' : ''}`));
  const clickRow = (view, text) => page.evaluate((view, text) => {
    const row = [...document.querySelectorAll(`#${view} .side-row`)].find((r) => r.textContent === text);
    if (!row) throw new Error(`no row ${text}`);
    row.click();
  }, view, text);

  before(async () => {
    const home = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-side-'));
    skill = path.join(home, 'work/mcp-builder');
    const files = {
      'work/mcp-builder/SKILL.md': await fs.readFile(path.join(corpusDir, 'skills/mcp-builder/SKILL.md')),
      'work/mcp-builder/reference/evaluation.md': EVALUATION,
      'work/mcp-builder/reference/mcp_best_practices.md': '# Best practices\n',
      'work/mcp-builder/reference/node_mcp_server.md': '# Node\n',
      'work/mcp-builder/reference/python_mcp_server.md': '# Python\n',
      'work/mcp-builder/scripts/connections.py': 'print(1)\n',
      'work/mcp-builder/scripts/__pycache__/connections.cpython-312.pyc': 'x',
      'work/mcp-builder/.git/HEAD': 'ref: refs/heads/main\n',
      'work/mcp-builder/data/Results.csv': 'a,b\n1,2\n',
      'work/mcp-builder/LICENSE.txt': 'license\n',
    };
    for (const [relative, contents] of Object.entries(files)) {
      await fs.mkdir(path.dirname(path.join(home, relative)), { recursive: true });
      await fs.writeFile(path.join(home, relative), contents);
    }
    ctx = await startFocused({ home, args: [path.join(skill, 'SKILL.md')] });
    ({ app, page } = ctx);
    await page.waitForFunction((p) => penwick.currentPath === p, {}, path.join(skill, 'SKILL.md'));
  });
  after(async () => ctx && ctx.app.close());

  it('shows the skill folder from the View key, pruned and sorted, the open file marked', async () => {
    assert.equal(await page.evaluate(() => document.getElementById('side-panel').hidden), true);
    await app.xdotool('key', 'ctrl+shift+b');
    await waitFor(async () => (await folderRows()).length > 0, { message: 'the folder tree' });
    assert.deepEqual(await folderRows(), [
      'data/',
      '  Results.csv',
      'reference/',
      '  evaluation.md',
      '  mcp_best_practices.md',
      '  node_mcp_server.md',
      '  python_mcp_server.md',
      'scripts/',
      '  connections.py',
      'LICENSE.txt',
      'SKILL.md *',
    ]);
    assert.equal((await readView()).side_panel, true);
    const root = await page.evaluate(() => document.querySelector('#folder-view .tree-root').textContent);
    assert.equal(root, 'mcp-builderskill');
    // The editor gives the panel its width, beside it.
    const boxes = await page.evaluate(() => ({
      panel: document.getElementById('side-panel').getBoundingClientRect().toJSON(),
      editor: document.getElementById('app-root').getBoundingClientRect().toJSON(),
    }));
    assert.ok(boxes.panel.width > 100 && Math.abs(boxes.editor.left - boxes.panel.right) < 2, JSON.stringify(boxes));
    await shot(app, 'folder');
  });

  it('follows files added, renamed and removed on disk without a reload', async () => {
    const reference = path.join(skill, 'reference');
    await fs.writeFile(path.join(reference, 'a_new_guide.md'), '# New\n');
    await waitFor(async () => (await folderRows()).includes('  a_new_guide.md'), { message: 'the added file' });
    await fs.rename(path.join(reference, 'a_new_guide.md'), path.join(reference, 'z_renamed.md'));
    await waitFor(async () => {
      const rows = await folderRows();
      return !rows.includes('  a_new_guide.md') && rows.includes('  z_renamed.md');
    }, { message: 'the renamed file' });
    // A folder made on disk is watched as soon as it shows: a file put into it shows too.
    await fs.mkdir(path.join(skill, 'assets'));
    await waitFor(async () => (await folderRows()).includes('assets/'), { message: 'the new folder' });
    await fs.writeFile(path.join(skill, 'assets/logo.png'), 'png');
    await waitFor(async () => (await folderRows()).includes('  logo.png'), { message: 'a file in the new folder' });
    await fs.rm(path.join(skill, 'assets'), { recursive: true });
    await fs.rm(path.join(reference, 'z_renamed.md'));
    await waitFor(async () => {
      const rows = await folderRows();
      return !rows.includes('assets/') && !rows.includes('  z_renamed.md');
    }, { message: 'the removed entries' });
  });

  it('opens a reference file in a tab of its own and another file with the system program', async () => {
    await clickRow('folder-view', 'evaluation.md');
    const evaluation = path.join(skill, 'reference/evaluation.md');
    const skillPage = page;
    page = await activeTab(app, evaluation);
    assert.notEqual(page, skillPage, 'a tab of its own');
    assert.equal(await skillPage.evaluate(() => penwick.currentPath), path.join(skill, 'SKILL.md'), 'the skill stays open in its tab');
    await page.waitForFunction(() => !document.getElementById('side-panel').hidden);
    await waitFor(async () => (await folderRows()).includes('  evaluation.md *'), { message: 'the opened file marked' });
    assert.ok((await folderRows()).includes('SKILL.md'), 'the tree stays the skill folder');
    assert.deepEqual(await app.openedUrls(), [], 'a Markdown file opens here');

    await clickRow('folder-view', 'Results.csv');
    await waitFor(async () => (await app.openedUrls()).at(-1) === path.join(skill, 'data/Results.csv'),
      { message: 'the CSV file given to the system program' });
    assert.equal(await page.evaluate(() => penwick.currentPath), evaluation);

    // A folder's row closes and opens it.
    await clickRow('folder-view', 'reference');
    await waitFor(async () => !(await folderRows()).includes('  evaluation.md *'), { message: 'the folder closed' });
    await clickRow('folder-view', 'reference');
    await waitFor(async () => (await folderRows()).includes('  evaluation.md *'), { message: 'the folder open again' });
  });

  // The top of the editor's view, as the block shown there and its distance from the view's top.
  const headingAtTop = (mode) => page.evaluate((mode) => {
    const view = mode === 'markdown' ? penwick.editor.mdEditor.view : penwick.editor.wwEditor.view;
    const top = penwick.modules.viewPlace.topVisibleBlock(view);
    const node = view.state.doc.child(top.index);
    return { text: node.textContent, offset: Math.round(top.offset) };
  }, mode);

  it('lists the headings as a tree and brings a clicked one to the top in both modes', async () => {
    await page.click('#side-tab-outline');
    await waitFor(async () => (await outlineRows()).length > 0, { message: 'the outline' });
    const rows = await outlineRows();
    assert.equal(rows.length, 1 + 12 + 4, rows.join('\n'));
    assert.deepEqual(rows.slice(0, 4), ['8px Evaluation guide *', '22px Step 1', '36px Detail 1', '22px Step 2']);
    assert.ok(!rows.some((row) => row.includes('not a heading')));
    assert.equal((await readView()).side_panel_view, 'outline');

    await clickRow('outline-view', 'Step 7');
    await waitFor(async () => (await headingAtTop('wysiwyg')).text === 'Step 7', { message: 'Step 7 at the top' });
    assert.ok(Math.abs((await headingAtTop('wysiwyg')).offset) <= 2, JSON.stringify(await headingAtTop('wysiwyg')));
    await waitFor(async () => (await outlineRows()).includes('22px Step 7 *'), { message: 'Step 7 marked' });
    await shot(app, 'outline-rich');

    await switchMode(page, 'markdown');
    await clickRow('outline-view', 'Detail 10');
    await waitFor(async () => (await headingAtTop('markdown')).text === '### Detail 10', { message: 'Detail 10 at the top' });
    await waitFor(async () => (await outlineRows()).includes('36px Detail 10 *'), { message: 'Detail 10 marked' });

    // Scrolling by hand moves the mark.
    await page.evaluate(() => { penwick.editor.mdEditor.view.dom.scrollTop = 0; });
    await waitFor(async () => (await outlineRows())[0] === '8px Evaluation guide *', { message: 'the mark back at the top' });
    await shot(app, 'outline-markdown');
    await switchMode(page, 'wysiwyg');

    // A document too long for the rich editor shows in the source editor; its outline works alike.
    const evaluation = path.join(skill, 'reference/evaluation.md');
    const length = await page.evaluate(() => penwick.sourceEditorLength);
    await page.evaluate(() => { penwick.sourceEditorLength = 1000; });
    try {
      await openFile(page, evaluation);
      await page.waitForFunction(() => penwick.modules.state.sourceShown);
      await waitFor(async () => (await outlineRows()).length === 17, { message: 'the outline of the source editor' });
      await clickRow('outline-view', 'Step 9');
      const sourceTop = () => page.evaluate(() => {
        const view = penwick.modules.sourceEditor.sourceView;
        const frame = view.scrollDOM.getBoundingClientRect();
        return view.state.doc.lineAt(view.lineBlockAtHeight(frame.top - view.documentTop + 2).from).text;
      });
      await waitFor(async () => (await sourceTop()) === '## Step 9', { message: `Step 9 at the top (${await sourceTop()})` });
      await waitFor(async () => (await outlineRows()).includes('22px Step 9 *'), { message: 'Step 9 marked' });
      await shot(app, 'outline-source');
    } finally {
      await page.evaluate((length) => { penwick.sourceEditorLength = length; }, length);
    }
    await openFile(page, evaluation);
    await page.waitForFunction(() => !penwick.modules.state.sourceShown);
  });

  it('finds the headings of Markdown text as the source editors show it', async () => {
    const cases = [
      { label: 'frontmatter at the top', text: '---\ntitle: x\n# no\n---\n# Yes\n', headings: ['1 Yes'] },
      { label: 'code fences of both kinds', text: '```\n# no\n```\n~~~~\n## no\n~~~\n## no\n~~~~\n## Yes\n', headings: ['2 Yes'] },
      { label: 'an unclosed fence runs to the end', text: '# A\n```\n# no\n', headings: ['1 A'] },
      { label: 'closing hashes and indentation', text: '   ### Three ###\n    # code\n#tag\n', headings: ['3 Three'] },
      { label: 'setext headings', text: 'Title\n=====\n\nPart\n---\n- item\n---\n', headings: ['1 Title', '2 Part'] },
      { label: 'Windows line ends', text: '# A\r\n\r\n## B\r\n', headings: ['1 A', '2 B'] },
    ];
    for (const { label, text, headings } of cases) {
      const found = await page.evaluate((text) => penwick.modules.outline.markdownHeadings(text)
        .map((heading) => `${heading.level} ${heading.text}`), text);
      assert.deepEqual(found, headings, label);
    }
  });

  it('follows edits of the headings', async () => {
    await typeInWysiwyg(page, 'Step 2', ' and a half');
    await waitFor(async () => (await outlineRows()).some((row) => row.endsWith('Step 2 and a half')),
      { message: 'the edited heading' });
    assert.ok(!(await outlineRows()).some((row) => row.endsWith(' Step 2')));
  });

  it('is remembered hidden or shown, with its view, for the next start', async () => {
    await app.xdotool('key', 'ctrl+shift+b');
    await page.waitForFunction(() => document.getElementById('side-panel').hidden);
    await waitFor(async () => (await readView()).side_panel === false, { message: 'hidden kept' });
    await app.xdotool('key', 'ctrl+shift+b');
    await page.waitForFunction(() => !document.getElementById('side-panel').hidden);
    await waitFor(async () => (await readView()).side_panel === true, { message: 'shown kept' });
    await save(page);
    const home = app.home;
    await app.close({ keepHome: true });
    ctx = null;
    app = await launchPenwick({ home, args: [path.join(skill, 'reference/node_mcp_server.md')] });
    ctx = { app };
    page = await editorPage(app);
    await page.waitForFunction(() => !document.getElementById('side-panel').hidden &&
      !document.getElementById('outline-view').hidden && document.querySelector('#outline-view .outline-item'));
    assert.deepEqual(await outlineRows(), ['8px Node *']);
  });
});

// Outside a skill folder the panel shows the document's own folder; a huge one stays bounded.
it('shows the document folder outside a skill, bounded with a count of the rest', async () => {
  const files = { 'notes/today.md': '# Today\n' };
  for (let i = 0; i < 2500; i += 1) files[`notes/entries/entry-${String(i).padStart(4, '0')}.md`] = 'x';
  const app = await launchPenwick({ files, args: ['notes/today.md'] });
  try {
    const page = await editorPage(app);
    await page.evaluate(() => penwick.modules.sidePanel.showPanel(true));
    await page.waitForFunction(() => document.querySelector('#folder-view .tree-more'), { timeout: 30000 });
    const seen = await page.evaluate(() => ({
      root: document.querySelector('#folder-view .tree-root').textContent,
      rows: document.querySelectorAll('#folder-view .tree-row').length,
      more: document.querySelector('#folder-view .tree-more').textContent,
      last: [...document.querySelectorAll('#folder-view .tree-row')].at(-1).textContent,
    }));
    // The root's own two entries come first; the folder below shows what the bound leaves.
    assert.deepEqual(seen, { root: 'notes', rows: 2000, more: '502 more', last: 'today.md' });
  } finally {
    await app.close();
  }
});
