// The whole frontmatter in the details area, driven with real key presses: every key with the
// control of its type, each edit written over its own lines only and read back by a YAML reader,
// keys added and removed, the YAML text in Markdown mode, undo, and a draft after a kill.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import YAML from 'yaml';
import { launchPenwick, editorPage, waitFor } from './harness.mjs';
import { changedLines, openFile, pageState, save, switchMode } from './editing.mjs';

const API = [
  '---',
  'name: claude-api',
  'description: |',
  '  Build apps with the Claude API.',
  '  Use when: the user asks about models.',
  '',
  '  Not for other providers.',
  '# tools are listed as the file had them',
  'allowed-tools: Read, Grep, Bash(git add:*)',
  '',
  'model: sonnet  # the quick one',
  'disable-model-invocation: false',
  'argument-hint: "[file]"',
  'metadata:',
  '  author: someone',
  '  version: "1.0"',
  'x-custom: kept',
  '---',
  '',
  '# Claude API',
  '',
  'Body text.',
  '',
].join('\n');
const TWO_KEYS = '---\nname: tiny\ndescription: A small skill.\n---\n\n# Tiny\n';

const files = { 'skills/claude-api/SKILL.md': API, 'skills/tiny/SKILL.md': TWO_KEYS };
const frontmatterOf = (text) => YAML.parse(/^---\n([\s\S]*?\n)---\n/.exec(text)[1]);
const row = (key) => `#fm-keys .fm-key-row[data-key="${key}"]`;

// Puts the caret right after `after` in a field and types `text` with the keyboard.
async function typeInField(page, selector, after, text) {
  await page.$eval(selector, (el, after) => {
    el.focus();
    const at = el.value.indexOf(after) + after.length;
    el.setSelectionRange(at, at);
  }, after);
  await page.keyboard.type(text);
}

async function replaceField(page, selector, text) {
  await page.$eval(selector, (el) => {
    el.focus();
    el.select();
  });
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

const undoKey = async (page) => {
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
};

describe('properties panel', () => {
  let app;
  let page;
  const file = (name) => path.join(app.home, `skills/${name}/SKILL.md`);
  const reopen = async (name) => {
    fs.writeFileSync(file(name), files[`skills/${name}/SKILL.md`]);
    await openFile(page, file(name));
  };

  before(async () => {
    app = await launchPenwick({ files });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('shows every key in file order, name and description first, each with the control of its type', async () => {
    await reopen('claude-api');
    await page.waitForSelector(row('allowed-tools') + ' .fm-tag');
    const shown = await page.evaluate(() => ({
      description: document.getElementById('fm-desc').value,
      rows: [...document.querySelectorAll('#fm-keys .fm-key-row')].map((r) => ({
        key: r.dataset.key,
        control: r.querySelector('.fm-switch') ? 'switch' : r.querySelector('.fm-tags') ? 'tags'
          : r.querySelector('.fm-yaml') ? 'yaml' : r.querySelector('input[list]') ? 'choice' : 'text',
        value: r.querySelector('.fm-switch')?.checked ?? (r.querySelector('.fm-tags')
          ? [...r.querySelectorAll('.fm-tag > span')].map((t) => t.textContent) : r.querySelector('.fm-value').value),
        about: r.querySelector('label').title,
      })),
    }));
    assert.equal(shown.description, 'Build apps with the Claude API.\nUse when: the user asks about models.\n\nNot for other providers.');
    assert.deepEqual(shown.rows.map((r) => [r.key, r.control, r.value]), [
      ['allowed-tools', 'tags', ['Read', 'Grep', 'Bash(git add:*)']],
      ['model', 'choice', 'sonnet'],
      ['disable-model-invocation', 'switch', false],
      ['argument-hint', 'text', '[file]'],
      ['metadata', 'yaml', 'author: someone\nversion: "1.0"'],
      ['x-custom', 'yaml', 'kept'],
    ]);
    assert.ok(shown.rows[0].about.length > 10, 'a known key says what it is for');
    assert.equal(shown.rows.at(-1).about, '', 'an unknown key has no explanation');
  });

  it('an edit of a literal description changes its own lines only, and the block reads back as typed', async () => {
    await reopen('claude-api');
    await typeInField(page, '#fm-desc', 'asks about', ' pricing and');
    assert.equal((await pageState(page)).dirty, true);
    await save(page);
    const written = fs.readFileSync(file('claude-api'), 'utf8');
    assert.deepEqual(changedLines(API, written), {
      removed: ['  Use when: the user asks about models.'],
      added: ['  Use when: the user asks about pricing and models.'],
    });
    assert.equal(frontmatterOf(written).description,
      'Build apps with the Claude API.\nUse when: the user asks about pricing and models.\n\nNot for other providers.\n');
  });

  it('each control writes its key in its own form, and a YAML reader reads back what was typed', async () => {
    await reopen('claude-api');
    // Tags: one added with Enter, one taken out with its button.
    await page.click(row('allowed-tools') + ' .fm-tag-entry');
    await page.keyboard.type('WebFetch(domain:docs.claude.com)');
    await page.keyboard.press('Enter');
    await page.click(row('allowed-tools') + ' .fm-tag-remove[title="Remove Grep"]');
    // A choice with free text, keeping the comment after it.
    await replaceField(page, row('model') + ' .fm-value', 'opus');
    // A switch.
    await page.click(row('disable-model-invocation') + ' .fm-switch');
    // Text with quotes, a colon, a hash and leading spaces.
    await replaceField(page, row('argument-hint') + ' .fm-value', '  <path>: "quoted" #1');
    // YAML text of a mapping.
    await typeInField(page, row('metadata') + ' .fm-yaml', '"1.0"', '\ntags: [api, sdk]');
    await save(page);
    const written = fs.readFileSync(file('claude-api'), 'utf8');
    const read = frontmatterOf(written);
    assert.equal(read['allowed-tools'], 'Read, Bash(git add:*), WebFetch(domain:docs.claude.com)');
    assert.equal(read.model, 'opus');
    assert.equal(read['disable-model-invocation'], true);
    assert.equal(read['argument-hint'], '  <path>: "quoted" #1');
    assert.deepEqual(read.metadata, { author: 'someone', version: '1.0', tags: ['api', 'sdk'] });
    assert.equal(read['x-custom'], 'kept');
    const { removed, added } = changedLines(API, written);
    assert.ok(added.includes('model: opus  # the quick one'), 'the comment after a value stays');
    assert.ok(!removed.some((line) => /^(name|description|x-custom|#)|^ {2}(Build|Use|Not)/.test(line)),
      `no other key's line changed: ${removed.join(' / ')}`);
    assert.equal(written.split('\n').filter((line) => line === '').length, API.split('\n').filter((line) => line === '').length,
      'blank lines stay');
  });

  it('a YAML error in a key\'s text is shown at its line, and the key keeps the text that last read', async () => {
    await reopen('claude-api');
    await typeInField(page, row('metadata') + ' .fm-yaml', 'someone', '\nbroken: a: b');
    const error = await page.$eval(row('metadata') + ' .fm-key-error', (el) => el.textContent);
    assert.match(error, /^Line 2: /);
    assert.equal((await pageState(page)).dirty, true);
    await save(page);
    // "broken: a" read as YAML as it was typed, one key press before the error.
    assert.deepEqual(frontmatterOf(fs.readFileSync(file('claude-api'), 'utf8')).metadata,
      { author: 'someone', broken: 'a', version: '1.0' });
    assert.match(await page.$eval(row('metadata') + ' .fm-key-error', (el) => el.textContent), /^Line 2: /,
      'the error stays in sight after saving');
  });

  it('a key is added from the profile\'s list, with what it is for, and removed again', async () => {
    await reopen('claude-api');
    const offered = await page.$$eval('#fm-key-list option', (options) => options.map((o) => [o.value, o.label]));
    const effort = offered.find(([key]) => key === 'effort');
    assert.ok(effort && effort[1].length > 10, 'effort is offered with a line on what it is for');
    assert.ok(!offered.some(([key]) => key === 'model'), 'a key the file has is not offered');
    await page.click('#fm-add-key');
    await page.keyboard.type('effort');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.closest('.fm-key-row')?.dataset.key === 'effort');
    await page.keyboard.type('high');
    await page.click(row('x-custom') + ' .fm-key-remove');
    await save(page);
    const written = fs.readFileSync(file('claude-api'), 'utf8');
    assert.deepEqual(changedLines(API, written), { removed: ['x-custom: kept'], added: ['effort: high'] });
  });

  it('Ctrl+Z undoes a field\'s typing, a switch and a tag, and the dirty marker follows back to clean', async () => {
    await reopen('claude-api');
    const opened = await page.$eval('#fm-desc', (el) => el.value);
    await typeInField(page, '#fm-desc', 'Not for', ' any');
    assert.equal((await pageState(page)).dirty, true);
    // The field's own undo takes back the typing a word or a few letters at a time.
    for (let i = 0; i < 4 && (await page.$eval('#fm-desc', (el) => el.value)) !== opened; i++) {
      await undoKey(page);
      assert.equal((await pageState(page)).dirty, (await page.$eval('#fm-desc', (el) => el.value)) !== opened);
    }
    assert.equal(await page.$eval('#fm-desc', (el) => el.value), opened, 'the typing undone');
    assert.equal((await pageState(page)).dirty, false, 'back as opened is clean');

    await page.click(row('disable-model-invocation') + ' .fm-switch');
    assert.equal((await pageState(page)).dirty, true);
    await page.focus(row('disable-model-invocation') + ' .fm-switch');
    await undoKey(page);
    assert.equal(await page.$eval(row('disable-model-invocation') + ' .fm-switch', (el) => el.checked), false);
    assert.equal((await pageState(page)).dirty, false);

    // A tag added with Enter goes again with Ctrl+Z in the empty entry.
    await page.click(row('allowed-tools') + ' .fm-tag-entry');
    await page.keyboard.type('Write');
    await page.keyboard.press('Enter');
    const tags = () => page.$$eval(row('allowed-tools') + ' .fm-tag > span', (els) => els.map((el) => el.textContent));
    assert.deepEqual(await tags(), ['Read', 'Grep', 'Bash(git add:*)', 'Write']);
    await undoKey(page);
    assert.deepEqual(await tags(), ['Read', 'Grep', 'Bash(git add:*)']);
    assert.equal((await pageState(page)).dirty, false);
    assert.equal(await page.evaluate(() => penwick.modules.documentText.composeContent()), API);
  });

  it('in Markdown mode the YAML text is one switch away, in step with the panel both ways', async () => {
    await reopen('claude-api');
    await switchMode(page, 'markdown');
    try {
      await page.click('#fm-raw-toggle');
      await page.waitForSelector('#fm-raw:not([hidden])');
      assert.equal(await page.$eval('#fm-raw-text', (el) => el.value), API.split('---\n')[1].replace(/\n$/, ''));
      // An invalid edit: the error at its line, the panel waits.
      const invalid = '\nbad: [';
      await typeInField(page, '#fm-raw-text', 'x-custom: kept', invalid);
      const error = await page.$eval('#fm-raw-error', (el) => el.textContent);
      assert.match(error, /^Line 1[67]: /);
      assert.equal(await page.$eval('#fm-keys', (el) => el.inert), true, 'the panel waits');
      await app.screenshot('tests/e2e/artifacts/properties-yaml-error.png');
      // Mended: the panel shows the text's values.
      for (let i = 0; i < invalid.length; i++) await page.keyboard.press('Backspace');
      assert.equal(await page.$eval('#fm-raw-error', (el) => el.hidden), true);
      assert.equal(await page.$eval('#fm-keys', (el) => el.inert), false);
      await typeInField(page, '#fm-raw-text', 'model: sonnet', '-4');
      assert.equal(await page.$eval(row('model') + ' .fm-value', (el) => el.value), 'sonnet-4');
      // And back: a panel edit shows in the text.
      await page.click(row('disable-model-invocation') + ' .fm-switch');
      assert.match(await page.$eval('#fm-raw-text', (el) => el.value), /^disable-model-invocation: true$/m);
      await save(page);
      const written = fs.readFileSync(file('claude-api'), 'utf8');
      assert.deepEqual(changedLines(API, written), {
        removed: ['model: sonnet  # the quick one', 'disable-model-invocation: false'],
        added: ['model: sonnet-4  # the quick one', 'disable-model-invocation: true'],
      });
    } finally {
      await switchMode(page, 'wysiwyg');
    }
    assert.equal(await page.$eval('#fm-raw', (el) => el.hidden), true, 'the text is a Markdown mode view');
  });

  it('stays compact for a two-key skill and lays out many keys in rows', async () => {
    await reopen('tiny');
    const tiny = await page.$eval('#fm-bar', (el) => el.getBoundingClientRect().height);
    assert.ok(tiny < 50, `a two-key skill's bar is one row (${tiny}px)`);
    assert.equal(await page.$eval('#fm-keys', (el) => el.hidden), true);
    await app.screenshot('tests/e2e/artifacts/properties-two-keys.png');
    await reopen('claude-api');
    await app.screenshot('tests/e2e/artifacts/properties-many-keys.png');
  });

  it('a long description scrolls in its field, leaving the text its room, and a wide table wraps its cells', async () => {
    const sentence = 'Use it when the prompt names the SDK, a model id such as claude-opus-4-5-20251101, or a tool. ';
    const long = `---\nname: long-one\ndescription: ${sentence.repeat(16).trim()}\nlicense: MIT\n---\n\n` +
      '| Tool | Type | Result |\n|---|---|---|\n' +
      `| Web | \`web_search_20260209_${'x'.repeat(60)}\` | \`web_search_tool_result_${'y'.repeat(80)}\` |\n`;
    fs.mkdirSync(path.dirname(file('long-one')), { recursive: true });
    fs.writeFileSync(file('long-one'), long);
    await openFile(page, file('long-one'));
    const shown = await page.evaluate(() => {
      const desc = document.getElementById('fm-desc');
      const bar = document.getElementById('fm-bar');
      const lineHeight = parseFloat(getComputedStyle(desc).lineHeight);
      const prose = document.querySelector('.toastui-editor-ww-container .ProseMirror');
      return {
        lines: desc.clientHeight / lineHeight, scrolls: desc.scrollHeight > desc.clientHeight,
        overflow: getComputedStyle(desc).overflowY, bar: bar.getBoundingClientRect().height, window: innerHeight,
        license: !!document.querySelector('#fm-keys .fm-key-row[data-key="license"]')?.getBoundingClientRect().height,
        wide: prose.scrollWidth - prose.clientWidth,
      };
    });
    assert.ok(shown.lines <= 9 && shown.lines >= 7, `the field shows about eight lines (${shown.lines})`);
    assert.equal(shown.scrolls, true);
    assert.equal(shown.overflow, 'auto', 'the rest of the description can be scrolled to');
    assert.ok(shown.bar < shown.window / 3, `the details bar takes ${shown.bar} of ${shown.window} px`);
    assert.equal(shown.license, true, 'the keys after the description stay in view');
    assert.equal(shown.wide, 0, 'the table fits the width of the editor');
    await app.screenshot('tests/e2e/artifacts/properties-long-description.png');
    // A short one is fitted to its text, with no scroll bar.
    await reopen('tiny');
    assert.equal(await page.$eval('#fm-desc', (el) => getComputedStyle(el).overflowY), 'hidden');
  });
});

describe('properties panel edits in a draft', () => {
  it('come back after a kill and are saved with the document', async () => {
    let app = await launchPenwick({ files });
    const skill = path.join(app.home, 'skills/claude-api/SKILL.md');
    try {
      let page = await editorPage(app);
      await openFile(page, skill);
      await page.waitForSelector(row('allowed-tools') + ' .fm-tag');
      await page.click(row('disable-model-invocation') + ' .fm-switch');
      await page.click(row('allowed-tools') + ' .fm-tag-entry');
      await page.keyboard.type('Write');
      await page.keyboard.press('Enter');
      const stateDir = app.stateDir;
      await waitFor(() => fs.existsSync(stateDir) && fs.readdirSync(stateDir).some((f) => f.startsWith('draft-') &&
        fs.readFileSync(path.join(stateDir, f), 'utf8').includes('Bash(git add:*), Write')), { message: 'the draft on disk' });
      await app.kill();
      await app.close({ keepHome: true });
      app = await launchPenwick({ home: app.home });
      page = await editorPage(app);
      await waitFor(async () => (await pageState(page)).dirty, { message: 'the draft restored' });
      await page.waitForSelector(row('allowed-tools') + ' .fm-tag');
      assert.equal(await page.$eval(row('disable-model-invocation') + ' .fm-switch', (el) => el.checked), true);
      await save(page);
      // The lines from the first change to the last: those between stay as they were.
      assert.deepEqual(changedLines(API, fs.readFileSync(skill, 'utf8')), {
        removed: ['allowed-tools: Read, Grep, Bash(git add:*)', '', 'model: sonnet  # the quick one', 'disable-model-invocation: false'],
        added: ['allowed-tools: Read, Grep, Bash(git add:*), Write', '', 'model: sonnet  # the quick one', 'disable-model-invocation: true'],
      });
    } finally {
      await app.close();
    }
  });
});
