// Save as PDF and Print of the editor page in the real program: started from the native menu's
// accelerators, answered in the native dialogs, and checked in the files they write with poppler's
// pdfinfo, pdffonts, pdftotext and pdftoppm (whose page images are also looked at).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { waitFor, repoRoot } from './harness.mjs';
import { startFocused, waitForDialog, waitForGone, answerFileDialog, pixels, boxOf, DASH } from './desktop.mjs';
import { geometry, visibleWindows } from './native.mjs';

const execFileAsync = promisify(execFile);
const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const SLOW = { timeout: 240000, interval: 250 };

async function pdfInfo(file) {
  const { stdout } = await execFileAsync('pdfinfo', [file]);
  return { pages: Number(/^Pages:\s+(\d+)/m.exec(stdout)[1]), a4: /^Page size:.*\(A4\)/m.test(stdout) };
}

// The text of each page, as pdftotext reads it.
const pageTexts = async (file) => (await execFileAsync('pdftotext', ['-layout', file, '-'])).stdout.split('\f').slice(0, -1);
const pdfText = async (file) => (await pageTexts(file)).join('\n');
const squeezed = (text) => text.replace(/\s+/g, ' ');

async function pdfUrls(file) {
  const { stdout } = await execFileAsync('pdfinfo', ['-url', file]);
  return stdout.split('\n').slice(1).filter(Boolean).map((line) => line.trim().split(/\s+/).at(-1));
}

// Each font of the file: { name, embedded }.
async function pdfFonts(file) {
  const { stdout } = await execFileAsync('pdffonts', [file]);
  return stdout
    .split('\n')
    .slice(2)
    .filter(Boolean)
    .map((line) => line.trim().split(/\s+/))
    .map((cells) => ({ name: cells[0], embedded: cells.at(-5) === 'yes' }));
}

// Every word of the file with its box, in points: { page, word, xMin, xMax }.
async function pdfWords(file) {
  const { stdout } = await execFileAsync('pdftotext', ['-bbox', file, '-'], { maxBuffer: 64 << 20 });
  return stdout.split('<page ').slice(1).flatMap((page, index) =>
    [...page.matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)<\/word>/g)]
      .map(([, xMin, xMax, word]) => ({ page: index + 1, word, xMin: Number(xMin), xMax: Number(xMax) })));
}

// The pages as PNG files at a low resolution, first to last.
async function pageImages(file, prefix, dpi = 40) {
  await execFileAsync('pdftoppm', ['-png', '-r', String(dpi), file, prefix]);
  const folder = path.dirname(prefix);
  const names = (await fs.readdir(folder)).filter((name) => name.startsWith(path.basename(prefix) + '-')).sort();
  return names.map((name) => path.join(folder, name));
}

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

const noticeTexts = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('#notices .notice'), (el) => ({
    kind: ['err', 'warn', 'ok', 'info'].find((kind) => el.classList.contains(kind)),
    text: el.querySelector('.notice-text').textContent,
  })));

const clearNotices = (page) => page.evaluate(() => document.querySelectorAll('#notices .notice').forEach((el) => el.remove()));

// Save as PDF after the dialog, as the menu action does it once a file is chosen.
const exportTo = (page, file) => page.evaluate((file) => penwick.exportPdfTo(file), file);

// An image far wider than the page, drawn as a blue band.
const WIDE_IMAGE = 'data:image/svg+xml;base64,' + Buffer.from(
  '<svg xmlns="http://www.w3.org/2000/svg" width="1800" height="120"><rect width="1800" height="120" fill="#1d4ed8"/></svg>',
).toString('base64');

const CODE_WORDS = Array.from({ length: 44 }, (_, i) => `codeword${String(i).padStart(2, '0')}`);
const CODE_LINE = `run ${CODE_WORDS.join(' ')} end`;
// Runs of letters without a space, longer than a line of the page: they can only break inside.
const UNBROKEN_CODE = 'https://example.com/' + 'segment'.repeat(24);
const UNBROKEN_CELL = 'cellwithoutspaces'.repeat(4);
const TABLE_COLUMNS = 12;
const LAST_COLUMN = ['lastcolumn', 'lastcellalpha', 'lastcellbeta', 'lastcellgamma'];

const RICH_DOCUMENT = [
  '# The rich document',
  '',
  'A paragraph with [the link](https://example.com/penwick-pdf-link) in it.',
  '',
  '```bash',
  CODE_LINE,
  `curl ${UNBROKEN_CODE}`,
  '```',
  '',
  '| ' + Array.from({ length: TABLE_COLUMNS - 1 }, (_, i) => `Heading${i + 1}`).join(' | ') + ` | ${LAST_COLUMN[0]} |`,
  '|' + ' --- |'.repeat(TABLE_COLUMNS),
  ...LAST_COLUMN.slice(1).map((last, row) =>
    '| ' + Array.from({ length: TABLE_COLUMNS - 1 }, (_, i) => (row === 1 && i === 3 ? UNBROKEN_CELL : `cell${row}x${i}`)).join(' | ') +
    ` | ${last} |`),
  '',
  `![a wide image](${WIDE_IMAGE})`,
  '',
  '$$chart',
  ',first,second',
  'north,12,30',
  'south,25,8',
  '$$',
  '',
  'The closing paragraph.',
  '',
].join('\n');

describe('Save as PDF', () => {
  let ctx;
  let app;
  let page;
  const consoleLines = [];

  before(async () => {
    ctx = await startFocused({ files: { 'docs/Notes.MD': RICH_DOCUMENT }, args: ['docs/Notes.MD'] });
    ({ app, page } = ctx);
    page.on('console', (message) => consoleLines.push(message.text()));
    await waitFor(async () => (await page.title()) === `Notes.MD ${DASH} Penwick`, { message: 'the file opened' });
  });
  after(async () => ctx && ctx.app.close());

  const state = () => page.evaluate(() => ({ title: document.title, dirty: penwick.dirty, currentPath: penwick.currentPath }));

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
      ['<b>pdf</b> & "tools"', null, '-b-pdf--b- & -tools-.pdf'],
      ['what? a|b:c*', null, 'what- a-b-c-.pdf'],
    ];
    for (const [name, file, expected] of CASES) {
      assert.equal(await page.evaluate((name, file) => penwick.modules.export.pdfFileName(name, file), name, file), expected, `${name} / ${file}`);
    }
  });

  it('writes an A4 PDF of text: every word, the link, embedded fonts, nothing cut at the right edge', async () => {
    // In dark mode, with the find panel open and a header that looks like markup.
    await page.evaluate(() => HostBridge.core.invoke('set_theme', { theme: 'dark' }));
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    await page.evaluate(() => {
      penwick.modules.findReplace.openFindReplace(true);
      document.getElementById('fm-name').value = '<b>pdf</b> & "tools"';
      document.getElementById('fm-desc').value = 'Makes <i>PDFs</i> of skills';
    });
    const before = await state();
    const recent = (await app.readSettings()).recent;

    // The proposal, in the last folder used (the home), accepted as it stands.
    await app.xdotool('key', 'ctrl+shift+p');
    const dialog = await waitForDialog(app, /^Save\b/);
    await app.xdotool('key', 'Return');
    await waitForGone(app, dialog.id);
    const file = path.join(app.home, '-b-pdf--b- & -tools-.pdf');
    await finishedFile(file);
    await waitFor(async () => (await app.pages()).length === 1, { ...SLOW, message: 'the print page gone' });

    const info = await pdfInfo(file);
    assert.equal(info.a4, true);
    const pages = await pageTexts(file);
    const text = squeezed(pages.join(' '));
    // The header first, as text; then the body, without the find panel or the code block's controls.
    assert.deepEqual(pages[0].split('\n').map((line) => line.trim()).filter(Boolean).slice(0, 3),
      ['<b>pdf</b> & "tools"', 'Makes <i>PDFs</i> of skills', 'The rich document']);
    assert.ok(text.includes(CODE_LINE), 'the whole code line, wrapped at its spaces');
    for (const word of [...CODE_WORDS, ...LAST_COLUMN, 'Heading11', 'cell2x10', 'The closing paragraph.']) {
      assert.ok(text.includes(word), `${word} in the PDF's text`);
    }
    // Broken where they meet the edge, but all there, in the order the page draws its text.
    const joined = (await execFileAsync('pdftotext', ['-raw', file, '-'])).stdout.replace(/\s+/g, '');
    for (const run of [UNBROKEN_CODE, UNBROKEN_CELL]) assert.ok(joined.includes(run), `${run} in the PDF's text`);
    for (const control of ['Find Next', 'Replace All', '\u270E', 'bash \u270E']) {
      assert.ok(!text.includes(control), `no ${control} in the PDF`);
    }
    assert.deepEqual(await pdfUrls(file), ['https://example.com/penwick-pdf-link']);
    const fonts = await pdfFonts(file);
    assert.ok(fonts.length > 0 && fonts.every((font) => font.embedded), JSON.stringify(fonts));

    // No word reaches past the content's right edge (12 mm from the paper's), where the printing
    // would cut it off.
    const MM = 72 / 25.4;
    const contentRight = 210 * MM - 12 * MM;
    const beyond = (await pdfWords(file)).filter((word) => word.xMax > contentRight + 0.5);
    assert.deepEqual(beyond, []);

    // Light pages whatever the editor's theme, and nothing drawn in the right margin (12 mm, of
    // which the outer 10 mm are checked): a line, a table or an image cut off at the edge would be.
    const images = await pageImages(file, path.join(app.home, 'rich'));
    assert.equal(images.length, info.pages);
    for (const image of images) {
      const shot = await pixels(image);
      const margin = Math.floor((10 / 25.4) * 40);
      for (let y = 0; y < shot.height; y++) {
        for (let x = shot.width - margin; x < shot.width; x++) {
          const [r, g, b] = shot.at(x, y);
          assert.ok(r > 245 && g > 245 && b > 245, `${path.basename(image)}: ${[r, g, b]} at ${x},${y} in the right margin`);
        }
      }
    }
    await fs.mkdir(shots, { recursive: true });
    await fs.copyFile(images[0], path.join(shots, 'pdf-rich-page-1.png'));
    // The wide image is scaled to the width between the margins.
    const band = boxOf(await pixels(images[0]), ([r, g, b]) => b > 150 && r < 80 && g < 120);
    const px = (mm) => (mm / 25.4) * 40;
    assert.ok(band && Math.abs(band.left - px(12)) <= 2 && Math.abs(band.right - px(198)) <= 2, JSON.stringify(band));
    // The chart is drawn: a canvas prints as an image.
    const { stdout: imageList } = await execFileAsync('pdfimages', ['-list', file]);
    assert.ok(imageList.split('\n').slice(2).filter(Boolean).length >= 1, imageList);

    assert.deepEqual(await state(), before);
    assert.deepEqual((await app.readSettings()).recent, recent);
    assert.deepEqual(await noticeTexts(page), []);
    await page.evaluate(() => HostBridge.core.invoke('set_theme', { theme: 'light' }));
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
    await page.evaluate(() => penwick.closeFindReplace());

    // The type is as large as in a document of that paragraph alone: the printing did not shrink
    // the whole document to fit something too wide into the page.
    await page.evaluate(() => penwick.editor.setMarkdown('The closing paragraph.', false));
    const plain = path.join(app.home, 'plain.pdf');
    await exportTo(page, plain);
    const widthOf = async (pdf) => {
      const word = (await pdfWords(pdf)).find((w) => w.word === 'closing');
      return word.xMax - word.xMin;
    };
    const [rich, alone] = [await widthOf(file), await widthOf(plain)];
    assert.ok(Math.abs(rich / alone - 1) < 0.01, `"closing" ${rich} pt wide, alone ${alone} pt`);
    await page.evaluate((markdown) => penwick.editor.setMarkdown(markdown, false), RICH_DOCUMENT);
  });

  it('writes to a path typed into the dialog, and without a name or description has no header', async () => {
    await page.evaluate(() => {
      document.getElementById('fm-name').value = '';
      document.getElementById('fm-desc').value = '  ';
    });
    const folder = path.join(app.home, 'out');
    await fs.mkdir(folder);
    await app.xdotool('key', 'ctrl+shift+p');
    await answerFileDialog(app, await waitForDialog(app, /^Save\b/), path.join(folder, 'typed.pdf'));
    const file = path.join(folder, 'typed.pdf');
    await finishedFile(file);
    assert.equal((await pdfInfo(file)).a4, true);
    assert.equal((await pageTexts(file))[0].trim().split('\n')[0].trim(), 'The rich document');
    // Laid out while the dialog was open, it is the PDF of a job given its file from the start.
    await waitFor(() => page.evaluate(() => penwick.modules.export.printJob === null), { ...SLOW, message: 'the job ended' });
    const direct = path.join(folder, 'direct.pdf');
    await exportTo(page, direct);
    assert.deepEqual(await pdfInfo(file), await pdfInfo(direct));
    assert.deepEqual(await pageTexts(file), await pageTexts(direct));
  });

  it('lays nothing out for good when the save dialog is cancelled', async () => {
    const files = await fs.readdir(app.home);
    await app.xdotool('key', 'ctrl+shift+p');
    const dialog = await waitForDialog(app, /^Save\b/);
    await app.xdotool('key', 'Escape');
    await waitForGone(app, dialog.id);
    await waitFor(() => page.evaluate(() => penwick.modules.export.printJob === null), { ...SLOW, message: 'the job ended' });
    await waitFor(async () => (await app.pages()).length === 1, { ...SLOW, message: 'the print page gone' });
    assert.deepEqual(await noticeTexts(page), []);
    assert.deepEqual(await fs.readdir(app.home), files);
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
      () => page.evaluate(() => document.querySelector('#notices .notice.err .notice-text')?.textContent),
      { ...SLOW, message: 'the failure notice' },
    );
    assert.equal(notice, 'The PDF was not saved: Not a directory (os error 20)');
    assert.ok(consoleLines.some((line) => line.startsWith('PDF export failed')), consoleLines.join('\n'));
    await app.screenshot(path.join(shots, 'pdf-write-failed.png'));
    assert.deepEqual(await state(), before);
    assert.equal((await fs.lstat(broken)).isSymbolicLink(), true);
    await clearNotices(page);
  });

  it('keeps a heading on the page of the text after it', async () => {
    // Numbered one-line paragraphs; the last number on page 1 tells where the page ends.
    const lines = (count) => Array.from({ length: count }, (_, i) => `Filler line ${i + 1}.`).join('\n\n');
    const heading = '## A long heading that would stand alone at the foot of a page if nothing kept it';
    const after = 'The text that follows the heading.';
    const exportOf = async (markdown, name) => {
      await page.evaluate((markdown) => penwick.editor.setMarkdown(markdown, false), markdown);
      const file = path.join(app.home, `${name}.pdf`);
      await exportTo(page, file);
      return pageTexts(file);
    };
    const [first] = await exportOf(lines(80), 'filler');
    const lastOnPage1 = Math.max(...[...first.matchAll(/Filler line (\d+)\./g)].map((m) => Number(m[1])));
    // The heading is placed after each of the last lines of page 1 in turn, so that it meets the
    // page's end in one of them.
    for (let count = lastOnPage1 - 5; count <= lastOnPage1; count++) {
      const texts = await exportOf(`${lines(count)}\n\n${heading}\n\n${after}\n\n${lines(5)}\n`, `heading-${count}`);
      const pageOf = (needle) => texts.findIndex((text) => squeezed(text).includes(needle));
      assert.equal(pageOf('A long heading'), pageOf(after), `after ${count} lines: the heading and its text on one page`);
      assert.notEqual(pageOf(after), -1);
    }
  });

  it('shows a chart or diagram beyond its bounds as a note, in the editor and the PDF, and says so', async () => {
    const rows = 10001;
    const CASES = [
      {
        block: `$$chart\n,a,b\n${Array.from({ length: rows }, (_, i) => `r${i},${i % 97},${i % 89}`).join('\n')}\n$$`,
        note: new RegExp(`^This chart was not drawn: it has ${((rows + 1) * 3).toLocaleString('en-US')} values \\(at most 20,000\\)\\.$`),
      },
      {
        block: `$$chart\n,a\n${Array.from({ length: 90 }, (_, i) => `${'long label '.repeat(300)}${i},${i}`).join('\n')}\n$$`,
        note: /^This chart was not drawn: its data are [\d,]+ characters long \(at most 262,144\)\.$/,
      },
      {
        block: `$$uml\n${'Alice -> Bob: a message of the sequence\n'.repeat(1000)}$$`,
        note: /^This diagram was not drawn: its text is [\d,]+ characters long \(at most 32,768\)\.$/,
      },
    ];
    const markdown = ['# Bounded', ...CASES.map((c) => c.block), 'After the blocks.', ''].join('\n\n');
    await page.evaluate((markdown) => penwick.editor.setMarkdown(markdown, false), markdown);
    const inEditor = await page.$$eval('#editor .toastui-editor-ww-container .content-refused', (notes) => notes.map((n) => n.textContent));
    const file = path.join(app.home, 'bounded.pdf');
    await exportTo(page, file);
    const lines = (await pageTexts(file)).join('\n').split('\n').map((line) => line.trim()).filter((line) => line.startsWith('This '));
    assert.equal(inEditor.length, CASES.length, JSON.stringify(inEditor));
    CASES.forEach(({ note }, i) => {
      assert.match(inEditor[i], note);
      assert.match(lines[i], note);
    });
    assert.ok((await pdfText(file)).includes('After the blocks.'));
    assert.deepEqual(await noticeTexts(page), [
      { kind: 'warn', text: '3 charts or diagrams were too large to draw and show as a note instead.' },
    ]);
    await clearNotices(page);
  });

  it('shows progress for a long job, and Cancel ends it without a file or a failure', async () => {
    const body = Array.from({ length: 900 }, (_, i) =>
      `## Section ${i}\n\nParagraph ${i} with some text that runs on for a while, `.repeat(3) + `\n\n\`\`\`js\nconst v${i} = ${i};\n\`\`\``).join('\n\n');
    await page.evaluate((markdown) => penwick.editor.setMarkdown(markdown, false), body);
    const file = path.join(app.home, 'cancelled.pdf');
    const job = exportTo(page, file);
    const progress = await waitFor(() => page.evaluate(() => document.querySelector('#notices .notice[data-key="print-job"]')?.textContent), {
      ...SLOW, message: 'the progress notice',
    });
    assert.match(progress, /^Saving as PDF: (laying out the document|making the PDF|writing the file)/);
    await app.screenshot(path.join(shots, 'pdf-progress.png'));
    await page.click('#notices .notice[data-key="print-job"] .notice-action');
    await job;
    assert.deepEqual(await noticeTexts(page), []);
    await waitFor(async () => (await app.pages()).length === 1, { ...SLOW, message: 'the print page gone' });
    await assert.rejects(fs.stat(file));
    // The next job runs as usual.
    await page.evaluate(() => penwick.editor.setMarkdown('# After a cancel\n', false));
    await exportTo(page, path.join(app.home, 'after-cancel.pdf'));
    assert.ok((await pdfText(path.join(app.home, 'after-cancel.pdf'))).includes('After a cancel'));
  });

  it('refuses a document beyond what it can lay out, with a notice', async () => {
    const CASES = [
      // Opened from a file, such a body goes to the source editor; it is refused before any layout.
      {
        name: 'too much text',
        markdown: `# Huge\n\n${`${'word '.repeat(29)}word\n`.repeat(60_000)}`,
        notice: /^The PDF was not saved: the document is too large: 8\.6 MiB of text \(at most 3\.0 MiB\)\.$/,
      },
      // Short lines make many pages of little text; the print page counts them.
      {
        name: 'too many pages',
        markdown: Array.from({ length: 25_000 }, (_, i) => `Line ${i}.`).join('\n\n'),
        notice: /^The PDF was not saved: the document is too long: about [\d,]+ pages \(at most 600\)\.$/,
      },
    ];
    for (const { name, markdown, notice } of CASES) {
      const file = path.join(app.home, `${name}.md`);
      await fs.writeFile(file, markdown);
      assert.equal(await page.evaluate((file) => penwick.openPath(file), file), true);
      await clearNotices(page);
      const pdf = path.join(app.home, `${name}.pdf`);
      await exportTo(page, pdf);
      const notices = await noticeTexts(page);
      assert.equal(notices.length, 1, JSON.stringify(notices));
      assert.equal(notices[0].kind, 'err');
      assert.match(notices[0].text, notice);
      await assert.rejects(fs.stat(pdf));
      await waitFor(async () => (await app.pages()).length === 1, { message: 'no print page left' });
      await clearNotices(page);
    }
  });

  it('shows a failure of the layout while the save dialog is still open, and no file follows', async () => {
    const long = path.join(app.home, 'long.md');
    await fs.writeFile(long, Array.from({ length: 25_000 }, (_, i) => `Line ${i}.`).join('\n\n'));
    assert.equal(await page.evaluate((file) => penwick.openPath(file), long), true);
    await clearNotices(page);
    await app.xdotool('key', 'ctrl+shift+p');
    const dialog = await waitForDialog(app, /^Save\b/);
    const notice = await waitFor(
      () => page.evaluate(() => document.querySelector('#notices .notice.err .notice-text')?.textContent),
      { ...SLOW, message: 'the failure notice' },
    );
    assert.match(notice, /^The PDF was not saved: the document is too long: about [\d,]+ pages \(at most 600\)\.$/);
    assert.ok((await visibleWindows(app)).includes(dialog.id), 'the dialog still open');
    await app.screenshot(path.join(shots, 'pdf-failed-behind-dialog.png'));
    const file = path.join(app.home, 'after-failure.pdf');
    await answerFileDialog(app, dialog, file);
    await waitFor(async () => (await app.pages()).length === 1, { ...SLOW, message: 'no print page left' });
    assert.deepEqual(await noticeTexts(page), [{ kind: 'err', text: notice }]);
    await assert.rejects(fs.stat(file));
    await clearNotices(page);
  });
});

describe('Print', () => {
  it('shows the print preview of the document and closes it without a trace', async () => {
    const { app, page } = await startFocused();
    try {
      await page.evaluate(() => {
        penwick.editor.setMarkdown('# Printed\n\nThrough the preview.\n', false);
        document.getElementById('fm-name').value = 'print-preview';
      });
      await app.xdotool('key', 'ctrl+p');
      const dialog = await waitForDialog(app, /^Print Preview$/);
      await app.screenshot(path.join(shots, 'print-preview.png'));
      await app.xdotool('key', 'Escape');
      await waitForGone(app, dialog.id);
      await waitFor(async () => (await app.pages()).length === 1, { ...SLOW, message: 'the print page gone' });
      await waitFor(() => page.evaluate(() => penwick.modules.export.printJob === null), { message: 'the job ended' });
      assert.deepEqual(await noticeTexts(page), []);
    } finally {
      await app.close();
    }
  });

  it('prints from the preview through the system print dialog', async () => {
    const { app, page } = await startFocused();
    try {
      await page.evaluate(() => penwick.editor.setMarkdown('# Printed\n\nThrough the print dialog.\n', false));
      await app.xdotool('key', 'ctrl+p');
      const preview = await waitForDialog(app, /^Print Preview$/);
      // The preview's print button is the last of its tool bar, at the top right.
      const { x, y, width } = await geometry(app, preview.id);
      await app.xdotool('mousemove', x + width - 20, y + 17, 'click', '1');
      const dialog = await waitForDialog(app, /^Print$/);
      await app.screenshot(path.join(shots, 'print-dialog.png'));
      // Without printers the dialog offers "Print to File (PDF)", into print.pdf in the working folder.
      await app.xdotool('key', 'Return');
      await waitForGone(app, dialog.id);
      const file = path.join(app.home, 'print.pdf');
      await finishedFile(file);
      assert.deepEqual(await pdfInfo(file), { pages: 1, a4: true });
      await waitFor(async () => (await app.pages()).length === 1, { ...SLOW, message: 'the print page gone' });
      assert.deepEqual(await noticeTexts(page), []);
    } finally {
      await app.close();
    }
  });
});
