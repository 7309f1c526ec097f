// Large texts and byte runs between the pages and the host: every byte kept both ways, answers
// fetched once and only by the page that asked, and the same error texts as small calls.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchPenwick, editorPage, waitFor } from './harness.mjs';

const MiB = 1024 * 1024;
const DASH = '\u2014';

let app;
let page;

// A text of about `size` UTF-16 units that has what a careless transport breaks: a leading BOM,
// CRLF and lone CR line ends, accents, CJK, emoji (surrogate pairs), tabs and every control
// character but NUL, quotes and backslashes. Runs in node and in the page alike.
function awkwardText(size) {
  let controls = '';
  for (let c = 1; c < 32; c++) controls += String.fromCharCode(c);
  const pieces = ['\uFEFF# Title\r\n', 'café naïve 漢字 ', '😀🧪 ', '"quoted" \\back\\slash\t', controls, '\r\n', 'lf only\n', 'cr only\r', 'x'.repeat(61)];
  const out = [];
  let length = 0;
  for (let i = 0; length < size; i++) {
    const piece = i === 0 ? pieces[0] : pieces[1 + (i % (pieces.length - 1))] + i.toString(36);
    out.push(piece);
    length += piece.length;
  }
  return out.join('');
}

function awkwardBytes(size) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 9)) & 0xff;
  return bytes;
}

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

before(async () => {
  app = await launchPenwick();
  page = await editorPage(app);
  await page.evaluate(`globalThis.awkwardText = ${awkwardText}; globalThis.awkwardBytes = ${awkwardBytes};`);
  // Every address the page's requests go to, to see how the data travelled.
  await page.evaluate(() => {
    globalThis.requested = [];
    const open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url, ...rest) {
      globalThis.requested.push(String(url));
      return open.call(this, method, url, ...rest);
    };
  });
});

after(async () => {
  await app?.close();
});

// Runs a function in the page with the arguments; the page's policy forbids eval, so the function
// comes in through DevTools.
async function run(fn, ...args) {
  await page.evaluate(`globalThis.__step = ${fn.toString()}; undefined`);
  return page.evaluate(
    (...args) =>
      Promise.resolve(globalThis.__step(...args)).then(
        (value) => ({ value }),
        (error) => ({ error, type: typeof error }),
      ),
    ...args,
  );
}

test('a 10 MiB text keeps every byte through read_file and write_file', async () => {
  const text = awkwardText(10 * MiB);
  const source = path.join(app.home, 'large.md');
  await fs.writeFile(source, text);

  const read = await run(async (path) => {
    globalThis.requested.length = 0;
    const got = await HostBridge.core.invoke('read_file', { path });
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(got));
    globalThis.readBack = got;
    return {
      length: got.length,
      sha: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''),
      requested: globalThis.requested.slice(),
    };
  }, source);
  assert.equal(read.error, undefined, read.error);
  assert.equal(read.value.length, text.length);
  assert.equal(read.value.sha, sha(Buffer.from(text)));
  // The text came by a one-time address that names no file.
  assert.equal(read.value.requested.length, 1);
  assert.match(read.value.requested[0], /^penwick:\/\/app\/transfer\/[0-9a-f]{32}$/);

  const target = path.join(app.home, 'written.md');
  const written = await run((path) => HostBridge.core.invoke('write_file', { path, contents: globalThis.readBack }), target);
  assert.deepEqual(written, { value: null });
  assert.equal(sha(await fs.readFile(target)), sha(Buffer.from(text)));

  // Made in the page, written, read back: the same text.
  const made = path.join(app.home, 'made.md');
  const roundTrip = await run(async (path) => {
    const text = awkwardText(3 * 1024 * 1024);
    await HostBridge.core.invoke('write_file', { path, contents: text });
    return (await HostBridge.core.invoke('read_file', { path })) === text;
  }, made);
  assert.deepEqual(roundTrip, { value: true });
  assert.equal((await fs.readFile(made, 'utf8')), awkwardText(3 * MiB));
  await page.evaluate(() => delete globalThis.readBack);
});

// Which argument may travel beside the JSON is the host's word, given when the channel opens.
test('large data goes beside the JSON only in the argument that the host lets travel as bytes', async () => {
  const cases = [
    { label: 'large text', command: 'write_file', key: 'contents', size: 200 * 1024, blobs: 1 },
    { label: 'small text', command: 'write_file', key: 'contents', size: 100, blobs: 0 },
    { label: 'large bytes', command: 'write_binary', key: 'data', size: 200 * 1024, blobs: 1 },
    { label: 'large text in another argument', command: 'write_file', key: 'path', size: 200 * 1024, blobs: 0 },
  ];
  for (const c of cases) {
    const target = path.join(app.home, `travel-${c.command}-${c.key}.out`);
    const seen = await run(
      async (c, target) => {
        const made = [];
        const create = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          made.push(blob.size);
          return create.call(URL, blob);
        };
        const large = c.command === 'write_binary' ? awkwardBytes(c.size) : 'x'.repeat(c.size);
        const args = { path: target, contents: 'small', data: [1], [c.key]: large };
        try {
          await HostBridge.core.invoke(c.command, args);
          return { made, answered: 'null' };
        } catch (error) {
          return { made, answered: String(error).slice(0, 40) };
        } finally {
          URL.createObjectURL = create;
        }
      },
      c,
      target,
    );
    assert.equal(seen.error, undefined, c.label);
    assert.equal(seen.value.made.length, c.blobs, `${c.label}: blobs (${seen.value.answered})`);
    if (c.blobs) assert.deepEqual(seen.value.made, [c.size], c.label);
  }
});

test('write_binary of a few MiB is byte-exact, as a list of numbers and as a byte array', async () => {
  const bytes = awkwardBytes(4 * MiB + 3);
  for (const kind of ['list', 'array']) {
    const target = path.join(app.home, `out-${kind}.bin`);
    const answer = await run(
      (path, kind) => {
        const bytes = awkwardBytes(4 * 1024 * 1024 + 3);
        return HostBridge.core.invoke('write_binary', { path, data: kind === 'list' ? Array.from(bytes) : bytes });
      },
      target,
      kind,
    );
    assert.deepEqual(answer, { value: null }, kind);
    assert.ok(Buffer.from(bytes).equals(await fs.readFile(target)), kind);
  }
  // A small byte array is the same bytes, too; an empty one empties the file.
  const small = path.join(app.home, 'small.bin');
  assert.deepEqual(await run((path) => HostBridge.core.invoke('write_binary', { path, data: new Uint8Array([0, 255, 10]) }), small), { value: null });
  assert.deepEqual([...(await fs.readFile(small))], [0, 255, 10]);
  assert.deepEqual(await run((path) => HostBridge.core.invoke('write_binary', { path, data: new Uint8Array(0) }), small), { value: null });
  assert.equal((await fs.readFile(small)).length, 0);
});

test('large calls fail with the same texts as small ones', async () => {
  const invalid = path.join(app.home, 'latin1.md');
  await fs.writeFile(invalid, Buffer.concat([Buffer.alloc(MiB, 'a'), Buffer.from([0xe9, 0x41])]));
  const big = 'b'.repeat(2 * MiB);
  const cases = [
    ['read_file', { path: invalid }, 'stream did not contain valid UTF-8'],
    ['write_file', { path: path.join(app.home, 'no/such/folder/x.md'), contents: big }, 'No such file or directory (os error 2)'],
    ['write_file', { contents: big }, 'invalid args `path` for command `write_file`: command write_file missing required key path'],
    ['write_binary', { path: 7, data: 'a byte array' }, 'invalid args `path` for command `write_binary`: invalid type: integer `7`, expected a string'],
    ['write_binary', { path: path.join(app.home, 'b'), data: 'a list with 256 at its end' },
      'invalid args `data` for command `write_binary`: invalid value: integer `256`, expected u8'],
    ['no_such_command', { contents: big }, 'Command no_such_command not found'],
  ];
  for (const [command, args, message] of cases) {
    // Large byte runs are made in the page: DevTools would pass a byte array as a plain object.
    const answer = await run((command, args) => {
      if (args.data === 'a byte array') args.data = new Uint8Array(1024 * 1024);
      if (args.data === 'a list with 256 at its end') args.data = [...new Array(1024 * 1024).fill(1), 256];
      return HostBridge.core.invoke(command, args);
    }, command, args);
    assert.deepEqual(answer, { error: message, type: 'string' }, command);
  }
  // A lone surrogate cannot be stored as UTF-8, however large the document, wherever it stands
  // among well-formed pairs; pairs alone go through whole. The texts are made in the page, since
  // DevTools would pass a lone surrogate on as U+FFFD. Each case: the code units before the pairs,
  // between two runs of them and after them.
  const surrogateCases = [
    ['a high one at the end', [], [], [0xd800], false],
    ['a low one first', [0xdc00], [], [], false],
    ['a low one after a pair', [], [0xde00], [], false],
    ['two lows', [], [0xde00, 0xde00], [], false],
    ['two highs before a low', [], [0xd83d, 0xd83d, 0xde00], [], false],
    ['a high before a letter', [], [0xd83d, 0x78], [], false],
    ['only pairs', [], [0xd83d, 0xde00], [0xd83d, 0xde00], true],
  ];
  for (const [index, [label, before, between, after, written]] of surrogateCases.entries()) {
    const file = path.join(app.home, `surrogates-${index}.md`);
    const answer = await run((path, before, between, after) => {
      const pairs = '\u{1F600} text \u{1D11E} '.repeat(8000);
      const contents = String.fromCharCode(...before) + pairs + String.fromCharCode(...between) + pairs + String.fromCharCode(...after);
      globalThis.__surrogateText = contents;
      return HostBridge.core.invoke('write_file', { path, contents });
    }, file, before, between, after);
    if (written) {
      assert.equal(answer.error, undefined, label);
      const expected = await page.evaluate(() => globalThis.__surrogateText);
      assert.equal(await fs.readFile(file, 'utf8'), expected, label);
    } else {
      assert.match(answer.error, /^invalid args for command `write_file`: the arguments are not valid JSON: .*surrogate/, label);
      await assert.rejects(fs.access(file), label);
    }
  }
});

test('chart libraries load when first used, and then draw and export as before', async () => {
  // The editor is up (the tests above used it) without them.
  assert.deepEqual(
    await page.evaluate(() => ({ chart: typeof (toastui.Chart), plugin: typeof toastui.Editor.plugin.chart })),
    { chart: 'undefined', plugin: 'undefined' },
  );
  const doc = path.join(app.home, 'chart.md');
  await fs.writeFile(doc, '# Chart\n\n$$chart\n,a,b\nx,1,2\ny,3,4\n$$\n\nAfter.\n');
  assert.equal(await page.evaluate((p) => penwick.openPath(p), doc), true);
  await page.waitForFunction(() => !!document.querySelector('.toastui-editor-ww-container [data-chart-id] canvas'), { timeout: 20000 });

  const pdf = path.join(app.home, 'chart.pdf');
  await page.evaluate((p) => penwick.exportPdfTo(p), pdf);
  const bytes = await fs.readFile(pdf);
  assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#notices .notice.err').length), 0);
  await app.screenshot(path.join('tests/e2e/artifacts', 'late-chart.png'));
});

// Holds the page's next fetch of an answer unsent and answers its address.
const holdNextFetch = () =>
  page.evaluate(() => {
    const send = XMLHttpRequest.prototype.send;
    globalThis.heldAddress = new Promise((resolve) => {
      XMLHttpRequest.prototype.send = function (...args) {
        XMLHttpRequest.prototype.send = send;
        resolve(globalThis.requested[globalThis.requested.length - 1]);
      };
    });
  });

// A GET of the address from a page, answering its status and length, or "refused".
const fetchFrom = (from, address) =>
  from.evaluate(
    (address) =>
      new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.open('GET', address);
        // Read as the bridge reads it: text, whose decoding takes off the mark the host puts first.
        request.overrideMimeType('text/plain; charset=utf-8');
        request.onload = () => resolve(request.status === 200 ? request.responseText.length : `status ${request.status}`);
        request.onerror = () => resolve('refused');
        request.send();
      }),
    address,
  );

test('an answer is fetched once, and only by the page that asked for it', async () => {
  const source = path.join(app.home, 'answer.md');
  const text = 'y'.repeat(200000);
  await fs.writeFile(source, text);

  // A second page of the program: the settings window, with its content policy set aside so that
  // only the host can refuse its fetch.
  await waitFor(async () => (await app.focusedWindowName()).endsWith(`${DASH} Penwick`), { message: 'the main window focused' });
  await app.xdotool('key', 'ctrl+comma');
  const other = await app.page('settings.html');
  await other.setBypassCSP(true);
  await other.reload();
  await other.waitForFunction(() => document.readyState === 'complete');

  await holdNextFetch();
  await page.evaluate((path) => {
    globalThis.pendingRead = HostBridge.core.invoke('read_file', { path });
  }, source);
  const address = await page.evaluate(() => globalThis.heldAddress);
  assert.match(address, /\/transfer\/[0-9a-f]{32}$/);

  assert.equal(await fetchFrom(other, address), 'refused', 'another page');
  assert.equal(await fetchFrom(page, address.replace(/.$/, (c) => (c === '0' ? '1' : '0'))), 'refused', 'a guessed token');
  assert.equal(await fetchFrom(page, address), text.length, 'the page that asked');
  assert.equal(await fetchFrom(page, address), 'refused', 'the same token again');
  assert.equal(await fetchFrom(other, address), 'refused', 'another page, after use');
});
