// File commands through the real page and host, against the same calls made directly in C++.
//
//   node bench/bridge.mjs        (SIZES=1,10,50 MiB of text, REPS=7; FILES_BENCH=path/to/files_bench)
//
// Each figure is timed inside the editor page with performance.now() around
// `await HostBridge.core.invoke(...)`, one warm-up call first, then REPS calls; the median is quoted.
// The texts are made in the page and in this process by the same function (common.mjs benchText),
// so nothing large crosses the DevTools connection inside a timing. The C++ figures come from the
// Google Benchmark files_bench (penwick::read_file / write_file / write_binary on the same bytes),
// run first while the program is not running; without it only the page figures are printed.
//
// To say where a call's time goes, the script also times, on the same arguments:
//  - an invoke of a command name that does not exist: the arguments travel to the host and are
//    parsed there, then the call is answered at once with a short error;
//  - the page's own JSON work: JSON.stringify of the arguments, the second encoding of that text
//    inside the web channel's message, and JSON.parse of an answer envelope and of its re-encoding.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, repoRoot } from '../tests/e2e/harness.mjs';
import {
  MiB, benchText, benchBytes, benchmarkSamples, binaryPath, waitForBinary, intFromEnv, stats, summary, fmt, printTable,
  installInPage, longClient, treeMemory, timeInPage as timeSteps,
} from './common.mjs';

const execFileAsync = promisify(execFile);
const REPS = intFromEnv('REPS', 7);
const SIZES = (process.env.SIZES || '1,10,50').split(',').map(Number);
const BINARY_MIB = 5;

function findFilesBench() {
  const candidates = [
    process.env.FILES_BENCH,
    path.join(path.dirname(binaryPath), 'files_bench'),
    path.join(repoRoot, 'build/files_bench'),
  ].filter(Boolean);
  return candidates.find((file) => existsSync(file)) ?? null;
}

// Google Benchmark's own repetitions, each a real-time figure in ms, by benchmark name.
async function cppFigures(bench) {
  const { stdout } = await execFileAsync(
    bench,
    [
      `--benchmark_repetitions=${REPS}`,
      '--benchmark_format=json',
      '--benchmark_filter=BM_(read_file|write_file|write_binary|read_file_call|write_file_call|write_binary_call)/',
    ],
    { maxBuffer: 64 * MiB, env: { ...process.env, TMPDIR: os.tmpdir() } },
  );
  const byName = benchmarkSamples(stdout);
  return new Map([...byName].map(([name, samples]) => [name, stats(samples)]));
}

const timeInPage = (page, body, arg) => timeSteps(page, body, arg, { reps: REPS });
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function main() {
  await waitForBinary();
  const bench = findFilesBench();
  let cpp = null;
  if (bench) {
    console.log(`C++ figures from ${bench} ...`);
    cpp = await cppFigures(bench);
  } else {
    console.log('no files_bench found (FILES_BENCH=...); page figures only');
  }

  const app = await launchPenwick();
  const results = [];
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    const memoryBefore = await treeMemory(app.proc.pid);
    await installInPage(page, benchText, benchBytes);
    console.log(`program: ${binaryPath}; ${REPS} timed calls after one warm-up for each figure\n`);

    for (const mib of SIZES) {
      const bytes = mib * MiB;
      const text = benchText(bytes);
      const readPath = path.join(app.home, `read-${mib}.txt`);
      const writePath = path.join(app.home, `write-${mib}.txt`);
      await fs.writeFile(readPath, text);

      const read = await timeInPage(
        page,
        async ({ path, length }) => {
          const got = await HostBridge.core.invoke('read_file', { path });
          if (got.length !== length) throw new Error(`read ${got.length} of ${length}`);
        },
        { path: readPath, length: text.length },
      );

      await page.evaluate((bytes) => (globalThis.benchInput = benchText(bytes)), bytes);
      const write = await timeInPage(
        page,
        ({ path }) => HostBridge.core.invoke('write_file', { path, contents: globalThis.benchInput }),
        { path: writePath },
      );
      const written = await fs.readFile(writePath);
      if (sha(written) !== sha(text)) throw new Error(`write_file of ${mib} MiB wrote other bytes`);

      // The arguments' trip to the host and their parsing there, without the command's work.
      const argsOnly = await timeInPage(
        page,
        ({ path }) =>
          HostBridge.core.invoke('no_such_command', { path, contents: globalThis.benchInput }).then(
            () => {
              throw new Error('an unknown command succeeded');
            },
            (error) => {
              if (!String(error).includes('not found')) throw error;
            },
          ),
        { path: writePath },
      );
      const pageJson = await page.evaluate(
        (reps, path) => {
          const time = (fn) => {
            const samples = [];
            for (let i = 0; i <= reps; i++) {
              const t = performance.now();
              fn();
              if (i > 0) samples.push(performance.now() - t);
            }
            return samples;
          };
          const text = globalThis.benchInput;
          const args = JSON.stringify({ path, contents: text });
          const envelope = JSON.stringify({ ok: true, value: text });
          const message = JSON.stringify({ type: 1, signal: 5, object: 'penwickHost', args: [1, envelope] });
          return {
            stringifyArgs: time(() => JSON.stringify({ path, contents: text })),
            stringifyMessage: time(() => JSON.stringify({ type: 6, object: 'penwickHost', method: 8, args: [1, 'write_file', args], id: 1 })),
            parseMessage: time(() => JSON.parse(message)),
            parseEnvelope: time(() => JSON.parse(envelope)),
          };
        },
        REPS,
        writePath,
      );
      await page.evaluate(() => delete globalThis.benchInput);
      results.push({
        mib,
        read,
        write,
        argsOnly,
        pageJson: Object.fromEntries(Object.entries(pageJson).map(([k, v]) => [k, stats(v)])),
      });
      console.log(`${mib} MiB: read_file ${summary(read)}, write_file ${summary(write)}, unknown command with the same arguments ${summary(argsOnly)}`);
    }

    // write_binary: a byte list of 5 MiB, one JSON number per byte.
    const binaryPathOnDisk = path.join(app.home, 'binary.bin');
    await page.evaluate((count) => (globalThis.benchData = benchBytes(count)), BINARY_MIB * MiB);
    const binary = await timeInPage(
      page,
      ({ path }) => HostBridge.core.invoke('write_binary', { path, data: globalThis.benchData }),
      { path: binaryPathOnDisk },
    );
    const expected = Buffer.from(benchBytes(BINARY_MIB * MiB));
    if (!expected.equals(await fs.readFile(binaryPathOnDisk))) throw new Error('write_binary wrote other bytes');
    const binaryArgsOnly = await timeInPage(
      page,
      ({ path }) =>
        HostBridge.core.invoke('no_such_command', { path, data: globalThis.benchData }).catch((error) => {
          if (!String(error).includes('not found')) throw error;
        }),
      { path: binaryPathOnDisk },
    );
    const binaryStringify = stats(
      await page.evaluate((reps) => {
        const samples = [];
        for (let i = 0; i <= reps; i++) {
          const t = performance.now();
          JSON.stringify({ path: 'x', data: globalThis.benchData });
          if (i > 0) samples.push(performance.now() - t);
        }
        return samples;
      }, REPS),
    );
    await page.evaluate(() => delete globalThis.benchData);
    console.log(`write_binary ${BINARY_MIB} MiB: ${summary(binary)}`);
    const memory = await treeMemory(app.proc.pid);
    const pss = memory.reduce((sum, p) => sum + p.pss, 0) / 1024;
    await browser.disconnect();

    const c = (name) => (cpp ? cpp.get(name) : null);
    const ratio = (a, b) => (b ? `${(a.median / b.median).toFixed(1)}×` : 'n/a');
    const cell = (s) => (s ? summary(s) : 'n/a');
    console.log('\nThrough the page (invoke → promise settled) against the same call in C++ (median, min–max):\n');
    const rows = [['figure', 'through the page', 'C++ direct', 'page / C++']];
    for (const r of results) {
      rows.push([`read_file ${r.mib} MiB`, summary(r.read), cell(c(`BM_read_file/${r.mib}`)), ratio(r.read, c(`BM_read_file/${r.mib}`))]);
      rows.push([`write_file ${r.mib} MiB`, summary(r.write), cell(c(`BM_write_file/${r.mib}`)), ratio(r.write, c(`BM_write_file/${r.mib}`))]);
    }
    rows.push([`write_binary ${BINARY_MIB} MiB`, summary(binary), cell(c(`BM_write_binary/${BINARY_MIB}`)), ratio(binary, c(`BM_write_binary/${BINARY_MIB}`))]);
    printTable(rows);

    console.log('\nWhere a call goes (medians, ms):\n');
    const split = [['size', 'engine: command + JSON (C++)', 'args to host + parsed (unknown command)',
      'page JSON.stringify args', 'page: channel message stringify', 'page: JSON.parse message', 'page: JSON.parse envelope']];
    for (const r of results) {
      split.push([
        `${r.mib} MiB read`,
        c(`BM_read_file_call/${r.mib}`) ? fmt(c(`BM_read_file_call/${r.mib}`).median) : 'n/a',
        '—',
        '—',
        '—',
        fmt(r.pageJson.parseMessage.median),
        fmt(r.pageJson.parseEnvelope.median),
      ]);
      split.push([
        `${r.mib} MiB write`,
        c(`BM_write_file_call/${r.mib}`) ? fmt(c(`BM_write_file_call/${r.mib}`).median) : 'n/a',
        fmt(r.argsOnly.median),
        fmt(r.pageJson.stringifyArgs.median),
        fmt(r.pageJson.stringifyMessage.median),
        '—',
        '—',
      ]);
    }
    split.push([
      `${BINARY_MIB} MiB write_binary`,
      c(`BM_write_binary_call/${BINARY_MIB}`) ? fmt(c(`BM_write_binary_call/${BINARY_MIB}`).median) : 'n/a',
      fmt(binaryArgsOnly.median),
      fmt(binaryStringify.median),
      '—',
      '—',
      '—',
    ]);
    printTable(split);
    console.log(`\nprogram memory (PSS MiB) before and after the runs; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}\n`);
    printTable([
      ['role', 'before', 'after'],
      ...memory.map((p) => [p.type, ((memoryBefore.find((b) => b.pid === p.pid)?.pss ?? 0) / 1024).toFixed(0), (p.pss / 1024).toFixed(0)]),
      ['total', (memoryBefore.reduce((sum, p) => sum + p.pss, 0) / 1024).toFixed(0), pss.toFixed(0)],
    ]);
  } finally {
    await app.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
