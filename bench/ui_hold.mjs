// How long one large file call holds the host's UI thread, the thread that draws every window.
//
//   node bench/ui_hold.mjs        (SIZES=60 MiB of text, REPS=3; PENWICK_BIN=another program)
//
// While one write_file, read_file or check_skill (of an unsaved SKILL.md) of a large text is in flight, the page keeps asking the host
// to set its window title: the bridge object answers that on the UI thread at once, without the
// command runner, so each round trip lasts until the UI thread was free again. The longest round
// trip bounds the longest hold of the UI thread during the call. The trip that ends with a read's
// answer also holds the page's own decoding of that answer. Through the web channel that is its
// message, then the envelope, timed apart in the page on the same text; the program now fetches
// an answer over 64 KiB beside the channel and decodes it as it arrives, so for such answers that
// column only tells what the channel would have cost (for a before/after with an older program).
// Inputs are made in the page (common.mjs benchText).
import path from 'node:path';
import fs from 'node:fs/promises';
import { launchPenwick, editorPage } from '../tests/e2e/harness.mjs';
import { MiB, benchText, waitForBinary, intFromEnv, stats, summary, installInPage, longClient, printTable } from './common.mjs';

const REPS = intFromEnv('REPS', 3);
const SIZES = (process.env.SIZES || '60').split(',').map(Number);

async function holdDuringCall(page, command, args) {
  return page.evaluate(
    async ({ command, args }) => {
      if (command === 'write_file') args = { ...args, contents: globalThis.benchInput };
      if (command === 'check_skill') args = { ...args, contents: `---\nname: hold\ndescription: Held.\n---\n\n${globalThis.benchInput}` };
      const began = performance.now();
      let answered = false;
      const call = HostBridge.core.invoke(command, args).finally(() => (answered = true));
      const sent = performance.now(); // the page's own encoding of the arguments is done here
      const trips = [];
      while (!answered) {
        const t = performance.now();
        await HostBridge.window.getCurrentWindow().setTitle('bench');
        trips.push(performance.now() - t);
      }
      const value = await call;
      let pageDecode = 0;
      if (command === 'read_file') {
        if (value.length !== globalThis.benchInput.length) throw new Error('a short read');
        const envelope = JSON.stringify({ ok: true, value });
        const message = JSON.stringify({ type: 1, signal: 5, object: 'penwickHost', args: [1, envelope] });
        const t = performance.now();
        JSON.parse(JSON.parse(message).args[1]);
        pageDecode = performance.now() - t;
      }
      return { total: performance.now() - began, pageEncode: sent - began, longest: Math.max(0, ...trips), trips: trips.length, pageDecode };
    },
    { command, args },
  );
}

async function main() {
  await waitForBinary();
  const app = await launchPenwick();
  const rows = [['call', 'whole call', 'longest round trip to the UI thread', 'round trips', "page's decoding, had the answer come inside the channel", "page's encoding"]];
  try {
    await editorPage(app);
    const { browser, page } = await longClient(app);
    await installInPage(page, benchText);
    for (const mib of SIZES) {
      const file = path.join(app.home, `hold-${mib}.txt`);
      await page.evaluate((bytes) => (globalThis.benchInput = benchText(bytes)), mib * MiB);
      for (const command of ['write_file', 'read_file', 'check_skill']) {
        const runs = [];
        const args = { path: command === 'check_skill' ? path.join(app.home, 'hold', 'SKILL.md') : file };
        await holdDuringCall(page, command, args); // warm-up
        for (let i = 0; i < REPS; i++) runs.push(await holdDuringCall(page, command, args));
        const figure = (key) => summary(stats(runs.map((run) => run[key])));
        const trips = stats(runs.map((run) => run.trips));
        rows.push([`${command} ${mib} MiB`, figure('total'), figure('longest'), `${trips.median} (${trips.min}–${trips.max})`, figure('pageDecode'), figure('pageEncode')]);
        console.log(rows.at(-1).join(' | '));
      }
      const written = await fs.stat(file);
      if (written.size !== mib * MiB) throw new Error(`wrote ${written.size} bytes`);
      await page.evaluate(() => delete globalThis.benchInput);
    }
    await browser.disconnect();
  } finally {
    await app.close();
  }
  console.log(`\nprogram: ${process.env.PENWICK_BIN || 'build/penwick'}; medians of ${REPS} (min–max); load ${(await fs.readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ')}`);
  printTable(rows);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
