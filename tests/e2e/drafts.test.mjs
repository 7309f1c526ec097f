// Nothing typed is lost: drafts on disk come back after a kill or a close, a document that another
// takes the place of can be brought back, the open file follows changes made on disk by other
// programs, and a save over such a change keeps the version it replaces.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep } from './harness.mjs';
import { activeTab, editorTabs, openFile, save, pageState, typeInWysiwyg } from './editing.mjs';
import { startFocused } from './desktop.mjs';
import { openMenu, openSubmenu } from './native.mjs';

const SKILL = '---\nname: keeper\ndescription: Kept across crashes\nlicense: MIT\n---\n\n# Keeper\n\nA paragraph to edit.\n';
const OTHER = '# Other\n\nAnother document.\n';
const files = { 'skills/keeper/SKILL.md': SKILL, 'notes/other.md': OTHER };

const notices = (page) => page.$$eval('#notices .notice', (els) => els.map((el) => el.querySelector('.notice-text').textContent));
const draftFiles = (app) => (fs.existsSync(app.stateDir) ? fs.readdirSync(app.stateDir).filter((f) => f.startsWith('draft-')) : []);
const draftTexts = (app) => draftFiles(app).map((f) => fs.readFileSync(path.join(app.stateDir, f), 'utf8'));
const markdown = (page) => page.evaluate(() => penwick.editor.getMarkdown());
const description = (page) => page.$eval('#fm-desc', (el) => el.value);

// Clicks an action of the notice whose text matches.
async function noticeAction(page, pattern, label) {
  const clicked = await waitFor(() => page.evaluate((source, label) => {
    const notice = [...document.querySelectorAll('#notices .notice')]
      .find((el) => new RegExp(source).test(el.querySelector('.notice-text').textContent));
    const button = notice && [...notice.querySelectorAll('.notice-action')].find((b) => b.textContent === label);
    if (!button) return false;
    button.click();
    return true;
  }, pattern.source, label), { message: `a notice ${pattern} with "${label}"` });
  return clicked;
}

const waitForNotice = (page, pattern) =>
  waitFor(async () => (await notices(page)).find((text) => pattern.test(text)), { message: `a notice ${pattern}` });

// Edits the skill: a word in its text and its description, as a person types them.
async function editSkill(page, app, words) {
  await openFile(page, path.join(app.home, 'skills/keeper/SKILL.md'));
  await typeInWysiwyg(page, 'A paragraph', ` ${words}`);
  await page.click('#fm-desc', { clickCount: 3 });
  await page.keyboard.type(`Described ${words}`);
}

async function restarted(app, options = {}) {
  await app.close({ keepHome: true });
  const next = await launchPenwick({ home: app.home, ...options });
  return { app: next, page: await editorPage(next) };
}

describe('drafts come back at the next start', () => {
  it('after kill -9: the document, its fields and path, marked edited, with a notice; saving removes the draft', async () => {
    let app = await launchPenwick({ files });
    try {
      let page = await editorPage(app);
      await editSkill(page, app, 'before the kill');
      await waitFor(() => draftTexts(app).some((t) => t.includes('before the kill') && t.includes('Described before the kill')),
        { message: 'the draft on disk' });
      assert.equal(fs.statSync(app.stateDir).mode & 0o777, 0o700);
      for (const file of draftFiles(app)) assert.equal(fs.statSync(path.join(app.stateDir, file)).mode & 0o777, 0o600);
      await app.kill();
      ({ app, page } = await restarted(app));
      await waitFor(async () => (await pageState(page)).dirty, { message: 'the draft restored' });
      const state = await pageState(page);
      assert.equal(state.path, path.join(app.home, 'skills/keeper/SKILL.md'));
      assert.equal(state.title, '\u25CF keeper/SKILL.md \u2014 Penwick');
      assert.equal(await description(page), 'Described before the kill');
      assert.match(await markdown(page), /A paragraph before the kill to edit\./);
      await waitForNotice(page, /unsaved changes to “keeper\/SKILL\.md” were brought back/);
      await app.screenshot('tests/e2e/artifacts/drafts-restored.png');
      await save(page);
      assert.equal(fs.readFileSync(path.join(app.home, 'skills/keeper/SKILL.md'), 'utf8'),
        SKILL.replace('Kept across crashes', 'Described before the kill').replace('A paragraph', 'A paragraph before the kill'));
      await waitFor(() => draftFiles(app).length === 0, { message: 'the draft gone after saving' });
    } finally {
      await app.close();
    }
  });

  it('a large document comes back exactly, its body carried to the host beside the record', async () => {
    const line = 'Große Zeile mit Umlauten und 🦉 Eulen, die lange bleibt.\n';
    const body = '# Long\n\n' + line.repeat(Math.ceil(300000 / line.length));
    let app = await launchPenwick({ files: { 'notes/long.md': body } });
    const file = path.join(app.home, 'notes/long.md');
    try {
      let page = await editorPage(app);
      await openFile(page, file);
      assert.equal(await page.evaluate(() => penwick.modules.state.sourceShown), true, 'a document this long opens in the source editor');
      // Its draft is encoded in slices: short ones here, so that many a slice ends inside a pair.
      await page.evaluate(() => {
        penwick.modules.sourceEditor.setSourceSliceLength(1000);
        penwick.modules.sourceEditor.sourceView.focus();
        penwick.modules.sourceEditor.sourceView.dispatch({ selection: { anchor: penwick.modules.sourceEditor.sourceView.state.doc.line(1).to } });
      });
      await page.keyboard.type(' typed before the kill');
      const expected = body.replace('# Long', '# Long typed before the kill');
      await waitFor(() => draftTexts(app).some((t) => t.includes('typed before the kill')), { message: 'the draft on disk' });
      await app.kill();
      ({ app, page } = await restarted(app));
      await waitFor(async () => (await pageState(page)).dirty, { message: 'the draft restored' });
      assert.equal((await pageState(page)).path, file);
      assert.equal(await page.evaluate(() => penwick.modules.sourceEditor.sourceText()), expected);
      await save(page);
      assert.equal(fs.readFileSync(file, 'utf8'), expected);
    } finally {
      await app.close();
    }
  });

  it('after Quit right after typing, and with a file on the command line the draft is offered instead', async () => {
    let { app, page } = await startFocused({ files });
    try {
      await editSkill(page, app, 'just before quitting');
      await app.xdotool('key', 'ctrl+q'); // at once: the page's own report may not have gone yet
      await app.exited;
      assert.ok(draftTexts(app).some((t) => t.includes('Described just before quitting')), 'the draft written at close');

      ({ app, page } = await restarted(app, { args: [path.join(app.home, 'notes/other.md')] }));
      await waitFor(async () => (await pageState(page)).path === path.join(app.home, 'notes/other.md'), { message: 'the named file' });
      assert.equal((await pageState(page)).dirty, false);
      await noticeAction(page, /keeper\/SKILL\.md.*earlier session/, 'Bring back');
      await waitFor(async () => (await pageState(page)).path === path.join(app.home, 'skills/keeper/SKILL.md'),
        { message: 'the draft brought back' });
      const state = await pageState(page);
      assert.equal(state.path, path.join(app.home, 'skills/keeper/SKILL.md'));
      assert.equal(state.dirty, true);
      assert.equal(await description(page), 'Described just before quitting');
      assert.match(await markdown(page), /A paragraph just before quitting to edit\./);
    } finally {
      await app.close();
    }
  });

  it('a damaged draft, one from a newer version and a good one: the good one comes back, the others are reported and left', async () => {
    const damaged = '{"version":1,"session":"gone","saved":1,"draft":{"id":"dam';
    const newer = JSON.stringify({ version: 9, session: 'gone', saved: 1, draft: {} });
    let app = await launchPenwick({ files: {
      ...files,
      '.local/state/dev.penwick.editor/draft-damaged.json': damaged,
      '.local/state/dev.penwick.editor/draft-newer.json': newer,
    } });
    try {
      const page = await editorPage(app);
      const found = await waitForNotice(page, /draft-damaged\.json/);
      assert.match(found, /could not be brought back and was left where it is: .*damaged/);
      assert.match(await waitForNotice(page, /draft-newer\.json/), /newer version of Penwick/);
      await app.screenshot('tests/e2e/artifacts/drafts-damaged.png');
      assert.equal(fs.readFileSync(path.join(app.stateDir, 'draft-damaged.json'), 'utf8'), damaged);
      assert.equal(fs.readFileSync(path.join(app.stateDir, 'draft-newer.json'), 'utf8'), newer);
      assert.equal((await pageState(page)).dirty, false, 'nothing restored from them');
    } finally {
      await app.close();
    }
  });

  it('many drafts of an ended program: the newest comes back, the rest are one notice with a list, each body read when brought back', async () => {
    const COUNT = 300;
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-e2e-'));
    const state = '.local/state/dev.penwick.editor';
    const drafted = {};
    for (let i = 0; i < COUNT; i++) {
      const draft = { id: `many-${i}`, path: path.join(home, `notes/note-${i}.md`), name: '', description: '', block: '', other_lines: [],
        had_frontmatter: false, line_break: '\n', body: `# Note ${i}\n\nBody of draft ${i}.\n`, dirty: true };
      drafted[`${state}/draft-many-${i}.json`] = JSON.stringify({ version: 1, session: 'ended', saved: 1000 + i, draft });
    }
    const app = await launchPenwick({ home, files: { ...files, ...drafted } });
    try {
      const page = await editorPage(app);
      await waitFor(async () => /Body of draft 299\./.test(await markdown(page)), { message: 'the newest draft back' });
      const lists = await page.$$eval('#notices .aside-list', (els) => els.map((el) => el.children.length));
      assert.deepEqual(lists, [COUNT - 1], 'one list of the others');
      const texts = await notices(page);
      assert.equal(texts.filter((t) => /earlier session/.test(t)).length, 1, texts.slice(0, 3).join('\n'));
      assert.match(texts.find((t) => /earlier session/.test(t)), /^Unsaved changes to 299 documents from an earlier session are kept\./);
      await app.screenshot('tests/e2e/artifacts/drafts-many.png');
      // One of them brought back from its line: its body read now, its line gone.
      await waitFor(() => page.evaluate(() => {
        const item = [...document.querySelectorAll('.aside-list li')].find((li) => li.textContent.startsWith('\u201Cnote-7.md\u201D'));
        if (!item) return false;
        [...item.querySelectorAll('button')].find((b) => b.textContent === 'Bring back').click();
        return true;
      }), { message: 'the line of note-7.md' });
      await waitFor(async () => /Body of draft 7\./.test(await markdown(page)), { message: 'draft 7 back' });
      assert.equal((await pageState(page)).path, path.join(home, 'notes/note-7.md'));
      assert.equal(await page.$$eval('.aside-list li', (items) => items.length), COUNT - 2);
      // The draft files stay as they were written: taking them over wrote none again.
      assert.equal(fs.readFileSync(path.join(app.stateDir, 'draft-many-150.json'), 'utf8'), drafted[`${state}/draft-many-150.json`]);
    } finally {
      await app.close();
    }
  });

  it('a state folder that cannot be written is reported once, and editing goes on', async () => {
    // A file where the folder should be stops every user, root included.
    const app = await launchPenwick({ files: { ...files, '.local/state/dev.penwick.editor': 'not a folder' } });
    try {
      const page = await editorPage(app);
      await editSkill(page, app, 'without drafts');
      await waitForNotice(page, /cannot be kept on disk/);
      await typeInWysiwyg(page, 'without drafts', ' and more');
      await sleep(2500);
      const texts = await notices(page);
      assert.equal(texts.filter((t) => /cannot be kept on disk/.test(t)).length, 1, texts.join('\n'));
      assert.equal((await pageState(page)).dirty, true);
      assert.match(await markdown(page), /without drafts and more/);
      await save(page);
      assert.match(fs.readFileSync(path.join(app.home, 'skills/keeper/SKILL.md'), 'utf8'), /without drafts and more/);
    } finally {
      await app.close();
    }
  });
});

describe('a document replaced by another comes back', () => {
  let app;
  let page;
  const skill = () => path.join(app.home, 'skills/keeper/SKILL.md');
  const other = () => path.join(app.home, 'notes/other.md');

  before(async () => {
    ({ app, page } = await startFocused({ files }));
  });
  after(async () => app && app.close());

  // Opening from the page itself replaces the document in its tab.
  it('Open over an edited document offers it back, exactly as edited', async () => {
    await editSkill(page, app, 'replaced by Open');
    const edited = await markdown(page);
    await openFile(page, other());
    await waitFor(async () => (await pageState(page)).path === other() && !(await pageState(page)).dirty,
      { message: 'Open done' });
    await waitForNotice(page, /Your unsaved changes to “keeper\/SKILL\.md” were set aside\./);
    await noticeAction(page, /“keeper\/SKILL\.md” were set aside/, 'Bring back');
    // The draft is read back after the click.
    await waitFor(async () => (await pageState(page)).path === skill(), { message: 'the draft brought back' });
    const state = await pageState(page);
    assert.equal(state.path, skill());
    assert.equal(state.dirty, true);
    assert.equal(await description(page), 'Described replaced by Open');
    assert.equal(await markdown(page), edited);
    await save(page);
    await page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((n) => n.remove()));
    fs.writeFileSync(skill(), SKILL);
  });

  // New, Open Recent and the skills window's Edit open a tab of their own beside it.
  const besides = [
    { how: 'New', run: () => app.xdotool('key', 'ctrl+n'), then: null },
    {
      how: 'Open Recent',
      // File → Open Recent → the second entry: the file opened before the skill.
      run: async () => {
        await openMenu(app, 'File');
        await openSubmenu(app, ['Down', 'Down', 'Down', 'Right']);
        await app.xdotool('key', 'Down');
        await app.xdotool('key', 'Return');
      },
      then: () => other(),
    },
    {
      how: 'Edit in the skills window',
      run: () => page.evaluate((p) => HostBridge.core.invoke('open_in_editor', { path: p }), other()),
      then: () => other(),
    },
  ];
  for (const { how, run, then } of besides) {
    it(`${how} beside an edited document opens a tab; the edited one stays as edited in its own`, async () => {
      await editSkill(page, app, `kept beside ${how}`);
      const edited = await markdown(page);
      await run();
      const opened = await activeTab(app, then ? then() : null);
      assert.notEqual(opened, page);
      assert.equal((await pageState(opened)).dirty, false);
      const state = await pageState(page);
      assert.equal(state.path, skill());
      assert.equal(state.dirty, true);
      assert.equal(await markdown(page), edited);
      assert.deepEqual(await notices(page).then((texts) => texts.filter((t) => /set aside/.test(t))), []);
      // Ctrl+W closes the new tab, which holds nothing unsaved, and the edited one is active again.
      await app.xdotool('key', 'ctrl+w');
      await waitFor(async () => (await editorTabs(app)).length === 1, { message: 'the new tab closed' });
      assert.equal(await activeTab(app, skill()), page);
      await save(page);
      fs.writeFileSync(skill(), SKILL);
    });
  }

  it('Throw away removes the draft for good', async () => {
    await editSkill(page, app, 'thrown away');
    await page.evaluate(() => penwick.doNew());
    await waitFor(() => draftTexts(app).some((t) => t.includes('thrown away') && t.includes('"replaced":true')),
      { message: 'the set-aside draft on disk' });
    await noticeAction(page, /were set aside/, 'Throw away');
    await waitFor(() => !draftTexts(app).some((t) => t.includes('thrown away')), { message: 'the draft removed' });
  });
});

describe('the open file follows changes on disk', () => {
  let app;
  let page;
  const skill = () => path.join(app.home, 'skills/keeper/SKILL.md');

  before(async () => {
    app = await launchPenwick({ files });
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  it('without edits here it is read again, also after a rename over it, with a notice', async () => {
    await openFile(page, skill());
    fs.writeFileSync(skill(), SKILL.replace('A paragraph to edit.', 'Changed by another program.'));
    await waitForNotice(page, /changed on disk and was read again/);
    assert.match(await markdown(page), /Changed by another program\./);
    assert.equal((await pageState(page)).dirty, false);

    // Editors that save by renaming a new file over the old one.
    const temporary = path.join(app.home, 'skills/keeper/.SKILL.md.swp');
    fs.writeFileSync(temporary, SKILL.replace('A paragraph to edit.', 'Renamed into place.'));
    fs.renameSync(temporary, skill());
    await waitFor(async () => /Renamed into place\./.test(await markdown(page)), { message: 'the renamed file read' });
    fs.writeFileSync(temporary, SKILL.replace('A paragraph to edit.', 'Renamed again.'));
    fs.renameSync(temporary, skill());
    await waitFor(async () => /Renamed again\./.test(await markdown(page)), { message: 'the watch taken up again' });
  });

  it('our own saves do not count as changes on disk', async () => {
    await page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((n) => n.remove()));
    await typeInWysiwyg(page, 'Renamed again', ' saved here');
    await save(page);
    await sleep(1500);
    assert.deepEqual((await notices(page)).filter((t) => /on disk/.test(t)), []);
  });

  it('with edits here a notice offers the version on disk, and the edits stay restorable', async () => {
    await typeInWysiwyg(page, 'saved here', ' and edited');
    const edited = await markdown(page);
    fs.writeFileSync(skill(), SKILL.replace('A paragraph to edit.', 'Their version.'));
    await waitForNotice(page, /changed on disk\. Your unsaved changes here are kept\./);
    assert.equal(await markdown(page), edited, 'nothing replaced without asking');
    assert.equal((await pageState(page)).dirty, true);
    await app.screenshot('tests/e2e/artifacts/drafts-changed-on-disk.png');

    await noticeAction(page, /changed on disk/, 'Load the version on disk');
    await waitFor(async () => /Their version\./.test(await markdown(page)), { message: 'the version on disk' });
    assert.equal((await pageState(page)).dirty, false);
    await noticeAction(page, /were set aside/, 'Bring back');
    await waitFor(async () => (await markdown(page)) === edited, { message: 'the edits brought back' });
    assert.equal((await pageState(page)).dirty, true);
  });

  it('the host fingerprints a file as the page fingerprints its text', async () => {
    const texts = ['', '\uFEFF# Marked\r\n\r\nCR LF.\r\n', 'Caf\u00e9 \u2014 \u{1F989} owls\n', 'lone\rCR\n',
      SKILL.repeat(4000)];
    const file = path.join(app.home, 'notes/fingerprint.md');
    for (const text of texts) {
      fs.writeFileSync(file, text);
      const [host, page_] = await page.evaluate(async (file, text) =>
        [await HostBridge.core.invoke('file_fingerprint', { path: file }), penwick.modules.drafts.textHash(text)], file, text);
      assert.equal(host, page_, JSON.stringify(text.slice(0, 40)));
    }
  });

  it('Save over a file changed on disk sets the replaced version aside and says so', async () => {
    await page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((n) => n.remove()));
    const ours = await markdown(page);
    const theirs = SKILL.replace('A paragraph to edit.', 'Written meanwhile by Claude.');
    fs.writeFileSync(skill(), theirs);
    await waitForNotice(page, /changed on disk/);
    await save(page);
    assert.ok(fs.readFileSync(skill(), 'utf8').includes('and edited'), 'our text saved');
    await waitForNotice(page, /Saved “keeper\/SKILL\.md”\. It had been changed on disk by another program; that version was set aside\./);
    await waitFor(() => draftTexts(app).some((t) => t.includes('Written meanwhile by Claude.')), { message: 'their version kept on disk' });
    await noticeAction(page, /that version was set aside/, 'Bring back');
    await waitFor(async () => /Written meanwhile by Claude\./.test(await markdown(page)), { message: 'their version brought back' });
    assert.equal((await pageState(page)).dirty, true);
    assert.notEqual(await markdown(page), ours);
  });

  it('Save over a change of the same size whose modification time was put back still sets it aside', async () => {
    await page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((n) => n.remove()));
    await typeInWysiwyg(page, 'Written meanwhile', ' once more');
    await save(page);
    // Long enough for the host to trust the file's stamp, which a check then takes in.
    await sleep(3200);
    await page.evaluate((file) => HostBridge.core.invoke('file_fingerprint', { path: file }), skill());
    await typeInWysiwyg(page, 'once more', ' ours');
    const written = fs.readFileSync(skill(), 'utf8');
    // The time to the nanosecond, which node's own calls round.
    const reference = path.join(app.home, 'reference');
    execFileSync('touch', ['-r', skill(), reference]);
    fs.writeFileSync(skill(), written.replace('once more', 'ONCE MORE'));
    execFileSync('touch', ['-r', reference, skill()]);
    assert.equal(fs.statSync(skill(), { bigint: true }).mtimeNs, fs.statSync(reference, { bigint: true }).mtimeNs);
    await save(page);
    assert.match(fs.readFileSync(skill(), 'utf8'), /once more ours/);
    await waitForNotice(page, /It had been changed on disk by another program; that version was set aside\./);
    await waitFor(() => draftTexts(app).some((t) => t.includes('ONCE MORE')), { message: 'their version kept on disk' });
  });

  it('Save over a file another program turned into something that is not text leaves it as it is and says why', async () => {
    await page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((n) => n.remove()));
    await typeInWysiwyg(page, 'once more ours', ' and more');
    const theirs = Buffer.from([0x50, 0x4b, 0x03, 0x04, 0xff, 0xfe, 0x00, 0x81, 0x0a]);
    fs.writeFileSync(skill(), theirs);
    await save(page);
    await waitForNotice(page, /^Could not save “keeper\/SKILL\.md”: another program changed it on disk into something that is not text, which was left as it is\./);
    assert.deepEqual(fs.readFileSync(skill()), theirs, 'their bytes untouched');
    assert.equal((await pageState(page)).dirty, true, 'our edits still unsaved here');
    assert.match(await markdown(page), /once more ours and more/);
  });
});
