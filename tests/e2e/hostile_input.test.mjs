// Input that once went wrong quietly: an image pasted or dropped from a pipe, a huge file or under a
// name with a line break, beside a document whose name holds a backslash; a document styled to cover
// the window from the Markdown preview; a file named at start-up that cannot be opened.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { openFile, save, pasteDiskFile, pasteImage, commonmarkHtml, switchMode } from './editing.mjs';

const shot = (app, name) => app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', `hostile-input-${name}.png`));

// A 2×2 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAAhCQIBrzbXYgAAAABJRU5ErkJggg==',
  'base64',
);

const notices = (page) =>
  page.$$eval('#notices .notice', (list) =>
    list.map((n) => ({ kind: n.className.replace('notice ', ''), text: n.querySelector('.notice-text').textContent })));
const markdown = (page) => page.evaluate(() => penwick.editor.getMarkdown());
const pngsIn = (folder) => fs.readdirSync(folder).filter((name) => name.endsWith('.png')).sort();
const clearNotices = (page) => page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((n) => n.remove()));

describe('images pasted or dropped', () => {
  let app;
  let page;
  let outside; // files the page is handed from elsewhere on the disk
  const docs = () => path.join(app.home, 'docs');

  before(async () => {
    app = await launchPenwick({ files: { 'docs/notes.md': '# Notes\n', 'docs/sub/..\\evil.md': '# Evil\n' } });
    page = await editorPage(app);
    outside = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-dropped-'));
  });
  after(async () => {
    await app?.close();
    if (outside) fs.rmSync(outside, { recursive: true, force: true });
  });

  it('a document named with a backslash gets its images in its own folder, not the one above', async () => {
    const document = path.join(docs(), 'sub/..\\evil.md');
    assert.equal(await openFile(page, document), true);
    await pasteImage(page, PNG);
    const added = await waitFor(() => pngsIn(path.join(docs(), 'sub')).length === 1 && pngsIn(path.join(docs(), 'sub')), {
      message: 'the image beside the document',
    });
    assert.deepEqual(fs.readFileSync(path.join(docs(), 'sub', added[0])), PNG);
    assert.deepEqual(pngsIn(docs()), [], 'nothing written in the folder above');
    await waitFor(async () => (await markdown(page)).includes(`](${added[0]})`), { message: 'the link in the text' });
  });

  it('a name with line breaks gives a file and a link that CommonMark reads and the program serves', async () => {
    const document = path.join(docs(), 'notes.md');
    await openFile(page, document);
    const dropped = path.join(outside, 'two\nlines\r\n(1).png');
    fs.writeFileSync(dropped, PNG);
    await pasteDiskFile(page, dropped);
    const link = 'two%20lines%20%20%281%29.png';
    await waitFor(async () => (await markdown(page)).includes(`![image](${link})`), { message: 'the link in the text' });
    assert.deepEqual(fs.readFileSync(path.join(docs(), 'two lines  (1).png')), PNG);
    await save(page);
    const html = commonmarkHtml(fs.readFileSync(document, 'utf8'));
    assert.match(html, new RegExp(`<img src="${link.replace(/[()%.]/g, '\\$&')}" alt="image" />`), html);
    // Opened afresh, the preview draws the picture from the file through the link.
    await page.evaluate(() => penwick.doNew());
    await openFile(page, document);
    await switchMode(page, 'markdown');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
    await waitFor(
      () => page.evaluate(() => {
        const image = document.querySelector('.toastui-editor-md-preview img');
        return image && image.complete && image.naturalWidth === 2;
      }),
      { message: 'the picture drawn in the preview' },
    );
    await switchMode(page, 'wysiwyg');
  });

  const refusals = [
    {
      label: 'a named pipe is refused: no empty file is written or linked',
      make: (file) => execFileSync('mkfifo', [file]),
      name: 'pipe.png',
      reason: 'the dropped item holds no bytes, so there is no image to keep',
    },
    {
      label: 'an image of 1 GiB is refused at once, before it is read',
      make: (file) => {
        fs.writeFileSync(file, '');
        fs.truncateSync(file, 2 ** 30); // sparse: takes no room on the disk
      },
      name: 'huge.png',
      reason: 'the image is too large (1 GiB); images of up to 64 MiB are kept',
    },
  ];
  for (const { label, make, name, reason } of refusals) {
    for (const saved of [true, false]) {
      it(`${label} (${saved ? 'saved' : 'untitled'} document)`, async () => {
        await page.evaluate(() => penwick.doNew());
        if (saved) await openFile(page, path.join(docs(), 'notes.md'));
        await clearNotices(page);
        const before = await markdown(page);
        const filesBefore = pngsIn(docs());
        const dropped = path.join(outside, `${saved ? 'saved' : 'untitled'}-${name}`);
        make(dropped);
        await pasteDiskFile(page, dropped);
        const shown = await waitFor(async () => (await notices(page)).find((n) => n.kind === 'err'), {
          message: 'the refusal',
        });
        const where = saved ? ' beside \u201Cnotes.md\u201D' : '';
        assert.deepEqual(shown, { kind: 'err', text: `Could not save the image${where}: ${reason}` });
        if (!saved) await shot(app, 'refused-image');
        // A moment later still nothing was written or linked.
        await sleep(500);
        assert.deepEqual(pngsIn(docs()), filesBefore);
        assert.equal(await markdown(page), before);
      });
    }
  }
});

describe('a document styled to cover the window', () => {
  let app;
  let page;
  before(async () => {
    app = await launchPenwick({});
    page = await editorPage(app);
  });
  after(async () => app?.close());

  const COVER =
    '# Report\n\n<div id="cover" style="position:fixed;top:0;left:0;width:300px;height:120px;z-index:99999;' +
    'background:#c00;color:#fff">File damaged \u2014 click here</div>\n\n' +
    '<div id="wide" style="position:fixed;top:0;left:0;width:100vw;height:100vh;z-index:99999;background:#a00">Cover</div>\n\n' +
    '<p id="stuck" style="position: sticky !important; top: 0; z-index: 99999">Stuck</p>\n\nText after.\n';

  it('stays inside the Markdown preview', async () => {
    await switchMode(page, 'markdown');
    await page.evaluate((text) => penwick.editor.setMarkdown(text), COVER);
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
    await page.waitForSelector('.toastui-editor-md-preview #wide');
    await shot(app, 'contained-preview');
    const state = await page.evaluate(() => {
      const scroller = document.querySelector('.toastui-editor-md-preview');
      const preview = scroller.getBoundingClientRect();
      // The preview's whole scrolled content, of which the block must be a part.
      const content = { left: preview.left - scroller.scrollLeft, top: preview.top - scroller.scrollTop };
      content.right = content.left + scroller.scrollWidth;
      content.bottom = content.top + scroller.scrollHeight;
      const box = document.querySelector('.toastui-editor-md-preview #cover').getBoundingClientRect();
      // Every point of the window outside the preview, on a grid, shows something else.
      const reached = [];
      for (let x = 2; x < innerWidth; x += 20) {
        for (let y = 2; y < innerHeight; y += 20) {
          const inPreview = x >= preview.left && x < preview.right && y >= preview.top && y < preview.bottom;
          if (!inPreview && document.elementFromPoint(x, y)?.closest('#cover, #wide, #stuck')) reached.push([x, y]);
        }
      }
      return {
        inside: box.left >= content.left && box.top >= content.top && box.right <= content.right &&
          box.bottom <= content.bottom,
        box: [box.left, box.top, box.right, box.bottom].map(Math.round),
        preview: [content.left, content.top, content.right, content.bottom].map(Math.round),
        positions: ['#cover', '#wide', '#stuck'].map((id) =>
          getComputedStyle(document.querySelector(`.toastui-editor-md-preview ${id}`)).position),
        reached,
      };
    });
    assert.ok(state.inside, `the block ${state.box} within the preview ${state.preview}`);
    assert.deepEqual(state.positions, ['static', 'static', 'static']);
    assert.deepEqual(state.reached, [], 'no point outside the preview reaches the document');
    await switchMode(page, 'wysiwyg');
  });
});

describe('a file named at start-up that cannot be opened', () => {
  let outside;
  before(() => {
    outside = fs.mkdtempSync(path.join(os.tmpdir(), 'penwick-named-'));
    execFileSync('mkfifo', [path.join(outside, 'pipe')]);
  });
  after(() => fs.rmSync(outside, { recursive: true, force: true }));

  const cases = [
    { label: 'a named pipe', arg: () => path.join(outside, 'pipe'), shown: 'pipe',
      reason: () => `${path.join(outside, 'pipe')} is a named pipe, not a regular file` },
    { label: 'a device', arg: () => '/dev/zero', shown: 'zero', reason: () => '/dev/zero is a character device, not a regular file' },
    { label: 'a missing file', arg: () => 'missing.md', shown: 'missing.md', reason: () => 'No such file or directory (os error 2)' },
  ];
  for (const { label, arg, shown, reason } of cases) {
    it(`${label} is named in a notice; the page stays untitled`, async () => {
      const app = await launchPenwick({ args: [arg()] });
      try {
        const page = await editorPage(app);
        await page.waitForSelector('#notices .notice.err');
        assert.deepEqual(await notices(page), [{ kind: 'err', text: `Could not open \u201C${shown}\u201D: ${reason()}` }]);
        assert.equal(await page.title(), 'Untitled \u2014 Penwick');
      } finally {
        await app.close();
      }
    });
  }
});
