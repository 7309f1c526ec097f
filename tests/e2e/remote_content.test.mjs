// A document's remote pictures and diagrams reach no other host until the person allows it: a
// server on the loopback address counts what the real program asks of it, in the rich editor and
// the Markdown preview, after "Load them", after a restart, and under the always and never choices.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep, repoRoot } from './harness.mjs';
import { openFile, switchMode } from './editing.mjs';

const shots = path.join(repoRoot, 'tests/e2e/artifacts');
const BAR = 'This document has remote images and diagrams.';
// A 1 × 1 picture.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

let server;
let base;
const requests = [];

before(async () => {
  server = http.createServer((request, response) => {
    requests.push(request.url);
    if (request.url.endsWith('.html')) {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<p>not a picture</p>');
      return;
    }
    response.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
    response.end(PNG);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(() => new Promise((resolve) => server.close(resolve)));

// Each way a document loads something from elsewhere, every address marked with `tag`.
function remoteDocument(tag) {
  return [
    '# Remote',
    '',
    `![picture](${base}/${tag}/markdown.png)`,
    '',
    `<img src="${base}/${tag}/raw.png" alt="raw">`,
    '',
    `<img srcset="${base}/${tag}/srcset.png 1x" alt="set">`,
    '',
    `<svg width="20" height="20"><image href="${base}/${tag}/svg.png" width="20" height="20"/></svg>`,
    '',
    `<div style="background:url(${base}/${tag}/css.png); width:20px; height:20px">css</div>`,
    '',
    '$$uml',
    `Alice -> Bob: ${tag} confidential plan`,
    '$$',
    '',
  ].join('\n');
}

const KINDS = ['markdown.png', 'raw.png', 'srcset.png', 'svg.png', 'css.png'];
const asked = (tag) => requests.filter((url) => url.startsWith(`/${tag}/`));
const diagramAsked = () => requests.filter((url) => url.startsWith('/plantuml/png/'));

function launch(options = {}) {
  return launchPenwick({ ...options, env: { PENWICK_DIAGRAM_SERVER: `${base}/plantuml/`, ...(options.env ?? {}) } });
}

// Every attribute in the editor and its preview through which the page would load from the
// loopback server itself: none may name it while the document is not allowed.
const directLoads = (page) =>
  page.evaluate((base) => {
    const found = [];
    for (const node of document.querySelectorAll('#editor *')) {
      for (const name of ['src', 'srcset', 'href', 'xlink:href', 'style', 'background', 'poster']) {
        const value = node.getAttribute(name);
        if (value && value.includes(base) && !(name === 'href' && node.nodeName.toUpperCase() === 'A')) {
          found.push(`${node.nodeName} ${name}=${value}`);
        }
      }
    }
    return found;
  }, base);

const barShown = (page) =>
  page.evaluate(() => {
    const bar = document.getElementById('remote-bar');
    return bar && !bar.hidden ? bar.querySelector('.remote-bar-text').textContent : null;
  });

// The diagram's text as the host would send it: the diagram server's address carries it.
async function diagramText(page) {
  return page.evaluate(() => [...document.querySelectorAll('#editor img')].map((img) => img.getAttribute('src')).join(' '));
}

async function viewJson(app) {
  return JSON.parse(await fs.readFile(path.join(app.configDir, 'view.json'), 'utf8'));
}

test('nothing loads on open until "Load them"; then all of it, and the folder is remembered across a restart', async () => {
  const text = remoteDocument('first');
  const files = { 'notes/remote.md': text, 'elsewhere/remote.md': remoteDocument('elsewhere') };
  const app = await launch({ files });
  let restarted = null;
  try {
    const page = await editorPage(app);
    const documentPath = path.join(app.home, 'notes/remote.md');
    assert.equal(await openFile(page, documentPath), true);
    await page.waitForFunction(() => !document.getElementById('remote-bar').hidden);
    assert.equal(await barShown(page), BAR);
    // The page's policy lets no picture come from another host.
    const policy = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
    assert.doesNotMatch(policy.match(/img-src[^;]*/)[0], /https?:|\*/);
    await sleep(1500);
    assert.deepEqual(await directLoads(page), []);
    assert.deepEqual(asked('first'), [], 'the rich editor asked nothing of the server');
    assert.deepEqual(diagramAsked(), []);
    // The placeholders say what was held back.
    const placeholders = await page.evaluate(() =>
      [...document.querySelectorAll('#editor img')].map((img) => decodeURIComponent(img.getAttribute('src') || '')).join('\n'));
    assert.match(placeholders, /Remote picture not loaded: 127\.0\.0\.1:\d+/);
    assert.match(placeholders, /Diagram not drawn: its text would be sent to 127\.0\.0\.1:\d+/);
    await app.screenshot(path.join(shots, 'remote-content-held.png'));

    await switchMode(page, 'markdown');
    await page.click('.toastui-editor-md-tab-container .tab-item:nth-child(2)');
    await page.waitForFunction(() => document.querySelector('.toastui-editor-md-preview img'));
    await sleep(1500);
    assert.deepEqual(await directLoads(page), []);
    assert.deepEqual(asked('first'), [], 'the Markdown preview asked nothing of the server');
    assert.deepEqual(diagramAsked(), []);

    // Nor does the page that lays out a PDF of it.
    const pdf = path.join(app.home, 'remote.pdf');
    await page.evaluate((file) => penwick.exportPdfTo(file), pdf);
    assert.ok((await fs.stat(pdf)).size > 0);
    assert.deepEqual(asked('first'), [], 'the PDF asked nothing of the server');
    assert.deepEqual(diagramAsked(), []);

    await page.click('#remote-load');
    await waitFor(() => KINDS.every((kind) => requests.includes(`/first/${kind}`)) && diagramAsked().length > 0, {
      timeout: 20000,
      message: `every kind of remote load; the server saw ${JSON.stringify(requests)}`,
    });
    assert.equal(await barShown(page), null);
    // Each picture comes from its own address, through the host.
    const shownFrom = await page.evaluate(() =>
      Object.fromEntries([...document.querySelectorAll('.toastui-editor-md-preview img[alt]')].map((img) => [img.alt, img.src])));
    for (const [alt, file] of [['picture', 'markdown.png'], ['raw', 'raw.png']]) {
      const address = new URL(shownFrom[alt]);
      assert.match(address.href, /^penwick:\/\/app\/remote\/[0-9a-f]{32}\?/);
      assert.equal(address.searchParams.get('url'), `${base}/first/${file}`);
    }
    await app.screenshot(path.join(shots, 'remote-content-loaded.png'));
    assert.equal(await page.evaluate(() => penwick.dirty), false, 'loading changed nothing in the document');
    assert.deepEqual((await viewJson(app)).remote_content_folders, [path.join(app.home, 'notes')]);
    await page.evaluate(() => penwick.doSave());
    assert.equal(await fs.readFile(documentPath, 'utf8'), text, 'the saved document is the one opened');
    // The PDF of an allowed document shows its pictures and its diagram, through the host.
    const diagramsBefore = diagramAsked().length;
    await page.evaluate((file) => penwick.exportPdfTo(file), pdf);
    assert.ok(diagramAsked().length > diagramsBefore || requests.filter((url) => url === '/first/markdown.png').length > 1,
      `the print page asked for the pictures again: ${JSON.stringify(requests)}`);

    // Another folder is asked about anew: its document loads nothing, though the last one did.
    const before = requests.length;
    await openFile(page, path.join(app.home, 'elsewhere/remote.md'));
    await page.waitForFunction(() => !document.getElementById('remote-bar').hidden);
    await sleep(1500);
    assert.deepEqual(asked('elsewhere'), []);
    assert.equal(requests.length, before);
    await app.close({ keepHome: true });

    // After a restart the remembered folder loads at once, without the bar (the rich editor shows
    // raw HTML as its source, so only the Markdown picture and the diagram are drawn there).
    restarted = await launch({ home: app.home });
    const again = await editorPage(restarted);
    // The last session comes back first: the document open at the close reopens in its tab.
    await waitFor(async () => (await again.evaluate(() => penwick.currentPath)) === path.join(app.home, 'elsewhere/remote.md'),
      { message: 'the last session back' });
    // The close was a quit, which keeps each tab's place, its editor included: back to the rich one.
    await waitFor(() => again.evaluate(() => penwick.editor.mode === 'markdown'), { message: 'the Markdown editor kept' });
    await switchMode(again, 'wysiwyg');
    const seen = requests.length;
    await openFile(again, documentPath);
    await waitFor(() => KINDS.slice(0, 1).every((kind) => requests.slice(seen).includes(`/first/${kind}`)), {
      message: 'the pictures of the remembered folder',
    });
    assert.equal(await barShown(again), null);
    assert.match(await diagramText(again), /remote\/[0-9a-f]{32}\?url=/);
  } finally {
    if (restarted) await restarted.close();
    else await app.close();
  }
});

test('the settings page chooses never or always for every folder', async () => {
  const files = {
    'allowed/remote.md': remoteDocument('never'),
    'other/remote.md': remoteDocument('always'),
    'other/broken.md': `# Broken\n\n![not a picture](${base}/always/broken.html)\n`,
  };
  const app = await launch({ files });
  try {
    const page = await editorPage(app);
    // The folder was allowed before, but "never" holds whatever a folder says.
    await page.evaluate((document) => HostBridge.core.invoke('allow_remote_content', { document }),
      path.join(app.home, 'allowed/remote.md'));
    await waitFor(async () => (await app.focusedWindowName()).endsWith('\u2014 Penwick'), { message: 'the main window' });
    await app.xdotool('key', 'ctrl+comma');
    const settings = await app.page('settings.html');
    await settings.waitForFunction(() => document.querySelectorAll('#remote-choices input').length === 3);
    assert.equal(await settings.evaluate(() => document.querySelector('#remote-choices input:checked').value), 'ask');
    await settings.click('#remote-choices input[value="never"]');
    await waitFor(async () => (await viewJson(app)).remote_content === 'never', { message: 'never kept' });

    const diagrams = diagramAsked().length;
    await openFile(page, path.join(app.home, 'allowed/remote.md'));
    await sleep(2000);
    assert.deepEqual(asked('never'), []);
    assert.equal(diagramAsked().length, diagrams);
    assert.deepEqual(await directLoads(page), []);
    assert.equal(await barShown(page), null, 'no bar offers what the settings refuse');
    await assert.rejects(
      page.evaluate((document) => HostBridge.core.invoke('allow_remote_content', { document }), path.join(app.home, 'allowed/remote.md')),
      /turned off in Settings/,
    );

    await settings.click('#remote-choices input[value="always"]');
    await waitFor(async () => (await viewJson(app)).remote_content === 'always', { message: 'always kept' });
    await openFile(page, path.join(app.home, 'other/remote.md'));
    await waitFor(() => KINDS.slice(0, 1).every((kind) => requests.includes(`/always/${kind}`)), {
      message: `the pictures under always; the server saw ${JSON.stringify(requests)}`,
    });
    assert.equal(await barShown(page), null);
    assert.deepEqual((await viewJson(app)).remote_content_folders, [path.join(app.home, 'allowed')]);

    // The host fetches pictures only, from web addresses only, and only under a grant it made.
    const { address } = await page.evaluate(() => HostBridge.core.invoke('remote_content_for', { document: penwick.currentPath }));
    const fetched = (url) =>
      page.evaluate(
        (url) =>
          new Promise((resolve) => {
            const request = new XMLHttpRequest();
            request.open('GET', url);
            request.onload = () => resolve(`${request.status} ${request.getResponseHeader('content-type')}`);
            request.onerror = () => resolve('refused');
            request.send();
          }),
        url,
      );
    const through = (target, grant = address) => `penwick://app${grant}?url=${encodeURIComponent(target)}`;
    assert.equal(await fetched(through(`${base}/always/fetched.png`)), '200 image/png');
    assert.equal(await fetched(through(`${base}/always/page.html`)), 'refused');
    assert.equal(await fetched(through(`file://${path.join(app.home, 'other/remote.md')}`)), 'refused');
    assert.equal(await fetched(through(`${base}/always/fetched.png`, `/remote/${'0'.repeat(32)}`)), 'refused');
    assert.ok(requests.includes('/always/page.html'), 'the page was asked for and its answer refused');
    // A picture that does not come says why.
    await openFile(page, path.join(app.home, 'other/broken.md'));
    const title = await waitFor(() => page.evaluate(() => document.querySelector('#editor img.image-missing')?.title), {
      message: 'the missing remote picture',
    });
    assert.equal(title, `Remote picture not loaded: \u201C${base}/always/broken.html\u201D did not answer with a picture.`);

    // A window keeps only its latest grants: a document whose grant lapsed meanwhile is granted
    // again when it comes back, and its pictures load under the new grant.
    await page.evaluate(async (folder) => {
      for (let i = 0; i < 70; i++) await HostBridge.core.invoke('remote_content_for', { document: `${folder}/d${i}.md` });
    }, path.join(app.home, 'other'));
    const loadsBefore = requests.filter((url) => url === '/always/markdown.png').length;
    await openFile(page, path.join(app.home, 'other/remote.md'));
    await waitFor(() => requests.filter((url) => url === '/always/markdown.png').length > loadsBefore, {
      message: 'the picture under the new grant',
    });
    await waitFor(() => page.evaluate(() => !document.querySelector('#editor img.image-missing')), { message: 'no missing picture' });

    // "never" chosen later stops the grants made before it.
    await page.evaluate(() => HostBridge.core.invoke('set_remote_content', { choice: 'never' }));
    assert.equal(await fetched(through(`${base}/always/late.png`)), 'refused');
    assert.ok(!requests.includes('/always/late.png'));
  } finally {
    await app.close();
  }
});
