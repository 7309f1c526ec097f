// Bulk file calls through the page against the C++ call alone and against another program (the
// channel-only transport), in one run.
//
//   BASELINE_BIN=/path/to/older/penwick node bench/transfer.mjs     (REPS=5; FILES_BENCH=files_bench)
//
// Figures: read_file and write_file of 10 MiB of text, write_binary of 5 MiB as the list of numbers
// that callers pass (and, where the program takes it, as a byte array). Each is timed in the editor
// page around one awaited HostBridge.core.invoke, one warm-up first; medians (min–max). Then the
// same call again while the page keeps asking the host to set its window title: the longest of those
// round trips bounds the longest time the host's UI thread was held during the call. The C++
// figures are the files_bench runs of penwick::read_file / write_file / write_binary on the same
// bytes, run first while no program runs. The load average is read after each figure.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launchPenwick, editorPage, repoRoot } from '../tests/e2e/harness.mjs';
import {
  MiB, benchText, benchBytes, benchmarkSamples, binaryPath, waitForBinary, intFromEnv, stats, summary, printTable,
  installInPage, longClient, timeInPage,
} from './common.mjs';

const execFileAsync = promisify(execFile);
const REPS = intFromEnv('REPS', 5);
const TEXT_MIB = 10;
const BINARY_MIB = 5;
const load = () => os.loadavg()[0].toFixed(1);
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function cppFigures() {
  const bench = [process.env.FILES_BENCH, path.join(path.dirname(binaryPath), 'files_bench'), path.join(repoRoot, 'build/files_bench')]
    .filter(Boolean)
    .find((file) => existsSync(file));
  if (!bench) return new Map();
  const { stdout } = await execFileAsync(
    bench,
    [`--benchmark_repetitions=${REPS}`, '--benchmark_format=json', `--benchmark_filter=BM_(read_file|write_file)/${TEXT_MIB}/|BM_write_binary/${BINARY_MIB}/`],
    { maxBuffer: 64 * MiB },
  );
  const byName = benchmarkSamples(stdout);
  return new Map([...byName].map(([name, samples]) => [name, { ...stats(samples), load: load() }]));
}

// The call once more while the page keeps the UI thread busy with title round trips.
async function longestHold(page, command, args) {
  const holds = [];
  for (let i = 0; i < REPS; i++) {
    holds.push(
      await page.evaluate(
        async ({ command, args }) => {
          if (args.input) args = { path: args.path, [args.input]: globalThis[args.from] };
          let answered = false;
          const call = HostBridge.core.invoke(command, args).finally(() => (answered = true));
          let longest = 0;
          while (!answered) {
            const t = performance.now();
            await HostBridge.window.getCurrentWindow().setTitle('bench');
            longest = Math.max(longest, performance.now() - t);
          }
          await call;
          return longest;
        },
        { command, args },
      ),
    );
  }
  return stats(holds);
}

async function programFigures(binary) {
  const app = await launchPenwick({ binary });
  const figures = new Map();
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    await installInPage(page, benchText, benchBytes);
    const text = benchText(TEXT_MIB * MiB);
    const readPath = path.join(app.home, 'read.txt');
    const writePath = path.join(app.home, 'write.txt');
    const binaryFile = path.join(app.home, 'binary.bin');
    await fs.writeFile(readPath, text);
    await page.evaluate((bytes, count) => {
      globalThis.benchInput = benchText(bytes);
      globalThis.benchList = benchBytes(count);
      globalThis.benchArray = Uint8Array.from(globalThis.benchList);
    }, TEXT_MIB * MiB, BINARY_MIB * MiB);

    const measure = async (name, body, arg, holdArgs, check) => {
      const time = await timeInPage(page, body, arg, { reps: REPS });
      if (check) await check();
      const hold = await longestHold(page, holdArgs.command, holdArgs.args);
      figures.set(name, { time, hold, load: load() });
      console.log(`${path.basename(binary)} ${name}: ${summary(time)}; longest UI hold ${summary(hold)}; load ${load()}`);
    };

    await measure(
      `read_file ${TEXT_MIB} MiB`,
      async ({ path, length }) => {
        const got = await HostBridge.core.invoke('read_file', { path });
        if (got.length !== length) throw new Error(`read ${got.length} of ${length}`);
      },
      { path: readPath, length: text.length },
      { command: 'read_file', args: { path: readPath } },
    );
    await measure(
      `write_file ${TEXT_MIB} MiB`,
      ({ path }) => HostBridge.core.invoke('write_file', { path, contents: globalThis.benchInput }),
      { path: writePath },
      { command: 'write_file', args: { path: writePath, input: 'contents', from: 'benchInput' } },
      async () => {
        if (sha(await fs.readFile(writePath)) !== sha(text)) throw new Error('write_file wrote other bytes');
      },
    );
    const expected = Buffer.from(benchBytes(BINARY_MIB * MiB));
    const checkBinary = async () => {
      if (!expected.equals(await fs.readFile(binaryFile))) throw new Error('write_binary wrote other bytes');
    };
    await measure(
      `write_binary ${BINARY_MIB} MiB, list of numbers`,
      ({ path }) => HostBridge.core.invoke('write_binary', { path, data: globalThis.benchList }),
      { path: binaryFile },
      { command: 'write_binary', args: { path: binaryFile, input: 'data', from: 'benchList' } },
      checkBinary,
    );
    const takesArrays = await page.evaluate(async (path) => {
      try {
        await HostBridge.core.invoke('write_binary', { path, data: new Uint8Array([1]) });
        return true;
      } catch {
        return false;
      }
    }, binaryFile);
    if (takesArrays) {
      await measure(
        `write_binary ${BINARY_MIB} MiB, byte array`,
        ({ path }) => HostBridge.core.invoke('write_binary', { path, data: globalThis.benchArray }),
        { path: binaryFile },
        { command: 'write_binary', args: { path: binaryFile, input: 'data', from: 'benchArray' } },
        checkBinary,
      );
    }
    await browser.disconnect();
  } finally {
    await app.close();
  }
  return figures;
}

async function main() {
  await waitForBinary();
  const cpp = await cppFigures();
  const programs = [binaryPath, process.env.BASELINE_BIN].filter(Boolean);
  const all = [];
  for (const program of programs) all.push(await programFigures(program));

  const cppName = (name) =>
    name.startsWith('read_file') ? `BM_read_file/${TEXT_MIB}` : name.startsWith('write_file') ? `BM_write_file/${TEXT_MIB}` : `BM_write_binary/${BINARY_MIB}`;
  const header = ['figure', 'C++ call (load)'];
  for (const program of programs) header.push(`${program} (load)`, 'ratio to C++', 'longest UI hold');
  const rows = [header];
  for (const name of new Set(all.flatMap((figures) => [...figures.keys()]))) {
    const base = cpp.get(cppName(name));
    const row = [name, base ? `${summary(base)} (${base.load})` : 'n/a'];
    for (const figures of all) {
      const f = figures.get(name);
      if (!f) {
        row.push('—', '—', '—');
        continue;
      }
      row.push(`${summary(f.time)} (${f.load})`, base ? `${(f.time.median / base.median).toFixed(1)}×` : 'n/a', summary(f.hold));
    }
    rows.push(row);
  }
  console.log(`\nmedians of ${REPS} (min–max), ms; load average (1 min) after each figure in brackets; ${os.cpus().length} cores\n`);
  printTable(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
