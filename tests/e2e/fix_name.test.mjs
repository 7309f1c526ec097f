// Fix name in the skills window of the real program, on a skill whose file is open in the editor:
// the file keeps its CR LF line breaks, and the editor's name field takes the new name at once, so
// that the next save, with or without unsaved changes, never writes the old name back.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { openFile, save, typeInWysiwyg } from './editing.mjs';

const shot = (app, name) => app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', `fix-name-${name}.png`));
const DASH = '\u2014';

const SKILL = (name) =>
  `---\r\nname: ${name}\r\ndescription: Notes kept tidy\r\nlicense: MIT\r\n---\r\n\r\n# Tidy notes\r\n\r\nBody text.\r\n`;

describe('fix name while the skill is open in the editor', () => {
  let app;
  let editorTab;
  let skills;
  const file = () => path.join(app.home, 'work/skills/tidy-notes/SKILL.md');
  const bytes = () => fs.readFileSync(file(), 'latin1');

  before(async () => {
    app = await launchPenwick({ files: { 'work/skills/tidy-notes/SKILL.md': SKILL('Old-Name') } });
    editorTab = await editorPage(app);
    const settings = { sources: [], recent: [], show_frontmatter: true, catalog: [path.join(app.home, 'work/skills/tidy-notes')] };
    fs.mkdirSync(app.configDir, { recursive: true });
    fs.writeFileSync(path.join(app.configDir, 'settings.json'), JSON.stringify(settings));
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    skills = await app.page('skills.html');
  });
  after(async () => app && app.close());

  const fields = () =>
    editorTab.evaluate(() => ({ name: document.getElementById('fm-name').value,
      description: document.getElementById('fm-desc').value, dirty: penwick.dirty, title: document.title,
      notices: [...document.querySelectorAll('#notices .notice')].map((notice) => notice.textContent) }));

  async function fixInSkillsWindow() {
    await skills.click('#refresh');
    await skills.waitForFunction(() => document.getElementById('status').textContent === 'Refreshed.');
    const button = await skills.waitForFunction(() =>
      [...document.querySelectorAll('#list .skill button')].find((b) => b.textContent === 'Fix name' && !b.disabled));
    await button.asElement().click();
    await skills.waitForFunction(() => /frontmatter name is now/.test(document.getElementById('status').textContent));
  }

  it('with unsaved changes: the field takes the name at once and the save keeps them and the name', async () => {
    assert.equal(await openFile(editorTab, file()), true);
    await typeInWysiwyg(editorTab, 'Body text', ' edited');
    await editorTab.click('#fm-desc');
    await editorTab.keyboard.press('End');
    await editorTab.keyboard.type(' and neat');
    await waitFor(async () => (await fields()).description === 'Notes kept tidy and neat', { message: 'the typed description' });
    assert.equal((await fields()).dirty, true);

    await fixInSkillsWindow();
    // The file: only the name's value changed, every line break still CR LF.
    assert.equal(bytes(), SKILL('tidy-notes'));
    const now = await waitFor(async () => {
      const seen = await fields();
      return seen.name === 'tidy-notes' && seen;
    }, { message: 'the new name in the editor' });
    assert.equal(now.description, 'Notes kept tidy and neat', 'the typed description stays');
    assert.equal(now.dirty, true);
    await sleep(1500); // the file's change on disk has reached the page by now
    assert.deepEqual((await fields()).notices.filter((text) => /changed on disk/.test(text)), [],
      'the change on disk is the page\'s own name, not news');
    await shot(app, 'unsaved-skills-window');
    // The editor under the skills window, as its page draws it.
    await editorTab.screenshot({ path: path.join(repoRoot, 'tests/e2e/artifacts', 'fix-name-unsaved-editor.png') });

    await save(editorTab);
    assert.equal(bytes(),
      '---\r\nname: tidy-notes\r\ndescription: Notes kept tidy and neat\r\nlicense: MIT\r\n---\r\n\r\n# Tidy notes\r\n\r\nBody text edited.\r\n');
    const saved = await fields();
    assert.equal(saved.dirty, false);
    assert.deepEqual(saved.notices.filter((text) => /set aside/.test(text)), [], 'nothing set aside as changed elsewhere');
  });

  it('without unsaved changes: the field takes the name and a save writes the file as fixed', async () => {
    fs.writeFileSync(file(), SKILL('Another-Name'));
    assert.equal(await openFile(editorTab, file()), true);
    assert.equal((await fields()).name, 'Another-Name');
    await fixInSkillsWindow();
    assert.equal(bytes(), SKILL('tidy-notes'));
    await waitFor(async () => (await fields()).name === 'tidy-notes', { message: 'the new name in the editor' });
    assert.equal((await fields()).dirty, false);
    await save(editorTab);
    assert.equal(bytes(), SKILL('tidy-notes'));
  });
});
