// New Skill, Package Skill and Install from Package in the real program: the New Skill window with
// its name checked as typed, a skill packed from its card through the save dialog, unpacked through
// the open dialog into the folder beside the settings and offered for installing, and a file that
// is no package refused with its reason.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot, corpusDir } from './harness.mjs';
import { answerDialog, openMenu, popups, typeText, waitForDialog } from './native.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const shot = (app, name) => app.screenshot(path.join(shots, `skill-package-${name}.png`));
const DASH = '\u2014';

async function chooseFromClaudeMenu(app, row) {
  await openMenu(app, 'Claude');
  await app.xdotool('key', ...Array(row).fill('Down'), 'Return');
  await waitFor(async () => (await popups(app)).length === 0, { message: 'the Claude menu to close' });
}

// Every file below a folder, by its path inside it, with its bytes.
async function filesBelow(folder) {
  const files = {};
  for (const entry of await fs.readdir(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    files[path.relative(folder, full)] = (await fs.readFile(full)).toString('base64');
  }
  return files;
}

test('New Skill: a bad name is refused as typed, a good one makes the skill and opens its SKILL.md', async () => {
  const app = await launchPenwick();
  try {
    const editor = await editorPage(app);
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await chooseFromClaudeMenu(app, 3);
    const page = await app.page('new-skill.html');
    const skillsFolder = path.join(app.home, '.claude/skills');
    await page.waitForFunction((folder) => document.getElementById('skill-parent').value === folder, {}, skillsFolder);
    await waitFor(async () => (await app.focusedWindowName()) === 'New Skill', { message: 'the New Skill window' });

    const shown = () =>
      page.evaluate(() => ({
        problem: document.getElementById('name-problem').textContent,
        create: !document.getElementById('create-skill').disabled,
      }));
    await typeText(app, 'PDF Tables');
    await waitFor(async () => (await shown()).problem !== '', { message: 'the name judged' });
    assert.deepEqual(await shown(), { problem: 'Use only letters, numbers, hyphens and underscores.', create: false });
    await shot(app, 'new-skill-bad-name');

    await app.xdotool('key', 'ctrl+a');
    await typeText(app, 'pdf-tables');
    await waitFor(async () => (await shown()).create, { message: 'Create enabled' });
    assert.equal((await shown()).problem, '');
    await shot(app, 'new-skill-good-name');
    await app.xdotool('key', 'Return');

    const skillMd = path.join(skillsFolder, 'pdf-tables', 'SKILL.md');
    await waitFor(async () => (await editor.evaluate(() => penwick.currentPath)) === skillMd, {
      message: 'the new SKILL.md open in the editor',
    });
    const text = await fs.readFile(skillMd, 'utf8');
    assert.match(text, /^---\nname: pdf-tables\ndescription:\n---\n/);
    assert.equal((await app.readSettings()).catalog.includes(path.dirname(skillMd)), true);

    // The same name again: the folder is there now, and Create stays off.
    await page.bringToFront();
    await page.evaluate(() => {
      const field = document.getElementById('skill-name');
      field.value = 'pdf-tables';
      field.dispatchEvent(new Event('input'));
    });
    await waitFor(async () => (await shown()).problem.startsWith('A folder named'), { message: 'the taken name refused' });
    assert.equal((await shown()).create, false);
  } finally {
    await app.close();
  }
});

test('Package Skill from a card, then Install from Package into the folder beside the settings', async () => {
  const app = await launchPenwick();
  try {
    await editorPage(app);
    const source = path.join(app.home, 'work', 'skill-creator');
    await fs.mkdir(path.join(source, 'scripts', '__pycache__'), { recursive: true });
    await fs.copyFile(path.join(corpusDir, 'skills', 'skill-creator', 'SKILL.md'), path.join(source, 'SKILL.md'));
    await fs.writeFile(path.join(source, 'scripts', 'run.py'), "print('hello')\n");
    await fs.writeFile(path.join(source, 'scripts', '__pycache__', 'run.pyc'), 'cache');
    await fs.mkdir(app.configDir, { recursive: true });
    await fs.writeFile(
      path.join(app.configDir, 'settings.json'),
      JSON.stringify({ sources: [], recent: [], show_frontmatter: true, catalog: [source] }),
    );
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction(() => document.querySelectorAll('#list .skill').length === 1, { timeout: 20000 });

    const target = path.join(app.home, 'out', 'skill-creator.skill');
    await fs.mkdir(path.dirname(target));
    await page.click('#list .skill button[data-action="package"]');
    await answerDialog(app, await waitForDialog(app, /^Save As\b/), target);
    const status = () => page.evaluate(() => document.getElementById('status').textContent);
    await waitFor(async () => (await status()).startsWith('Packed'), { message: 'the package written' });
    assert.equal(await status(), `Packed 2 files into ${target}: SKILL.md, scripts/run.py`);
    await shot(app, 'packed');

    // Install from Package… in the Claude menu: the open dialog, then the folder to unpack into.
    await chooseFromClaudeMenu(app, 5);
    await answerDialog(app, await waitForDialog(app, /^Open\b/), target);
    await page.waitForFunction(() => !document.getElementById('unpack-modal').hidden);
    const folder = path.join(app.configDir, 'skills');
    assert.equal(await page.evaluate(() => document.getElementById('unpack-folder').value), folder);
    await shot(app, 'unpack');
    await page.click('#unpack-go');
    await page.waitForFunction(() => !document.getElementById('install-modal').hidden);
    const copy = path.join(folder, 'skill-creator');
    assert.equal(await status(), `Unpacked 2 files into ${copy}.`);
    const { ['scripts/__pycache__/run.pyc']: cache, ...kept } = await filesBelow(source);
    assert.ok(cache);
    assert.deepEqual(await filesBelow(copy), kept);
    await shot(app, 'offered');

    // The offer installs the unpacked copy by link, as the Install button of a card does.
    await page.click('#install-go');
    const link = path.join(app.home, '.claude/skills/skill-creator');
    await waitFor(async () => (await fs.readlink(link).catch(() => null)) !== null, { message: 'the link' });
    assert.equal(await fs.realpath(link), copy);
  } finally {
    await app.close();
  }
});

test('Install from Package refuses a file that is no zip archive and writes nothing', async () => {
  const app = await launchPenwick();
  try {
    await editorPage(app);
    const archive = path.join(app.home, 'broken.skill');
    await fs.writeFile(archive, '---\nname: broken\n---\n');
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction(() => document.getElementById('list').textContent !== 'Loading…');
    await page.click('#install-package');
    await answerDialog(app, await waitForDialog(app, /^Open\b/), archive);
    await page.waitForFunction(() => !document.getElementById('unpack-modal').hidden);
    await page.click('#unpack-go');
    await page.waitForFunction(() => document.getElementById('unpack-err').textContent !== '');
    assert.equal(
      await page.evaluate(() => document.getElementById('unpack-err').textContent),
      'This file is not a zip archive that can be read: Not a zip archive.',
    );
    await shot(app, 'refused');
    await assert.rejects(fs.stat(path.join(app.configDir, 'skills')));
  } finally {
    await app.close();
  }
});
