// A skill's problems while it is written, in the real editor page: marks on the details bar's
// fields that follow the typing, the line of the other problems and its way to their lines in both
// editors, nothing for a clean skill or for any other file, and a readable look in dark mode.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot, corpusDir } from './harness.mjs';
import { openFile, save, pageState, switchMode } from './editing.mjs';
import YAML from 'yaml';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');

const GOOD = '---\nname: demo-skill\ndescription: Shows how a skill is checked while it is written.\n---\n\n# Demo\n\nText.\n';
// An unknown key (a frontmatter line: listed, no way to go there) and, far down the body, a link
// to nothing inside a list (jumpable; in WYSIWYG its text lies below the list's own node).
const FILLER = Array.from({ length: 40 }, (_, i) => `Paragraph ${i + 1}.\n\n`).join('');
const LINKS =
  '---\nname: links-skill\ndescription: Points to files.\nversion: 3\n---\n\n# Links\n\n' + FILLER +
  '- First item\n- See [the guide](references/missing-guide.md) for more\n\nThe end.\n';
const LINK_LINE = LINKS.split('\n').findIndex((line) => line.includes('missing-guide')) + 1;
const BODY_START = 6; // the body's first line in the file: after the four block lines and the fences

// A description that YAML refuses (a colon and a space start a new key), a name that is not the
// folder's, and a key Claude Code does not read: each with its safe fix.
const FIXABLE =
  '---\nname: fixable-one\ndescription: Use it when: the text has a colon\n# kept as written\nversion: 3\nlicense: MIT\n---\n\n' +
  '# Fixable\n\nA body that no fix may touch, with \\*escapes\\* and  two spaces.\n';

const NAME_FORMAT = 'The name may hold only lower-case letters, digits and single hyphens, with no hyphen at either end.';

// What a person sees: the marks on the fields and the entries of the problems line.
const shown = (page) =>
  page.evaluate(() => {
    const mark = (id) => {
      const el = document.getElementById(id);
      return el.hidden ? null : { kind: el.classList.contains('warning') ? 'warning' : 'error', title: el.title };
    };
    const line = document.getElementById('skill-problems');
    return {
      name: mark('fm-name-mark'),
      description: mark('fm-desc-mark'),
      nameInvalid: document.getElementById('fm-name').getAttribute('aria-invalid') === 'true',
      line: line.hidden ? null : {
        summary: line.querySelector('.skill-problems-summary')?.textContent ?? '',
        entries: [...line.querySelectorAll('.skill-problem')].map((e) => ({
          text: e.textContent, jump: e.tagName === 'BUTTON', kind: e.classList.contains('warning') ? 'warning' : 'error',
        })),
      },
    };
  });

// Waits for the check of the document as it now stands to be shown.
async function checked(page, since) {
  await page.waitForFunction(
    (since) => performance.getEntriesByName('skill-checked').some((mark) => mark.startTime > since),
    { timeout: 15000 },
    since,
  );
}
const now = (page) => page.evaluate(() => performance.now());

describe('skill problems in the editor', () => {
  let app;
  let page;
  let dirs;
  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
    dirs = {};
    const write = async (folder, file, text) => {
      dirs[folder] = path.join(app.home, 'skills', folder);
      await fs.mkdir(dirs[folder], { recursive: true });
      await fs.writeFile(path.join(dirs[folder], file), text);
    };
    await write('demo-skill', 'SKILL.md', GOOD);
    await write('links-skill', 'SKILL.md', LINKS);
    await write('fixable', 'SKILL.md', FIXABLE);
    await write('long-listing', 'SKILL.md',
      `---\nname: long-listing\ndescription: ${'d'.repeat(600)}\nwhen_to_use: ${'\u00e9'.repeat(1000)}\n---\n\nBody.\n`);
    await write('notes', 'notes.md', GOOD.replace('demo-skill', 'Bad_Name'));
    const clean = 'brand-guidelines';
    await write(clean, 'SKILL.md', await fs.readFile(path.join(corpusDir, 'skills', clean, 'SKILL.md'), 'utf8'));
  });
  after(async () => app && app.close());

  const skillFile = (folder, file = 'SKILL.md') => path.join(dirs[folder], file);

  it('marks an invalid name as it is typed, and clears the mark once it is fixed', async () => {
    const since = await now(page);
    assert.equal(await openFile(page, skillFile('demo-skill')), true);
    await checked(page, since);
    assert.deepEqual(await shown(page), { name: null, description: null, nameInvalid: false, line: null });

    await page.click('#fm-name', { clickCount: 3 });
    await page.keyboard.type('Demo_Skill');
    await page.waitForSelector('#fm-name-mark:not([hidden])', { timeout: 10000 });
    const marked = await shown(page);
    assert.equal(marked.name.kind, 'error');
    assert.ok(marked.name.title.includes(NAME_FORMAT), marked.name.title);
    assert.ok(marked.name.title.includes('differs from the folder\'s name'), marked.name.title);
    assert.equal(marked.nameInvalid, true);
    // Both count in the summary, beside the fix they share; the fields show them, not the line.
    assert.equal(marked.line.summary, '1 error, 1 warning (Claude Code)');
    assert.deepEqual(marked.line.entries, []);
    assert.deepEqual(await page.$$eval('#skill-problems .skill-problem-fix', (all) => all.map((b) => b.textContent)),
      ['Rename to \u201Cdemo-skill\u201D']);

    await page.click('#fm-name', { clickCount: 3 });
    await page.keyboard.type('demo-skill');
    await page.waitForSelector('#fm-name-mark[hidden]', { timeout: 10000 });
    assert.deepEqual(await shown(page), { name: null, description: null, nameInvalid: false, line: null });
  });

  it('marks a description with angle brackets as a problem of its field where uploads are the profile', async () => {
    // Claude Code reads markup in a description; an upload to Claude's apps and API refuses it.
    await page.evaluate(() => HostBridge.core.invoke('set_check_profile', { profile: 'claude-apps' }));
    await page.click('#fm-desc', { clickCount: 3 });
    await page.keyboard.type('Use it for <html> pages.');
    await page.waitForSelector('#fm-desc-mark:not([hidden])', { timeout: 10000 });
    const marked = await shown(page);
    assert.equal(marked.description.kind, 'error');
    assert.match(marked.description.title, /may not contain/);
    assert.equal(marked.name, null);

    await page.evaluate(() => HostBridge.core.invoke('set_check_profile', { profile: 'claude-code' }));
    await page.keyboard.type(' ');
    await page.waitForSelector('#fm-desc-mark[hidden]', { timeout: 10000 });
  });

  it('lists the other problems; an entry of the body goes to its line in either editor', async () => {
    const since = await now(page);
    assert.equal(await openFile(page, skillFile('links-skill')), true);
    await checked(page, since);
    const { line, name, description } = await shown(page);
    assert.equal(name, null);
    assert.equal(description, null);
    assert.equal(line.summary, '2 warnings (Claude Code)');
    // Both lead somewhere: the unknown key to its row of the details panel, the link to its line.
    assert.deepEqual(line.entries.map(({ jump, kind }) => ({ jump, kind })), [
      { jump: true, kind: 'warning' },
      { jump: true, kind: 'warning' },
    ]);
    assert.match(line.entries[0].text, /^Line 4: “version” is not a key that Claude Code reads/);
    await page.evaluate(() => penwick.editor.focus());
    await page.click('#skill-problems button.skill-problem[data-field="version"]');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.fm-key-row')?.dataset.key), 'version');
    assert.equal(line.entries[1].text,
      `Line ${LINK_LINE}: “references/missing-guide.md” points to nothing in the skill's folder.`);

    // WYSIWYG: the caret lands in the list item that holds the link, and the editor shows it.
    await page.evaluate(() => penwick.editor.wwEditor.setSelection(1, 1));
    await page.click('#skill-problems button.skill-problem[data-line]');
    const ww = await page.evaluate(() => {
      const { selection } = penwick.editor.wwEditor.view.state;
      const caret = penwick.editor.wwEditor.view.coordsAtPos(selection.from);
      const box = penwick.editor.wwEditor.view.dom.closest('.toastui-editor-ww-container').getBoundingClientRect();
      return { text: selection.$from.parent.textContent, focused: penwick.editor.wwEditor.view.hasFocus(),
        visible: caret.top >= box.top && caret.bottom <= box.bottom };
    });
    assert.deepEqual(ww, { text: 'See the guide for more', focused: true, visible: true });

    // Markdown: the caret goes to the line itself.
    await switchMode(page, 'markdown');
    await page.evaluate(() => penwick.editor.setSelection([1, 1], [1, 1]));
    await page.click('#skill-problems button.skill-problem[data-line]');
    const md = await page.evaluate(() => ({ selection: penwick.editor.getSelection(), focused: penwick.editor.mdEditor.view.hasFocus() }));
    assert.deepEqual(md, { selection: [[LINK_LINE - BODY_START + 1, 1], [LINK_LINE - BODY_START + 1, 1]], focused: true });
    assert.equal(await page.evaluate((line) => penwick.editor.getMarkdown().split('\n')[line - 1], LINK_LINE - BODY_START + 1),
      '- See [the guide](references/missing-guide.md) for more');
    await switchMode(page, 'wysiwyg');
  });

  it('offers the safe fixes, each changing only its own lines, and a field\'s problem leads to the field', async () => {
    let since = await now(page);
    assert.equal(await openFile(page, skillFile('fixable')), true);
    await checked(page, since);
    const fixes = () => page.$$eval('#skill-problems .skill-problem-fix', (all) => all.map((b) => b.textContent));
    // Until the description reads as YAML, moving a key cannot be proved safe and is not offered.
    assert.deepEqual(await fixes(), ['Rename to \u201Cfixable\u201D', 'Put the value in quotes']);
    assert.match((await shown(page)).line.summary, /^\d+ errors?(, \d+ warnings?)? \(Claude Code\)$/);

    const fix = async (label) => {
      const before = await now(page);
      const buttons = await page.$$('#skill-problems .skill-problem-fix');
      const texts = await Promise.all(buttons.map((b) => b.evaluate((el) => el.textContent)));
      await buttons[texts.indexOf(label)].click();
      await checked(page, before);
    };
    await fix('Put the value in quotes');
    assert.equal((await pageState(page)).dirty, true);
    assert.equal(await page.$eval('#fm-desc', (el) => el.value), 'Use it when: the text has a colon');
    assert.deepEqual(await fixes(), ['Rename to \u201Cfixable\u201D', 'Move under metadata']);

    // With the details bar hidden, the name's problem is listed and leads to the name field.
    await page.evaluate(() => penwick.modules.detailsBar.applyFmVisibility(false));
    await page.evaluate(() => penwick.editor.focus());
    await page.click('#skill-problems button.skill-problem[data-field="name"]');
    assert.deepEqual(await page.evaluate(() => ({ focused: document.activeElement.id, bar: !penwick.modules.detailsBar.fmBar.hidden })),
      { focused: 'fm-name', bar: true });

    await fix('Move under metadata');
    await fix('Rename to \u201Cfixable\u201D');
    assert.deepEqual(await fixes(), []);
    assert.equal(await page.$eval('#fm-name', (el) => el.value), 'fixable');
    await save(page);
    const written = await fs.readFile(skillFile('fixable'), 'utf8');
    const [, block, body] = written.match(/^---\n([\s\S]*?)\n---\n([\s\S]*)$/);
    assert.equal(body, FIXABLE.slice(FIXABLE.indexOf('\n---\n') + 5), 'the body stays byte for byte');
    assert.equal(block, 'name: fixable\ndescription: "Use it when: the text has a colon"\n# kept as written\nlicense: MIT\nmetadata:\n  version: 3');
    assert.deepEqual(YAML.parse(block), {
      name: 'fixable', description: 'Use it when: the text has a colon', license: 'MIT', metadata: { version: 3 },
    });

    // Another profile, chosen elsewhere, judges the open skill at once.
    since = await now(page);
    await page.evaluate(() => HostBridge.core.invoke('set_check_profile', { profile: 'agent-skills' }));
    await checked(page, since);
    since = await now(page);
    await page.evaluate(() => HostBridge.core.invoke('set_check_profile', { profile: 'claude-code' }));
    await checked(page, since);
    assert.equal(await openFile(page, skillFile('links-skill')), true);
  });

  it('counts the listing beside the description, in characters, against where Claude Code cuts it', async () => {
    const count = () => page.$eval('#fm-desc-count', (el) => (el.hidden ? null : { text: el.textContent, over: el.classList.contains('over') }));
    for (const [folder, expected] of [
      ['demo-skill', { text: '49 / 1,536', over: false }],
      ['long-listing', { text: '1,600 / 1,536', over: true }],
    ]) {
      const since = await now(page);
      assert.equal(await openFile(page, skillFile(folder)), true);
      await checked(page, since);
      assert.deepEqual(await count(), expected, folder);
    }
    // Typing in the description counts anew; other profiles cut nothing and show no count.
    let since = await now(page);
    await page.click('#fm-desc', { clickCount: 3 });
    await page.keyboard.type('Short.');
    await page.waitForFunction(() => document.getElementById('fm-desc-count').textContent === '1,006 / 1,536', { timeout: 10000 });
    since = await now(page);
    await page.evaluate(() => HostBridge.core.invoke('set_check_profile', { profile: 'agent-skills' }));
    await checked(page, since);
    assert.equal(await count(), null);
    since = await now(page);
    await page.evaluate(() => HostBridge.core.invoke('set_check_profile', { profile: 'claude-code' }));
    await checked(page, since);
    assert.deepEqual(await count(), { text: '1,006 / 1,536', over: false });
    await page.evaluate(() => penwick.doNew());
    assert.equal(await count(), null, 'no count outside a skill');
    since = await now(page);
    assert.equal(await openFile(page, skillFile('links-skill')), true);
    await checked(page, since);
  });

  it('lists the fields\' problems too while the details bar is hidden', async () => {
    await page.evaluate(() => {
      penwick.modules.detailsBar.fmName.value = 'Links';
      penwick.modules.detailsBar.fmName.dispatchEvent(new Event('input'));
    });
    await page.waitForSelector('#fm-name-mark:not([hidden])', { timeout: 10000 });
    await page.evaluate(() => penwick.modules.detailsBar.applyFmVisibility(false));
    const hidden = await shown(page);
    assert.equal(hidden.name, null);
    assert.ok(hidden.line.entries.some((entry) => entry.text.endsWith(NAME_FORMAT) && entry.jump && entry.kind === 'error'));
    await page.evaluate(() => penwick.modules.detailsBar.applyFmVisibility(true));
    const back = await shown(page);
    assert.equal(back.name.kind, 'error');
    assert.ok(!back.line.entries.some((entry) => entry.text.endsWith(NAME_FORMAT)));
  });

  it('shows nothing for a clean skill, for other Markdown files and for a new document', async () => {
    for (const file of [skillFile('brand-guidelines'), skillFile('notes', 'notes.md')]) {
      // From a skill that shows problems, so that a mark left standing would be seen.
      let since = await now(page);
      await openFile(page, skillFile('links-skill'));
      await checked(page, since);
      assert.notEqual((await shown(page)).line, null);
      since = await now(page);
      assert.equal(await openFile(page, file), true);
      if (file.endsWith('SKILL.md')) {
        await checked(page, since);
      } else {
        // No check is made for it at all: give one the time it would take.
        await new Promise((resolve) => setTimeout(resolve, 1500));
        assert.equal(await page.evaluate((since) =>
          performance.getEntriesByName('skill-checked').some((mark) => mark.startTime > since), since), false);
        assert.equal(await page.evaluate(() => penwick.modules.detailsBar.fmName.value), 'Bad_Name', 'the same text in a skill would be marked');
      }
      assert.deepEqual(await shown(page), { name: null, description: null, nameInvalid: false, line: null }, file);
    }
    await page.evaluate(() => penwick.doNew());
    await page.evaluate(() => {
      penwick.modules.detailsBar.fmName.value = 'Bad_Name';
      penwick.modules.detailsBar.fmName.dispatchEvent(new Event('input'));
    });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await shown(page), { name: null, description: null, nameInvalid: false, line: null }, 'untitled');
  });

  it('stays readable in dark mode', async () => {
    const since = await now(page);
    await openFile(page, skillFile('links-skill'));
    await checked(page, since);
    await page.evaluate(() => {
      penwick.modules.detailsBar.fmName.value = 'Links_Skill';
      penwick.modules.detailsBar.fmName.dispatchEvent(new Event('input'));
    });
    await page.waitForSelector('#fm-name-mark:not([hidden])', { timeout: 10000 });
    // The window's pixels reach the X server a moment after the page has drawn them.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await app.screenshot(path.join(shots, 'skill-problems-light.png'));
    await page.click('#editor .custom-toolbar-btn');
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await app.screenshot(path.join(shots, 'skill-problems-dark.png'));
    // Every entry's text stands out from the line's background as body text must (WCAG AA).
    const ratios = await page.evaluate(() => {
      const rgb = (text) => text.match(/[\d.]+/g).slice(0, 3).map(Number);
      const luminance = ([r, g, b]) => {
        const [R, G, B] = [r, g, b].map((v) => {
          const c = v / 255;
          return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * R + 0.7152 * G + 0.0722 * B;
      };
      const contrast = (a, b) => {
        const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      };
      const line = document.getElementById('skill-problems');
      const background = rgb(getComputedStyle(line).backgroundColor);
      const mark = document.getElementById('fm-name-mark');
      return {
        entries: [...line.querySelectorAll('.skill-problem, .skill-problems-summary')]
          .map((el) => contrast(rgb(getComputedStyle(el).color), background)),
        mark: contrast(rgb(getComputedStyle(mark).color), rgb(getComputedStyle(mark).backgroundColor)),
        dark: background.every((v) => v < 80),
      };
    });
    assert.equal(ratios.dark, true, 'the line darkens with the page');
    for (const ratio of ratios.entries) assert.ok(ratio >= 4.5, `contrast ${ratio}`);
    assert.ok(ratios.mark >= 4.5, `mark contrast ${ratios.mark}`);
    await page.click('#editor .custom-toolbar-btn');
  });
});
