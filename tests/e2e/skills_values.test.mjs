// The skills window shows each skill's declared name and description as YAML reads them, in the
// real program against real skill folders in a temporary home: a folded, a literal, a single- and a
// double-quoted description, comments after values (no false "Name mismatch"), a value continued
// on the next line, fences with trailing spaces, and a frontmatter YAML refuses, which still lists.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot } from './harness.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const DASH = '\u2014';

// Folder, SKILL.md text, and what the card shows: its description line, its tooltip and its badges.
const SKILLS = [
  {
    folder: 'folded',
    text: '---\nname: folded\ndescription: >\n  Folds these\n  two lines.\n---\n',
    description: 'Folds these two lines.',
    tooltip: 'Folds these two lines.\n',
  },
  {
    folder: 'literal',
    text: '---\nname: literal\ndescription: |-\n  First line.\n  Second line.\n---\n',
    description: 'First line. Second line.',
    tooltip: 'First line.\nSecond line.',
  },
  {
    folder: 'single-quoted',
    text: "---\nname: 'single-quoted'\ndescription: 'It''s for tables: rows and columns.'\n---\n",
    description: "It's for tables: rows and columns.",
  },
  {
    folder: 'double-quoted',
    text: '---\nname: "double-quoted"\ndescription: "Say \\"hi\\"\\tand caf\\u00e9."\n---\n',
    description: 'Say "hi" and caf\u00e9.',
    tooltip: 'Say "hi"\tand caf\u00e9.',
  },
  {
    folder: 'commented',
    text: '---\nname: commented # the folder\'s name\ndescription: Has comments. # not part of it\n---\n',
    description: 'Has comments.',
  },
  {
    folder: 'continued',
    text: '---\nname: continued\ndescription: Starts here\n  and goes on.\n---\n',
    description: 'Starts here and goes on.',
  },
  {
    folder: 'spaced-fences',
    text: '---  \nname: spaced-fences\ndescription: Fences with spaces after them.\n--- \n',
    description: 'Fences with spaces after them.',
  },
  {
    folder: 'broken',
    text: '---\nname: broken\ndescription: Use when: the user asks\n---\n',
    description: 'Use when: the user asks',
  },
];

test('the skills window shows declared names and descriptions as YAML reads them', async () => {
  const app = await launchPenwick();
  try {
    await editorPage(app);
    const catalog = [];
    for (const skill of SKILLS) {
      const dir = path.join(app.home, 'work', skill.folder);
      await fs.mkdir(dir, { recursive: true });
      await fs.writeFile(path.join(dir, 'SKILL.md'), skill.text);
      catalog.push(dir);
    }
    await fs.mkdir(app.configDir, { recursive: true });
    await fs.writeFile(
      path.join(app.configDir, 'settings.json'),
      JSON.stringify({ sources: [], recent: [], show_frontmatter: true, catalog }),
    );
    await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+shift+k');
    const page = await app.page('skills.html');
    await page.waitForFunction((n) => document.querySelectorAll('#list .skill').length === n, { timeout: 20000 }, SKILLS.length);

    const cards = await page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('#list .skill')].map((card) => [
          card.querySelector('.skill-name').textContent,
          {
            description: card.querySelector('.skill-desc').textContent,
            tooltip: card.querySelector('.skill-desc').title,
            mismatch: Boolean(card.querySelector('.badge.warn-name')),
            fixName: [...card.querySelectorAll('button')].some((b) => b.textContent === 'Fix name'),
          },
        ]),
      ),
    );
    for (const skill of SKILLS) {
      const card = cards[skill.folder];
      assert.ok(card, skill.folder);
      assert.equal(card.description, skill.description, `${skill.folder}: description`);
      assert.equal(card.tooltip, skill.tooltip ?? skill.description, `${skill.folder}: tooltip`);
      assert.equal(card.mismatch, false, `${skill.folder}: no name mismatch`);
      assert.equal(card.fixName, false, `${skill.folder}: no Fix name`);
    }

    // The frontmatter YAML refuses still lists, and its check says why in words.
    await page.waitForFunction(() => performance.getEntriesByName('skills-checked').length > 0, { timeout: 20000 });
    const broken = await page.evaluate(() => {
      const card = [...document.querySelectorAll('#list .skill')].find(
        (c) => c.querySelector('.skill-name').textContent === 'broken',
      );
      return [...card.querySelectorAll('.skill-problems li')].map((li) => li.textContent);
    });
    assert.deepEqual(broken, [
      'Line 3Put the value in quotes: a colon followed by a space starts a new key. ' +
        "Claude Code will not read this skill's name and description.",
    ]);
    await app.screenshot(path.join(shots, 'skills-values.png'));
  } finally {
    await app.close();
  }
});
