// A document's own files in the real program: its pictures beside it show in both modes and in
// printing, from the document's folder and nowhere else; a missing one is framed and named; its
// links are followed with Ctrl+click (a Markdown file opens in its tab, other files with the system's
// program, web addresses in the browser) while a plain click places the caret.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { activeTab, editorTabs, openFile, save, switchMode, typeInWysiwyg, pasteImage } from './editing.mjs';

const execFileAsync = promisify(execFile);
const shot = (app, name) => app.screenshot(path.join(repoRoot, 'tests/e2e/artifacts', `own-files-${name}.png`));

// A PNG of one colour; its size is what the page must report as the picture's natural size.
function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = zlib.deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0))]);
}

const LOGO = png(137, 41, [101, 163, 13]);
const DEEP = png(53, 29, [63, 98, 18]);
const OUTSIDE = png(71, 19, [185, 28, 28]);

const SKILL = [
  '---',
  'name: own-files',
  'description: A skill with its own pictures and links',
  '---',
  '',
  '# Own files',
  '',
  '![logo](img/logo.png)',
  '',
  '![deep](<img/sub folder/deep.png>)',
  '',
  '![gone](img/missing.png)',
  '',
  '![outside](../outside.png)',
  '',
  'See [the guide][g] and [the site](https://example.com/docs).',
  '',
  'The [figures](data.csv) and the [script](scripts/run.py).',
  '',
  '[g]: references/guide.md',
  '',
].join('\n');

const GUIDE = '# The guide\n\nGuide text.\n';

describe("a document's own files", () => {
  let app;
  let page;
  const skillDir = () => path.join(app.home, 'work/own-files');
  const skillFile = () => path.join(skillDir(), 'SKILL.md');

  before(async () => {
    app = await launchPenwick({
      files: {
        'work/own-files/SKILL.md': SKILL,
        'work/own-files/img/logo.png': LOGO,
        'work/own-files/img/sub folder/deep.png': DEEP,
        'work/own-files/references/guide.md': GUIDE,
        'work/own-files/data.csv': 'a,b\n1,2\n',
        'work/own-files/scripts/run.py': 'print("hi")\n',
        'work/outside.png': OUTSIDE,
        'work/other/other.md': '# Other\n\nNo pictures.\n',
      },
    });
    page = await editorPage(app);
    // The main window is shown after the splash; pictures are laid out for the screenshots then.
    await waitFor(async () => (await app.windowsNamed('Penwick$')).length > 0, { message: 'the main window' });
  });
  after(async () => app && app.close());

  // Each picture of the region as the page has it: loaded size, or the missing look and its tooltip.
  const pictures = (selector) =>
    page.evaluate((selector) => Promise.all([...document.querySelectorAll(`${selector} img[alt]`)]
      .filter((image) => !image.classList.contains('ProseMirror-separator'))
      .map(async (image) => {
        await image.decode().catch(() => {});
        await new Promise((done) => setTimeout(done, 0));
        return {
          alt: image.alt,
          natural: [image.naturalWidth, image.naturalHeight],
          missing: image.classList.contains('image-missing'),
          title: image.title,
        };
      })), selector);

  const EXPECTED = [
    { alt: 'logo', natural: [137, 41], missing: false, title: '' },
    { alt: 'deep', natural: [53, 29], missing: false, title: '' },
    { alt: 'gone', natural: [0, 0], missing: true,
      title: 'Missing picture: \u201Cimg/missing.png\u201D is not a picture beside the document or in a folder below it.' },
    { alt: 'outside', natural: [0, 0], missing: true,
      title: 'Missing picture: \u201C../outside.png\u201D is not a picture beside the document or in a folder below it.' },
  ];

  async function waitForPictures(selector, what) {
    return waitFor(async () => {
      const seen = await pictures(selector);
      return JSON.stringify(seen) === JSON.stringify(EXPECTED) && seen;
    }, { message: `the pictures of ${what} (${JSON.stringify(await pictures(selector))})` });
  }

  it('shows pictures beside the document at their own size in the rich editor and the preview', async () => {
    assert.equal(await openFile(page, skillFile()), true);
    await waitForPictures('#editor .toastui-editor-ww-container', 'the rich editor');
    await shot(app, 'rich-editor');

    await switchMode(page, 'markdown');
    await page.evaluate(() => [...document.querySelectorAll('.toastui-editor-md-tab-container .tab-item')]
      .find((tab) => tab.textContent.trim() === 'Preview').click());
    await waitForPictures('#editor .toastui-editor-md-preview', 'the Markdown preview');
    await shot(app, 'markdown-preview');
    await page.evaluate(() => [...document.querySelectorAll('.toastui-editor-md-tab-container .tab-item')]
      .find((tab) => tab.textContent.trim() === 'Write').click());
    await switchMode(page, 'wysiwyg');
  });

  it('prints the pictures beside the document into the PDF, and frames the missing ones', async () => {
    assert.equal(await openFile(page, skillFile()), true);
    const pdf = path.join(app.home, 'own-files.pdf');
    await page.evaluate((file) => penwick.exportPdfTo(file), pdf);
    assert.deepEqual(await page.$$eval('#notices .notice', (notices) => notices.map((n) => n.textContent)), []);
    // Each picture in the file, in the order of the document, at its own size.
    const { stdout } = await execFileAsync('pdfimages', ['-list', pdf]);
    const images = stdout.split('\n').slice(2).filter(Boolean).map((line) => line.trim().split(/\s+/))
      .map(([, , type, width, height]) => [type, Number(width), Number(height)]);
    // (The web engine draws a missing picture with a small icon of its own.)
    assert.deepEqual(images.filter(([type, width]) => type === 'image' && width > 20), [['image', 137, 41], ['image', 53, 29]]);
    // The missing ones stand as their framed text.
    const text = (await execFileAsync('pdftotext', ['-layout', pdf, '-'])).stdout;
    assert.match(text, /gone[\s\S]*outside/);
  });

  it('serves only pictures of the open document, each as it is', async () => {
    await openFile(page, skillFile());
    // What a picture element makes of an address: its size and the colour of its first pixel, or
    // that it did not load.
    const load = (links) => page.evaluate((links) => Promise.all(links.map((link) => new Promise((done) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        done([image.naturalWidth, image.naturalHeight, ...context.getImageData(0, 0, 1, 1).data.slice(0, 3)]);
      };
      image.onerror = () => done('refused');
      image.src = link.startsWith('/own/') ? new URL(link, location.href).href : penwick.modules.rendering.ownImageAddress(link);
    }))), links);

    const LINKS = {
      'img/logo.png': [137, 41, 101, 163, 13],
      'img/sub%20folder/deep.png': [53, 29, 63, 98, 18],
      './img//logo.png?v=2#top': [137, 41, 101, 163, 13],
      'data.csv': 'refused',
      'references/guide.md': 'refused',
      '../outside.png': 'refused',
      '%2E%2E/outside.png': 'refused',
      'img/../../outside.png': 'refused',
      [path.join(app.home, 'work/outside.png')]: 'refused',
      '/own/0123456789abcdef0123456789abcdef?link=img%2Flogo.png': 'refused',
    };
    const seen = await load(Object.keys(LINKS));
    assert.deepEqual(Object.fromEntries(Object.keys(LINKS).map((link, i) => [link, seen[i]])), LINKS);

    // Another document's pictures come from its own folder: the same link names nothing there.
    await openFile(page, path.join(app.home, 'work/other/other.md'));
    assert.deepEqual(await load(['img/logo.png']), ['refused']);
  });

  it('a pasted picture still shows after the document is opened again', async () => {
    await openFile(page, skillFile());
    await pasteImage(page, png(29, 31, [14, 116, 144]));
    await waitFor(() => page.evaluate(() => /!\[image\]\(image-[0-9-]+\.png\)/.test(penwick.editor.getMarkdown())),
      { message: 'the pasted picture linked in the text' });
    await save(page);
    await openFile(page, path.join(app.home, 'work/other/other.md'));
    await openFile(page, skillFile());
    const pasted = await waitFor(() => page.evaluate(async () => {
      const image = document.querySelector('#editor .toastui-editor-ww-container img[alt="image"]');
      if (!image) return null;
      await image.decode().catch(() => {});
      return image.naturalWidth > 0 && { natural: [image.naturalWidth, image.naturalHeight], src: image.src };
    }), { message: 'the pasted picture after opening the document again' });
    assert.deepEqual(pasted.natural, [29, 31]);
    assert.match(pasted.src, /^penwick:\/\/app\/own\/[0-9a-f]{32}\?link=image-/, 'drawn from the file, not from memory');
    // The document is left as the tests found it.
    fs.writeFileSync(skillFile(), SKILL);
  });

  describe('links', () => {
    // Clicks the middle of the first piece of text in the region that reads `text`, as a person does.
    async function clickText(selector, text, { ctrl = false } = {}) {
      const point = await page.evaluate(async (selector, text) => {
        const root = document.querySelector(selector);
        const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.data.indexOf(text);
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + text.length);
          range.startContainer.parentElement.scrollIntoView({ block: 'center', behavior: 'instant' });
          // Measured once it stays put: the skill's problems, shown above the editor a moment after
          // an open, move the text down.
          let box = null;
          for (let still = 0; still < 5;) {
            await new Promise((done) => setTimeout(done, 50));
            const now = range.getBoundingClientRect();
            still = box && now.top === box.top && now.left === box.left ? still + 1 : 0;
            box = now;
          }
          return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
        }
        return null;
      }, selector, text);
      assert.ok(point, `"${text}" in ${selector}`);
      if (ctrl) await page.keyboard.down('Control');
      await page.mouse.click(point.x, point.y);
      if (ctrl) await page.keyboard.up('Control');
    }

    const opened = async () => (await app.openedUrls()).slice();
    const state = () => page.evaluate(() => ({ path: penwick.currentPath, dirty: penwick.dirty, title: document.title }));
    const guide = () => path.join(skillDir(), 'references/guide.md');

    // Each place a link can be clicked: the region, the text clicked, and how to get there.
    const PLACES = [
      { name: 'the rich editor', selector: '#editor .toastui-editor-ww-container .ProseMirror', mode: 'wysiwyg' },
      { name: 'the Markdown editor', selector: '#editor .toastui-editor-md-container .ProseMirror', mode: 'markdown' },
      { name: 'the source editor', selector: '#source-view', mode: 'source' },
    ];

    // Brings the tab that holds the file to the front, as the host does for any open of it.
    const showTab = (file) => page.evaluate((p) => penwick.modules.ownFiles.openAnswered({ edit: p }), file);

    async function openIn(place) {
      await page.evaluate((source) => {
        penwick.sourceEditorLength = source ? 100 : 200000;
      }, place.mode === 'source');
      assert.equal(await openFile(page, skillFile()), true);
      await showTab(skillFile());
      await page.waitForFunction(() => document.visibilityState === 'visible');
      if (place.mode !== 'source' && (await page.evaluate(() => penwick.editor.mode)) !== place.mode) {
        await switchMode(page, place.mode);
      }
      assert.equal(await page.evaluate(() => penwick.modules.state.sourceShown), place.mode === 'source');
      // The open puts the view and the caret at the top on the frames after it; a click before then
      // would be moved back to the top.
      await sleep(600);
    }

    after(async () => {
      await page.evaluate(() => {
        penwick.sourceEditorLength = 200000;
      });
    });

    for (const place of PLACES) {
      it(`in ${place.name}: a plain click places the caret; Ctrl+click opens a reference link's Markdown file in its tab`, async () => {
        await openIn(place);
        const before = await opened();
        const guideText = 'the guide';
        await clickText(place.selector, guideText);
        // The caret is where the click landed: in the line of the link (the editor takes the click
        // on its own time).
        const caretLine = () => page.evaluate(() => {
          if (penwick.modules.state.sourceShown) return penwick.modules.sourceEditor.sourceView.state.doc.lineAt(penwick.modules.sourceEditor.sourceView.state.selection.main.head).text;
          const view = penwick.editor.isWysiwygMode() ? penwick.editor.wwEditor.view : penwick.editor.mdEditor.view;
          return view.state.selection.$head.parent.textContent;
        });
        await waitFor(async () => /^See \[?the guide/.test(await caretLine()), { message: 'the caret in the line of the link' });
        await sleep(400);
        assert.equal((await state()).path, skillFile(), 'a plain click stays in the document');
        assert.deepEqual(await opened(), before, 'a plain click opens nothing');

        await clickText(place.selector, guideText, { ctrl: true });
        const guideTab = await activeTab(app, guide());
        assert.notEqual(guideTab, page, 'the guide in a tab of its own');
        assert.equal(await guideTab.evaluate(() => document.title), 'guide.md \u2014 Penwick');
        assert.equal((await state()).path, skillFile(), 'the document stays open in its tab');
        assert.deepEqual(await opened(), before, 'a Markdown file opens in Penwick, not with the system');
        await shot(app, `followed-${place.mode}`);
      });

      it(`in ${place.name}: Ctrl+click sends a web link to the browser and a data file to the system's program`, async () => {
        await openIn(place);
        await clickText(place.selector, 'the site', { ctrl: true });
        await waitFor(async () => (await opened()).at(-1) === 'https://example.com/docs', { message: 'the web link opened' });

        await clickText(place.selector, 'figures', { ctrl: true });
        await waitFor(async () => (await opened()).at(-1) === path.join(skillDir(), 'data.csv'),
          { message: 'the data file handed to the system' });

        // A script is not run: its folder is shown instead, and the page says so.
        await clickText(place.selector, 'script', { ctrl: true });
        await waitFor(async () => (await opened()).at(-1) === path.join(skillDir(), 'scripts'),
          { message: "the script's folder shown" });
        const notice = await page.evaluate(() => [...document.querySelectorAll('#notices .notice')].map((n) => n.textContent).join('\n'));
        assert.match(notice, /\u201Crun\.py\u201D could run as a program, so its folder was opened instead\./);
        assert.equal((await state()).path, skillFile());
      });
    }

    it("following a link leaves the document in its tab with its unsaved changes", async () => {
      await openIn(PLACES[0]);
      await typeInWysiwyg(page, 'See ', 'Typed here. ');
      await waitFor(async () => (await state()).dirty, { message: 'the typing' });
      await clickText(PLACES[0].selector, 'the guide', { ctrl: true });
      // The guide's tab from the first follow is shown again rather than a second one made.
      const guideTab = await activeTab(app, guide());
      assert.equal((await editorTabs(app)).filter((tab) => tab.path === guide()).length, 1, 'one tab for the guide');
      assert.notEqual(guideTab, page);
      assert.equal((await state()).path, skillFile());
      assert.equal((await state()).dirty, true, 'the changes stay unsaved in their tab');
      assert.match(await page.evaluate(() => penwick.editor.getMarkdown()), /See Typed here\. \[the guide\]/);
      assert.equal(fs.readFileSync(skillFile(), 'utf8'), SKILL, 'nothing was written');
      await showTab(skillFile());
      await page.evaluate(() => penwick.doNew());
    });

    it('a link that leads out of the folder, or to nothing, is not followed and says why', async () => {
      await openIn(PLACES[0]);
      const before = await opened();
      for (const [link, why] of [
        ['../other/other.md', /leads out of the document's folder/],
        ['/etc/passwd', /leads out of the document's folder/],
        ['references/missing.md', /does not exist beside the document/],
        ['javascript:alert(1)', /are not opened/],
      ]) {
        await page.evaluate((link) => penwick.modules.ownFiles.followLink(link), link);
        const text = await page.evaluate(() => document.querySelector('#notices .notice[data-key="link"]')?.textContent ?? '');
        assert.match(text, /^The link was not followed: /, link);
        assert.match(text, why, link);
      }
      assert.equal((await state()).path, skillFile());
      assert.deepEqual(await opened(), before);
    });
  });

  it('finds the link written where a click lands, in every Markdown form', async () => {
    // Each case: the text, with "|" where the click lands, and the destination followed (or null).
    const CASES = [
      ['[a](x.md) and [b](|y.md)', 'y.md'],
      ['[a](x.md) an|d [b](y.md)', null],
      ['![pic](img/|a.png)', 'img/a.png'],
      ['[![badge](b|adge.svg)](page.md)', 'badge.svg'],
      ['[![badge](badge.svg)](pa|ge.md)', 'page.md'],
      ['[text](<my |file.md> "Title")', 'my file.md'],
      ['[text](a\\(1\\)|.md)', 'a(1).md'],
      ['[text](a_(1)|.md)', 'a_(1).md'],
      ['[Fu|ll][Ref]\n\n[ref]: full.md', 'full.md'],
      ['[Coll|apsed][]\n\n[collapsed]: collapsed.md', 'collapsed.md'],
      ['[Short|cut] text\n\n[shortcut]: <short cut.md>', 'short cut.md'],
      ['[many   wor|ds]\n\n[Many Words]: words.md', 'words.md'],
      ['[unde|fined]', null],
      ['- [|x] a task', null],
      ['[g]|: references/guide.md', 'references/guide.md'],
      ['[g]: references/gu|ide.md', 'references/guide.md'],
      ['[first|]\n\n[first]: one.md\n[first]: two.md', 'one.md'],
      ['<https://exa|mple.com/a>', 'https://example.com/a'],
      ['<some|one@example.com>', 'mailto:someone@example.com'],
      ['see https://example.com/p|age.html.', 'https://example.com/page.html'],
      ['\\[not a |link\\](x.md)', null],
    ];
    const results = await page.evaluate((cases) => cases.map(([marked]) => {
      const offset = marked.indexOf('|');
      return penwick.modules.ownFiles.linkAt(marked.slice(0, offset) + marked.slice(offset + 1), offset);
    }), CASES);
    assert.deepEqual(results, CASES.map(([, expected]) => expected));
  });
});
