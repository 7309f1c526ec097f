// The command bridge as the pages use it, and the lock that keeps every page on the program's own
// assets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor, sleep } from './harness.mjs';

let app;
let page;

before(async () => {
  app = await launchPenwick({ files: { 'docs/crlf.md': '\uFEFFone\r\ntwo\r\n' } });
  page = await editorPage(app);
});

after(async () => {
  await app?.close();
});

const invoke = (command, args) =>
  page.evaluate(
    (command, args) =>
      HostBridge.core.invoke(command, args).then(
        (value) => ({ value }),
        (error) => ({ error, type: typeof error }),
      ),
    command,
    args,
  );

test('file commands answer through the page with text passed through unchanged', async () => {
  const source = path.join(app.home, 'docs/crlf.md');
  assert.deepEqual(await invoke('read_file', { path: source }), { value: '\uFEFFone\r\ntwo\r\n' });

  const target = path.join(app.home, 'docs/out.md');
  assert.deepEqual(await invoke('write_file', { path: target, contents: 'a\nb' }), { value: null });
  assert.equal(await fs.readFile(target, 'utf8'), 'a\nb');

  const pdf = path.join(app.home, 'docs/out.pdf');
  assert.deepEqual(await invoke('write_binary', { path: pdf, data: [37, 80, 68, 70, 0, 255] }), { value: null });
  assert.deepEqual([...(await fs.readFile(pdf))], [37, 80, 68, 70, 0, 255]);
});

test('failures reject with the plain message', async () => {
  const cases = [
    ['read_file', { path: path.join(app.home, 'missing.md') }, 'No such file or directory (os error 2)'],
    ['write_file', { path: path.join(app.home, 'no/such/folder/x.md'), contents: '' }, 'No such file or directory (os error 2)'],
    ['read_file', {}, 'invalid args `path` for command `read_file`: command read_file missing required key path'],
    ['write_binary', { path: path.join(app.home, 'b'), data: [256] }, 'invalid args `data` for command `write_binary`: invalid value: integer `256`, expected u8'],
    ['Read_File', { path: 'x' }, 'Command Read_File not found'],
    // A document holding a lone surrogate cannot be stored as UTF-8: the save says why.
    ['write_file', { path: path.join(app.home, 'lone.md'), contents: 'a\uD800b' },
      'invalid args for command `write_file`: the arguments are not valid JSON: parse error at line 1, column ' +
      `${JSON.stringify({ path: path.join(app.home, 'lone.md'), contents: 'a\uD800b' }).indexOf('\\ud800') + 7}: ` +
      'syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF'],
  ];
  for (const [command, args, message] of cases) {
    assert.deepEqual(await invoke(command, args), { error: message, type: 'string' }, command);
  }
  await assert.rejects(fs.stat(path.join(app.home, 'b')));
  await assert.rejects(fs.stat(path.join(app.home, 'lone.md')));
});

test('open_external hands only web and mail addresses to the system opener and always answers null', async () => {
  const urls = ['https://penwick.dev/a?b=c', 'file:///etc/passwd', '', 'mailto:me@example.com', '/usr/bin/xterm',
    'mailto:me@example.com?subject=Hi&attach=/etc/passwd&Attachment=~/.ssh/id_rsa'];
  for (const url of urls) {
    assert.deepEqual(await invoke('open_external', { url }), { value: null });
  }
  await waitFor(async () => (await app.openedUrls()).length === 3, { message: 'the opener' });
  await sleep(300);
  // A mail address reaches the mail program without the fields that would attach local files.
  assert.deepEqual(await app.openedUrls(), ['https://penwick.dev/a?b=c', 'mailto:me@example.com', 'mailto:me@example.com?subject=Hi']);
});

test('calls made while the channel is still opening are answered once each', async () => {
  // Catches HostBridge the moment it is defined, before the web channel has connected.
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'HostBridge', {
      configurable: true,
      get: () => undefined,
      set(bridge) {
        Object.defineProperty(window, 'HostBridge', { value: bridge, configurable: true });
        const settled = (call) => call.then((value) => value, (error) => `rejected: ${error}`);
        window.__early = Promise.all([
          bridge.core.invoke('take_pending_file'),
          settled(bridge.core.invoke('read_file', { path: '/nonexistent/early.md' })),
          // Arguments that JSON cannot carry fail their own call, and the calls after it go on.
          settled(bridge.core.invoke('read_file', { path: 1n })).then((text) => text.startsWith('rejected: TypeError')),
          settled(bridge.core.invoke('get_theme')),
        ]);
      },
    });
  });
  await page.reload();
  page = await editorPage(app);
  const early = await page.evaluate(() => window.__early);
  assert.deepEqual(early, [null, 'rejected: No such file or directory (os error 2)', true, 'light']);
});

test('a page never leaves the program: navigation, links and new windows are refused', async () => {
  const home = 'penwick://app/index.html';
  const attempts = [
    () => (location.href = 'https://example.com/away'),
    () => (location.href = 'file:///etc/passwd'),
    () => (location.href = 'unknown-scheme:whatever'),
    () => window.open('https://example.com/popup'),
    () => {
      const form = document.createElement('form');
      form.action = 'https://example.com/post';
      form.method = 'post';
      document.body.append(form);
      form.submit();
    },
  ];
  for (const attempt of attempts) {
    await page.evaluate(attempt).catch(() => {});
    await sleep(400);
    assert.equal(page.url(), home);
    assert.equal(await page.evaluate(() => typeof penwick.editor), 'object');
  }

  // A clicked web link goes to the system browser instead.
  await page.evaluate(() => {
    const link = document.createElement('a');
    link.id = 'test-link';
    link.href = 'https://example.com/clicked';
    link.textContent = 'a link';
    document.body.prepend(link);
  });
  await page.click('#test-link');
  await waitFor(async () => (await app.openedUrls()).includes('https://example.com/clicked'), { message: 'opener' });
  assert.equal(page.url(), home);
});

test('the host refuses requests for anything outside the packaged assets', async () => {
  const results = await page.evaluate(async () => {
    const load = (src) =>
      new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve('loaded');
        image.onerror = () => resolve('refused');
        image.src = src;
      });
    return [await load('penwick://app/penwick-icon.svg'), await load('penwick://app/../../etc/passwd'), await load('penwick://other/penwick-icon.svg')];
  });
  assert.deepEqual(results, ['loaded', 'refused', 'refused']);
});
