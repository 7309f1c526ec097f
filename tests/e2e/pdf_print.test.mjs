// Save as PDF and Print of the editor page in the real program: started from the native menu's
// accelerators, answered in the native dialogs, and checked in the files they write with poppler's
// pdfinfo, pdfimages and pdftotext.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, waitFor, repoRoot } from './harness.mjs';
import { startFocused, waitForDialog, waitForGone, answerFileDialog, DASH } from './desktop.mjs';

const execFileAsync = promisify(execFile);
const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const SLOW = { timeout: 240000, interval: 250 };

async function pdfInfo(file) {
  const { stdout } = await execFileAsync('pdfinfo', [file]);
  return { pages: Number(/^Pages:\s+(\d+)/m.exec(stdout)[1]), a4: /^Page size:.*\(A4\)/m.test(stdout) };
}

// The page number of every image in the file.
async function imagePages(file) {
  const { stdout } = await execFileAsync('pdfimages', ['-list', file]);
  return stdout
    .split('\n')
    .slice(2)
    .filter(Boolean)
    .map((line) => line.trim().split(/\s+/))
    .map(([pageNumber, , type, width, , , , , enc]) => ({ page: Number(pageNumber), type, width: Number(width), enc }));
}

const pdfText = async (file) => (await execFileAsync('pdftotext', ['-layout', file, '-'])).stdout;

// A file that exists and has stopped growing.
async function finishedFile(file) {
  let last = -1;
  return waitFor(async () => {
    const size = (await fs.stat(file).catch(() => null))?.size ?? 0;
    const done = size > 0 && size === last;
    last = size;
    return done;
  }, { ...SLOW, interval: 1000, message: `${file} written` });
}

// Paragraphs of plain prose, enough for a few pages.
const prose = (count, word = 'text') =>
  Array.from({ length: count }, (_, i) => `Paragraph ${i + 1} with some ${word} that runs on for a while, `.repeat(4).trim())
    .join('\n\n');

describe('Save as PDF', () => {
  let ctx;
  let app;
  let page;
  const consoleLines = [];

  before(async () => {
    ctx = await startFocused({ files: { 'docs/Notes.MD': prose(24) + '\n' }, args: ['docs/Notes.MD'] });
    ({ app, page } = ctx);
    page.on('console', (message) => consoleLines.push(message.text()));
    await waitFor(async () => (await page.title()) === `Notes.MD ${DASH} Penwick`, { message: 'the file opened' });
  });
  after(async () => ctx && ctx.app.close());

  const state = () =>
    page.evaluate(() => ({ title: document.title, dirty, currentPath, strays: document.querySelectorAll('body > .markdown-body').length }));

  it('proposes the skill name, else the file name, else "document", as a PDF name', async () => {
    const CASES = [
      ['pdf-tools', null, 'pdf-tools.pdf'],
      ['  pdf-tools  ', '/x/Notes.md', 'pdf-tools.pdf'],
      ['', '/home/me/Notes.MD', 'Notes.pdf'],
      ['', null, 'Untitled.pdf'],
      ['report.txt', null, 'report.pdf'],
      ['', 'C:\\docs\\Plan.Markdown', 'Plan.pdf'],
      ['', '/home/me/archive.tar', 'archive.tar.pdf'],
      ['', '/home/me/folder/', 'document.pdf'],
      ['team/skill', null, 'team-skill.pdf'],
    ];
    for (const [name, file, expected] of CASES) {
      assert.equal(await page.evaluate((name, file) => pdfFileName(name, file), name, file), expected, `${name} / ${file}`);
    }
  });

  it('writes an A4 PDF through the save dialog, one image per page, and changes nothing else', async () => {
    const before = await state();
    const recent = (await app.readSettings()).recent;
    const expectedPages = await page.evaluate(() => Math.ceil(layOutPdfContainer(buildPdfContainer()).height / PDF_PAGE_H));
    assert.ok(expectedPages >= 2, `a document of ${expectedPages} pages`);

    // The proposal, Notes.pdf in the last folder used (the home), accepted as it stands.
    await app.xdotool('key', 'ctrl+shift+p');
    const dialog = await waitForDialog(app, /^Save\b/);
    await app.screenshot(path.join(shots, 'pdf-save-dialog.png'));
    await app.xdotool('key', 'Return');
    await waitForGone(app, dialog.id);
    const file = path.join(app.home, 'Notes.pdf');
    await finishedFile(file);

    assert.deepEqual(await pdfInfo(file), { pages: expectedPages, a4: true });
    const images = await imagePages(file);
    assert.deepEqual(images.map((image) => image.page), Array.from({ length: expectedPages }, (_, i) => i + 1));
    assert.ok(images.every((image) => image.type === 'image' && image.enc === 'jpeg' && image.width === 1406), JSON.stringify(images[0]));

    await waitFor(async () => (await state()).strays === 0, { message: 'the container gone' });
    assert.deepEqual(await state(), before);
    assert.deepEqual((await app.readSettings()).recent, recent);
    assert.equal(await page.$$eval('#notices .notice', (notices) => notices.length), 0);
  });

  it('writes to a path typed into the dialog, under the skill name', async () => {
    await page.evaluate(() => (document.getElementById('fm-name').value = 'pdf-tools'));
    const folder = path.join(app.home, 'out');
    await fs.mkdir(folder);
    await app.xdotool('key', 'ctrl+shift+p');
    await answerFileDialog(app, await waitForDialog(app, /^Save\b/), path.join(folder, 'typed.pdf'));
    await finishedFile(path.join(folder, 'typed.pdf'));
    assert.equal((await pdfInfo(path.join(folder, 'typed.pdf'))).a4, true);
  });

  it('shows a notice when the file cannot be written, and logs it', async () => {
    // A link to a place inside a plain file: the dialog takes it, the write fails.
    await fs.writeFile(path.join(app.home, 'plain-file'), 'not a folder');
    const broken = path.join(app.home, 'broken.pdf');
    await fs.symlink(path.join(app.home, 'plain-file', 'inside.pdf'), broken);
    const before = await state();
    consoleLines.length = 0;

    await app.xdotool('key', 'ctrl+shift+p');
    await answerFileDialog(app, await waitForDialog(app, /^Save\b/), broken);
    const notice = await waitFor(
      () => page.evaluate(() => {
        const el = document.querySelector('#notices .notice.err');
        return el && el.querySelector('.notice-text').textContent;
      }),
      { ...SLOW, message: 'the failure notice' },
    );
    assert.equal(notice, 'The PDF was not saved: Not a directory (os error 20)');
    assert.ok(consoleLines.some((line) => line.startsWith('PDF export failed')), consoleLines.join('\n'));
    await app.screenshot(path.join(shots, 'pdf-write-failed.png'));
    assert.deepEqual(await state(), before);
    assert.equal((await fs.lstat(broken)).isSymbolicLink(), true);
  });

  it('shows a notice when the drawing fails, and leaves nothing over the page', async () => {
    consoleLines.length = 0;
    const outcome = await page.evaluate(async (file) => {
      // The drawing fails inside the renderer, after it has laid its layer over the page.
      const real = hideBlocksOutside;
      window.hideBlocksOutside = () => () => {
        throw new Error('the drawing broke');
      };
      try {
        await exportPdfTo(file);
      } finally {
        window.hideBlocksOutside = real;
      }
      const middle = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
      return {
        notice: document.querySelector('#notices .notice.err .notice-text')?.textContent ?? null,
        layers: document.querySelectorAll('.html2pdf__overlay, .html2canvas-container, body > .markdown-body').length,
        middleInEditor: !!middle?.closest('#editor'),
      };
    }, path.join(app.home, 'never.pdf'));
    assert.deepEqual(outcome, { notice: 'The PDF was not saved: the drawing broke', layers: 0, middleInEditor: true });
    assert.ok(consoleLines.some((line) => line.startsWith('PDF export failed')), consoleLines.join('\n'));
    await assert.rejects(fs.stat(path.join(app.home, 'never.pdf')));
  });

  it('puts the name and description above the document as text, never markup', async () => {
    const header = (name, description) =>
      page.evaluate((name, description) => {
        document.getElementById('fm-name').value = name;
        document.getElementById('fm-desc').value = description;
        const pdf = buildPdfContainer().querySelector('.fm-print');
        const print = document.createElement('div');
        print.appendChild(renderDocHtml());
        const printed = print.querySelector('.fm-print');
        const describe = (el) =>
          el && {
            html: el.innerHTML.replace(/ style="[^"]*"/g, ''),
            style: el.getAttribute('style'),
            heading: el.querySelector('h1')?.getAttribute('style') ?? null,
            paragraph: el.querySelector('p')?.getAttribute('style') ?? null,
          };
        return { pdf: describe(pdf), print: describe(printed), firstBlockOfPrint: print.firstElementChild.className };
      }, name, description);

    const hostile = await header('<b>pdf</b> & "tools"', '  <img src=x onerror="window.__ran=1"> makes PDFs  ');
    const html = '<h1>&lt;b&gt;pdf&lt;/b&gt; &amp; "tools"</h1><p>&lt;img src=x onerror="window.__ran=1"&gt; makes PDFs</p>';
    assert.deepEqual(hostile.pdf, {
      html,
      style: 'margin: 0px 0px 18px; padding: 0px 0px 12px; border-bottom: 1px solid rgb(221, 221, 221);',
      heading: 'margin: 0px 0px 4px;',
      paragraph: 'margin: 0px; color: rgb(85, 85, 85);',
    });
    assert.deepEqual(hostile.print, { html, style: null, heading: null, paragraph: null });
    assert.equal(await page.evaluate(() => window.__ran ?? null), null);

    const onlyName = await header('solo', '   ');
    assert.equal(onlyName.pdf.html, '<h1>solo</h1>');
    const none = await header('  ', '');
    assert.deepEqual([none.pdf, none.print, none.firstBlockOfPrint], [null, null, 'toastui-editor-contents']);
  });
});

describe('the page spacers', () => {
  let app;
  let page;
  before(async () => {
    app = await launchPenwick();
    page = await editorPage(app);
  });
  after(async () => app && app.close());

  // Lays out a container of plain blocks, each [height, top margin] in px; answers the blocks' tops
  // and the spacers, each with the index of the block that it precedes.
  const layOut = (blocks) =>
    page.evaluate((blocks) => {
      const container = document.createElement('div');
      container.className = 'markdown-body';
      container.style.width = PDF_CONTENT_W + 'px';
      for (const [height, marginTop = 0] of blocks) {
        const block = document.createElement('div');
        block.style.height = height + 'px';
        block.style.marginTop = marginTop + 'px';
        container.appendChild(block);
      }
      const originals = Array.from(container.children);
      const layout = layOutPdfContainer(container);
      const all = Array.from(container.children);
      return {
        H: PDF_PAGE_H,
        tops: originals.map((block) => layout.blocks[all.indexOf(block)].top),
        spacers: all
          .filter((el) => el.className === 'pdf-spacer')
          .map((el) => [originals.indexOf(el.nextElementSibling), parseFloat(el.style.height)]),
      };
    }, blocks);

  // H, a page's content height, is 271/186 × 703 ≈ 1024.27; its last 10 px start at about 1014.27.
  const CASES = [
    { name: 'a block ending just before the slack stays', blocks: [[1000], [14]], tops: () => [0, 1000], spacers: () => [] },
    { name: 'a block crossing the page end starts 4 px into the next page', blocks: [[1000], [20]],
      tops: (H) => [0, H + 4], spacers: (H) => [[1, H + 4 - 1000]] },
    { name: 'a block ending within the last 10 px moves too', blocks: [[1010], [5]],
      tops: (H) => [0, H + 4], spacers: (H) => [[1, H + 4 - 1010]] },
    { name: 'a block taller than a page stays; the next is measured against the page where it ends',
      blocks: [[500], [1500], [100]], tops: (H) => [0, 500, 2 * H + 4], spacers: (H) => [[2, 2 * H + 4 - 2000]] },
    { name: 'after a tall block the next ones fill the page where it ended', blocks: [[300], [3000], [10], [700]],
      tops: () => [0, 300, 3300, 3310], spacers: () => [] },
    { name: 'a block wholly below the page end gets an empty spacer, and the page advances',
      blocks: [[500], [20, 700], [20], [790]], tops: () => [0, 1200, 1220, 1240], spacers: () => [[1, 0]] },
  ];

  for (const testCase of CASES) {
    it(testCase.name, async () => {
      const { H, tops, spacers } = await layOut(testCase.blocks);
      // Layout rounds lengths down to 1/64 px.
      const near = (actual, expected) =>
        actual.length === expected.length && actual.every((value, i) => Math.abs(value - expected[i]) <= 1 / 64);
      assert.ok(near(tops, testCase.tops(H)), `tops ${tops}, expected ${testCase.tops(H)}`);
      assert.deepEqual(spacers.map(([before]) => before), testCase.spacers(H).map(([before]) => before));
      assert.ok(near(spacers.map(([, height]) => height), testCase.spacers(H).map(([, height]) => height)), JSON.stringify(spacers));
    });
  }

  it('leaves no block of a real document across a page end, and ends with the tail', async () => {
    const codeLines = Array.from({ length: 70 }, (_, i) => `line ${i + 1} of a long code block`).join('\n');
    const markdown = `# Title\n\n${prose(14)}\n\n\`\`\`\n${codeLines}\n\`\`\`\n\n${prose(14, 'more text')}\n`;
    const blocks = await page.evaluate((markdown) => {
      editor.setMarkdown(markdown, false);
      const container = buildPdfContainer();
      const layout = layOutPdfContainer(container);
      return Array.from(container.children, (el, i) => ({
        tag: el.tagName,
        className: el.className,
        height: el.getBoundingClientRect().height || layout.blocks[i].bottom - layout.blocks[i].top,
        ...layout.blocks[i],
      }));
    }, markdown);
    const H = await page.evaluate(() => PDF_PAGE_H);
    const tall = blocks.filter((block) => block.bottom - block.top > H);
    assert.equal(tall.length, 1, 'the code block is taller than a page');
    const tallIndex = blocks.indexOf(tall[0]);
    assert.notEqual(blocks[tallIndex - 1].className, 'pdf-spacer', 'the tall block stays where it was');
    let moved = 0;
    blocks.forEach((block, index) => {
      if (block.className === 'pdf-spacer' || block.bottom - block.top > H) return;
      const pageOfTop = Math.floor(block.top / H);
      assert.ok(block.bottom <= pageOfTop * H + H - 10 + 0.01, `block ${index} (${block.tag}) from ${block.top} to ${block.bottom}`);
      if (blocks[index - 1]?.className === 'pdf-spacer' && blocks[index - 1].bottom > blocks[index - 1].top) {
        moved += 1;
        assert.ok(block.top - pageOfTop * H >= 4 - 1 / 64, `block ${index} starts ${block.top - pageOfTop * H} px into its page`);
      }
    });
    assert.ok(moved >= 2, `${moved} blocks moved to a new page`);
    const tail = blocks.at(-1);
    assert.deepEqual([tail.className, tail.bottom - tail.top], ['pdf-tail', 48]);
  });
});

describe('Print', () => {
  it('opens the system print dialog and prints the page through it', async () => {
    const ctx = await startFocused();
    const { app, page } = ctx;
    try {
      await page.evaluate(() => editor.setMarkdown('# Printed\n\nThrough the print dialog.\n', false));
      await app.xdotool('key', 'ctrl+p');
      const dialog = await waitForDialog(app, /^Print\b/);
      await app.screenshot(path.join(shots, 'print-dialog.png'));
      // Without printers the dialog offers "Print to File (PDF)", into print.pdf in the working folder.
      await app.xdotool('key', 'Return');
      await waitForGone(app, dialog.id);
      const file = path.join(app.home, 'print.pdf');
      await finishedFile(file);
      assert.deepEqual(await pdfInfo(file), { pages: 1, a4: true });
      // The view prints each page as an image of itself.
      assert.ok((await imagePages(file)).length >= 1);
    } finally {
      await app.close();
    }
  });

  it('prints the header and the rendered document, nothing of the editor, the bar or the panel', async () => {
    const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-print-'));
    const file = path.join(folder, 'printed.pdf');
    // The test-only variable points the program's print at a PDF file instead of the dialog.
    const { app, page } = await startFocused({ env: { PENWICK_PRINT_TO_PDF: file } });
    try {
      await page.evaluate(() => {
        editor.setMarkdown('# Heading of the body\n\nA paragraph with **bold** words.\n\n- first item\n- second item\n', false);
        document.getElementById('fm-name').value = '<i>pdf</i> & tools';
        document.getElementById('fm-desc').value = 'Prints "documents" <now>';
        openFindReplace(true);
        document.getElementById('fr-find').value = 'zzfindzz';
      });
      await app.xdotool('key', 'ctrl+p');
      await finishedFile(file);
      assert.deepEqual(await pdfInfo(file), { pages: 1, a4: true });
      // Every line of the printed page; list bullets left out.
      const lines = (await pdfText(file))
        .split('\n')
        .map((line) => line.trim().replace(/^[\u2022\u25e6\u00b7]\s*/, ''))
        .filter(Boolean);
      assert.deepEqual(lines, [
        '<i>pdf</i> & tools',
        'Prints "documents" <now>',
        'Heading of the body',
        'A paragraph with bold words.',
        'first item',
        'second item',
      ]);
      const onScreen = await page.evaluate(() => ({
        printArea: getComputedStyle(document.getElementById('print-area')).display,
        kept: document.getElementById('print-area').textContent.includes('Heading of the body'),
        panelOpen: !document.getElementById('fr-dialog').hidden,
      }));
      assert.deepEqual(onScreen, { printArea: 'none', kept: true, panelOpen: true });
    } finally {
      await app.close();
      await fs.rm(folder, { recursive: true, force: true });
    }
  });
});
