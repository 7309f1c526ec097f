// The system's request to end (SIGTERM) ends the program as Quit does: the unsaved edit typed a
// moment before is kept as a draft and comes back, and the private folder that carried the page's
// bulk data to the host is gone.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor } from './harness.mjs';
import { openFile, pageState, typeInWysiwyg } from './editing.mjs';

const NOTE = '# Note\n\nA line to edit.\n';
const transferFolders = (tmp) => fs.readdirSync(tmp).filter((name) => /^Penwick-/.test(name));

describe('SIGTERM ends the program the way Quit does', () => {
  it('keeps the unsaved edit as a draft and leaves no transfer folder behind', async () => {
    // Its own temporary folder, so that the folders of other programs do not count.
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-tmpdir-'));
    let app = await launchPenwick({ files: { 'notes/note.md': NOTE }, env: { TMPDIR: tmp } });
    const note = path.join(app.home, 'notes/note.md');
    try {
      const page = await editorPage(app);
      assert.deepEqual(transferFolders(tmp), [], 'no folder before the page sends bulk data');
      // A large text leaves the page as a blob, downloaded into the private folder.
      const large = path.join(app.home, 'notes/large.md');
      await page.evaluate((p) => HostBridge.core.invoke('write_file', { path: p, contents: 'x'.repeat(200000) }), large);
      assert.equal(fs.statSync(large).size, 200000);
      assert.equal(transferFolders(tmp).length, 1, 'the folder made for the transfer');

      await openFile(page, note);
      // Typed just before the signal: no draft timer has kept it yet.
      await typeInWysiwyg(page, 'A line', ' typed before the signal');
      app.proc.kill('SIGTERM');
      const ended = await Promise.race([app.exited, new Promise((resolve) => setTimeout(() => resolve('still running'), 4500))]);
      assert.deepEqual(ended, { code: 0, signal: null }, 'it ended by itself, as after Quit');
      assert.deepEqual(transferFolders(tmp), [], 'the transfer folder removed');
      assert.equal(fs.readFileSync(note, 'utf8'), NOTE, 'nothing written without a save');
    } finally {
      await app.close({ keepHome: true });
    }

    app = await launchPenwick({ home: app.home });
    try {
      const page = await editorPage(app);
      await waitFor(async () => (await pageState(page)).dirty, { message: 'the draft brought back' });
      assert.equal((await pageState(page)).path, note);
      assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /A line typed before the signal to edit\./);
    } finally {
      await app.close();
      fs.rmSync(tmp, { recursive: true, force: true });
    }
  });
});
