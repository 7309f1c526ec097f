// Installing: `cmake --install` into a temporary prefix, the installed program started the way a file
// manager's "Open With" starts it, and the .deb that CPack makes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, repoRoot } from './harness.mjs';

const run = promisify(execFile);
const buildDir = path.join(repoRoot, 'build');
const APP_ID = 'dev.penwick.editor';
let prefix;

before(async () => {
  prefix = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-prefix-'));
  await run('cmake', ['--install', buildDir, '--prefix', prefix], { maxBuffer: 1 << 24 });
});

after(async () => {
  if (prefix) await fs.rm(prefix, { recursive: true, force: true });
});

// The desktop entry as key-value pairs of its main group.
async function desktopEntry(file) {
  const entry = {};
  for (const line of (await fs.readFile(file, 'utf8')).split('\n')) {
    const match = /^([A-Za-z]+)=(.*)$/.exec(line);
    if (match) entry[match[1]] = match[2];
  }
  return entry;
}

test('the install puts the program, the desktop entry and every icon size in place', async () => {
  const expected = [
    'bin/penwick',
    `share/applications/${APP_ID}.desktop`,
    `share/metainfo/${APP_ID}.metainfo.xml`,
    `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    ...[16, 24, 32, 48, 64, 128, 256, 512].map((n) => `share/icons/hicolor/${n}x${n}/apps/${APP_ID}.png`),
    // The spelling dictionary the program falls back to, converted for the web engine.
    'share/penwick/qtwebengine_dictionaries/en-US.bdic',
  ];
  for (const file of expected) {
    const stat = await fs.stat(path.join(prefix, file));
    assert.ok(stat.size > 0, `${file} is empty`);
  }
  const { stdout } = await run('identify', [path.join(prefix, `share/icons/hicolor/48x48/apps/${APP_ID}.png`)]);
  assert.match(stdout, / 48x48 /);

  const desktopFile = path.join(prefix, `share/applications/${APP_ID}.desktop`);
  await run('desktop-file-validate', [desktopFile]);
  const entry = await desktopEntry(desktopFile);
  assert.equal(entry.Name, 'Penwick');
  assert.ok(entry.Comment);
  assert.equal(entry.Icon, APP_ID);
  assert.match(entry.Exec, /^penwick %F$/);
  assert.ok(entry.MimeType.split(';').includes('text/markdown'));
});

test('"Open With" starts the installed program on the chosen Markdown file', async () => {
  const entry = await desktopEntry(path.join(prefix, `share/applications/${APP_ID}.desktop`));
  const [program, ...rest] = entry.Exec.split(' ');
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-doc-'));
  const file = path.join(folder, 'plan.md');
  await fs.writeFile(file, '# Plan\n\nShip it.\n');
  // A file manager puts the absolute paths of the chosen files in place of %F.
  const app = await launchPenwick({
    binary: path.join(prefix, 'bin', program),
    args: rest.flatMap((word) => (word === '%F' ? [file] : [word])),
  });
  try {
    const page = await editorPage(app);
    await waitFor(() => page.evaluate(() => document.title === 'plan.md — Penwick'), { message: 'the file open' });
    assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /Ship it\./);
  } finally {
    await app.close();
    await fs.rm(folder, { recursive: true, force: true });
  }
});

test('CPack makes a .deb whose dependencies are Debian packages', async () => {
  const out = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-deb-'));
  try {
    await run('cpack', ['--config', path.join(buildDir, 'CPackConfig.cmake'), '-B', out], {
      cwd: buildDir,
      maxBuffer: 1 << 24,
    });
    const debs = (await fs.readdir(out)).filter((f) => f.endsWith('.deb'));
    assert.equal(debs.length, 1, `packages: ${debs}`);
    const deb = path.join(out, debs[0]);
    const { stdout: listing } = await run('dpkg-deb', ['-c', deb], { maxBuffer: 1 << 24 });
    for (const file of ['./usr/bin/penwick', `./usr/share/applications/${APP_ID}.desktop`,
      `./usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`, './usr/share/penwick/qtwebengine_dictionaries/en-US.bdic']) {
      assert.ok(listing.includes(file), `${file} missing from the package`);
    }
    const { stdout: depends } = await run('dpkg-deb', ['-f', deb, 'Depends']);
    const names = depends.split(',').map((d) => d.trim().split(/[ (|]/)[0]).filter(Boolean);
    assert.ok(names.some((n) => n.startsWith('libqt6webengine')), `Depends: ${depends}`);
    for (const name of names) {
      // Every dependency is a package that Debian's archive knows.
      await run('apt-cache', ['show', name]);
    }
  } finally {
    await fs.rm(out, { recursive: true, force: true });
  }
});
