// Where skills live and which one Claude Code uses, in the real program against real skill folders
// in a temporary home: each card's scope, a same-name pair (the personal skill used, the project
// one shadowed), Claude Code's list of skills overflowing its budget with the dropped and cut
// descriptions marked, and the check profile chosen in the settings window changing the checks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot, corpusDir } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const DASH = '\u2014';

const skillText = (name, description, more = '') => `---\nname: ${name}\ndescription: ${description}\n${more}---\n\n# ${name}\n`;
const LONG = 'Writes reports. '.repeat(88).trim(); // 1,407 characters
const corpus = (name) => fs.readFile(path.join(corpusDir, 'skills', name, 'SKILL.md'), 'utf8');

// Folder under the home, its text, and the scope and marks its card shows. The personal and
// synced skills make Claude Code's list: 100 characters of names, a-long cut to 1,536, then four
// of the 1,407-character descriptions fit 8,000 and bulk-5 and bulk-6 do not; the short ones after
// them still fit.
const SKILLS = [
  { at: '.claude/skills/review', text: skillText('review', 'Reviews code.'), scope: 'Personal', marks: ['Used by Claude Code'] },
  { at: 'code/app/.claude/skills/review', text: skillText('review', 'Reviews the app.'), scope: 'Project', marks: ['Shadowed'] },
  {
    at: '.claude/skills/a-long',
    text: skillText('a-long', 'Handles tables. '.repeat(63).trim(), `when_to_use: ${'When asked. '.repeat(60).trim()}\n`),
    scope: 'Personal',
    marks: ['Description cut'],
  },
  ...[1, 2, 3, 4, 5, 6].map((n) => ({
    at: `.claude/skills/bulk-${n}`,
    text: skillText(`bulk-${n}`, LONG),
    scope: 'Personal',
    marks: n > 4 ? ['Description dropped'] : [],
  })),
  { at: '.claude/skills/synced/sync-me', text: skillText('sync-me', 'Kept in step.'), scope: 'Synced', marks: [] },
  { at: 'code/app/.claude/skills/frontend-design', from: 'frontend-design', scope: 'Project', marks: [] },
  { at: '.claude/plugins/cache/tools/skills/canvas-design', from: 'canvas-design', scope: 'Plugin', marks: [] },
  { at: 'code/app/.agents/skills/mcp-builder', from: 'mcp-builder', scope: 'Other agents', marks: [] },
  { at: 'downloads/claude-api', from: 'claude-api', scope: 'Elsewhere', marks: [] },
];

const folderOf = (skill) => path.basename(skill.at);

// What each card shows of its place, keyed by its folder's path.
const standings = (page) =>
  page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('#list .skill')].map((card) => {
        const dir = card.querySelector('.skill-meta').textContent.split('  \u00B7  ')[1];
        return [
          dir,
          {
            scope: card.querySelector('.standing.scope')?.textContent ?? null,
            marks: [...card.querySelectorAll('.standing:not(.scope)')].map((b) => b.textContent),
            note: card.querySelector('.skill-conflict')?.textContent ?? null,
            errors: [...card.querySelectorAll('.skill-problems li')].map((li) => li.textContent),
          },
        ];
      }),
    ),
  );

test('scopes, a same-name pair, the listing budget and the check profile', async () => {
  const app = await launchPenwick({ env: { TZ: 'UTC' } });
  try {
    await editorPage(app);
    const dirs = [];
    for (const skill of SKILLS) {
      const dir = path.join(app.home, skill.at);
      await fs.mkdir(dir, { recursive: true });
      await fs.writeFile(path.join(dir, 'SKILL.md'), skill.text ?? (await corpus(skill.from)));
      dirs.push(dir);
    }
    const catalog = dirs.filter((dir) => !dir.startsWith(path.join(app.home, '.claude/skills/')) || dir.includes('synced'));
    await fs.mkdir(app.configDir, { recursive: true });
    await fs.writeFile(
      path.join(app.configDir, 'settings.json'),
      JSON.stringify({ sources: [], recent: [], show_frontmatter: true, catalog }),
    );
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction(
      (n) => document.querySelectorAll('#list .skill .standing.scope').length === n,
      { timeout: 30000 },
      SKILLS.length,
    );
    await page.waitForFunction(() => performance.getEntriesByName('skills-checked').length > 0, { timeout: 30000 });

    const shown = await standings(page);
    const personalReview = dirs[0];
    for (const [i, skill] of SKILLS.entries()) {
      const card = shown[dirs[i]];
      assert.ok(card, `a card for ${skill.at}`);
      assert.equal(card.scope, skill.scope, `${skill.at}: scope`);
      assert.deepEqual(card.marks, skill.marks, `${skill.at}: marks`);
    }
    assert.equal(shown[dirs[1]].note, `Claude Code uses the \u201Creview\u201D in ${personalReview} instead of this one.`);
    assert.equal(shown[personalReview].note, `Also named \u201Creview\u201D, not used: ${dirs[1]}`);
    assert.equal(shown[dirs[2]].note, null);

    const budget = await page.evaluate(() => ({
      hidden: document.getElementById('budget').hidden,
      over: document.getElementById('budget').classList.contains('over'),
      text: document.querySelector('#budget .budget-text').textContent,
    }));
    assert.deepEqual(budget, {
      hidden: false,
      over: true,
      text:
        // 100 of names, 1,536 + 6 × 1,407 + 13 + 13 of descriptions
        "9 skills in Claude Code's list: 10,104 of about 8,000 characters. " +
        '2 descriptions dropped, 1 description cut: Claude will not see them in full.',
    });
    assert.ok(!shown[dirs.at(-1)].errors.some((text) => /reserved word/.test(text)), 'Claude Code allows "claude" in a name');
    await app.screenshot(path.join(shots, 'skills-standings.png'));
    await page.type('#filter', '/code/app/');
    await app.screenshot(path.join(shots, 'skills-standings-project.png'));
    await page.click('#filter', { clickCount: 3 });
    await page.keyboard.press('Backspace');

    // The profile chosen in the settings window: uploads refuse the word "claude" in a name, and
    // the open skills window checks again by it.
    await app.xdotool('windowfocus', '--sync', (await app.windowsNamed(`${DASH} Penwick$`))[0]);
    await app.xdotool('key', 'ctrl+comma');
    const settings = await app.page('settings.html');
    await settings.waitForFunction(() => document.querySelectorAll('#profiles input').length === 3);
    const choices = await settings.evaluate(() =>
      [...document.querySelectorAll('#profiles .choice')].map((row) => [
        row.querySelector('.choice-title').textContent,
        row.querySelector('input').checked,
      ]),
    );
    assert.deepEqual(choices, [
      ['Claude Code', true],
      ['Agent Skills standard', false],
      ['Claude apps and API', false],
    ]);
    await app.screenshot(path.join(shots, 'settings-profile.png'));
    await settings.click('#profiles input[value="claude-apps"]');
    await page.waitForFunction(
      (dir) =>
        [...document.querySelectorAll('#list .skill')]
          .find((card) => card.querySelector('.skill-meta').textContent.endsWith(dir))
          ?.querySelector('.skill-problems')
          ?.textContent.includes('reserved word'),
      { timeout: 30000 },
      dirs.at(-1),
    );
    const after = (await standings(page))[dirs.at(-1)];
    assert.ok(
      after.errors.some((text) => /reserved word/.test(text)),
      after.errors.join('\n'),
    );
    assert.equal((await page.evaluate(() => HostBridge.core.invoke('get_check_profile'))).profile, 'claude-apps');
  } finally {
    await app.close();
  }
});
