// Starts the real Penwick program under its own X server with a temporary home, and attaches
// puppeteer-core to its pages through the web engine's DevTools endpoint.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync, readdirSync } from 'node:fs';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const execFileAsync = promisify(execFile);
export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const corpusDir = path.join(repoRoot, 'tests/fixtures/corpus');
// Every Markdown file of the corpus, relative to it: each skill's SKILL.md and the tricky files.
export const corpusFiles = [
  ...readdirSync(path.join(corpusDir, 'skills'))
    .filter((dir) => existsSync(path.join(corpusDir, 'skills', dir, 'SKILL.md')))
    .map((dir) => `skills/${dir}/SKILL.md`),
  ...readdirSync(path.join(corpusDir, 'tricky')).filter((f) => f.endsWith('.md')).map((f) => `tricky/${f}`),
].sort();
const defaultBinary = process.env.PENWICK_BIN || path.join(repoRoot, 'build/penwick');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(check, { timeout = 15000, interval = 50, message = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${message} (last: ${last})`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function startXvfb() {
  for (let attempt = 0; attempt < 50; attempt++) {
    const display = 100 + Math.floor(Math.random() * 800);
    if (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) continue;
    const server = spawn('Xvfb', [`:${display}`, '-screen', '0', '1400x900x24', '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    let exited = false;
    server.on('exit', () => (exited = true));
    try {
      await waitFor(() => exited || existsSync(`/tmp/.X11-unix/X${display}`), { timeout: 10000, message: 'Xvfb' });
    } catch (error) {
      server.kill('SIGKILL');
      throw error;
    }
    if (!exited) return { display: `:${display}`, server };
  }
  throw new Error('no free X display');
}

// A stand-in for the system opener: records each address or folder instead of opening it.
const FAKE_OPENER = `#!/bin/sh
printf '%s\\n' "$1" >> "$PENWICK_OPENED_LOG"
`;

/**
 * Launches the program. Options: args (command-line arguments), files ({ relative path: contents }
 * written under the temporary home), settings (an object written as settings.json), env (extra
 * variables), cwd, shellArgs (arguments as shell words, for bytes that are not UTF-8), binary (the
 * program to start instead of the build's), home (the home of an earlier launch that was closed
 * with keepHome, to start again where it ended), attachAfterMs (how long the DevTools connection
 * waits once the endpoint answers).
 */
export async function launchPenwick({ args = [], files = {}, settings, env = {}, cwd, shellArgs, binary = defaultBinary, home: reusedHome, attachAfterMs = 0 } = {}) {
  const home = reusedHome ?? (await fs.mkdtemp(path.join(os.tmpdir(), 'penwick-e2e-')));
  const configHome = path.join(home, '.config');
  const configDir = path.join(configHome, 'dev.penwick.editor');
  const bin = path.join(home, '.fake-bin');
  await fs.mkdir(bin, { recursive: true });
  for (const opener of ['xdg-open', 'open']) {
    await fs.writeFile(path.join(bin, opener), FAKE_OPENER, { mode: 0o755 });
  }
  for (const [relative, contents] of Object.entries(files)) {
    const target = path.join(home, relative);
    await fs.mkdir(path.dirname(target), { recursive: true });
    await fs.writeFile(target, contents);
  }
  if (settings !== undefined) {
    await fs.mkdir(configDir, { recursive: true });
    await fs.writeFile(path.join(configDir, 'settings.json'), typeof settings === 'string' ? settings : JSON.stringify(settings));
  }

  const x = await startXvfb();
  const port = await freePort();
  const openedLog = path.join(home, '.opened.log');
  const childEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: configHome,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    DISPLAY: x.display,
    QT_QPA_PLATFORM: 'xcb',
    PATH: `${bin}:${process.env.PATH}`,
    PENWICK_OPENED_LOG: openedLog,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --disable-background-networking --disable-component-update --no-first-run',
    LANG: 'C.UTF-8',
    // The desktop's light or dark preference, as the test chooses it: no settings portal of the
    // machine answers, and no GTK theme of the machine's is read.
    DBUS_SESSION_BUS_ADDRESS: '',
    GTK_THEME: '',
    ...env,
  };
  const started = Date.now();
  const proc =
    shellArgs === undefined
      ? spawn(binary, args, { env: childEnv, cwd: cwd ?? home, stdio: ['ignore', 'pipe', 'pipe'] })
      : spawn('/bin/sh', ['-c', `exec "$PENWICK_BINARY" ${shellArgs}`], {
          env: { ...childEnv, PENWICK_BINARY: binary },
          cwd: cwd ?? home,
          stdio: ['ignore', 'pipe', 'pipe'],
        });
  let output = '';
  proc.stdout.on('data', (chunk) => (output += chunk));
  proc.stderr.on('data', (chunk) => (output += chunk));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  let exitInfo = null;
  exited.then((info) => (exitInfo = info));
  // A script that ends without closing the program (an error, a cut pipe) takes it and its display
  // along, so that no stray program skews what runs next.
  const endWithScript = () => {
    proc.kill('SIGKILL');
    x.server.kill('SIGKILL');
  };
  process.on('exit', endWithScript);

  const app = {
    home,
    configDir,
    display: x.display,
    proc,
    started,
    exited,
    get output() {
      return output;
    },
    get exitInfo() {
      return exitInfo;
    },
    browser: null,

    async page(name, { timeout = 20000 } = {}) {
      const url = `penwick://app/${name}`;
      const target = await waitFor(
        () => app.browser.targets().find((t) => t.type() === 'page' && t.url().startsWith(url)),
        { timeout, message: `page ${name}` },
      );
      const page = await target.page();
      return page;
    },

    async pages() {
      return app.browser.targets().filter((t) => t.type() === 'page').map((t) => t.url());
    },

    async xdotool(...toolArgs) {
      const { stdout } = await execFileAsync('xdotool', toolArgs.map(String), { env: { ...process.env, DISPLAY: x.display } });
      return stdout.trim();
    },

    // The X window ids whose title matches the pattern (a regular expression as text).
    async windowsNamed(pattern) {
      try {
        const ids = await app.xdotool('search', '--onlyvisible', '--name', pattern);
        return ids ? ids.split('\n') : [];
      } catch {
        return [];
      }
    },

    async focusedWindowName() {
      try {
        return await app.xdotool('getwindowfocus', 'getwindowname');
      } catch {
        return '';
      }
    },

    async screenshot(file) {
      await fs.mkdir(path.dirname(file), { recursive: true });
      await execFileAsync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: x.display } });
      return file;
    },

    async openedUrls() {
      try {
        return (await fs.readFile(openedLog, 'utf8')).split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },

    async readSettings() {
      return JSON.parse(await fs.readFile(path.join(configDir, 'settings.json'), 'utf8'));
    },

    // The program's own state folder (drafts of unsaved documents).
    stateDir: path.join(home, '.local/state/dev.penwick.editor'),

    // Ends the program as a crash or a power cut would, leaving everything on disk as it is.
    async kill() {
      proc.kill('SIGKILL');
      await exited;
    },

    // keepHome leaves the temporary home for the next launch (which then removes it).
    async close({ keepHome = false } = {}) {
      try {
        if (app.browser) await app.browser.disconnect();
      } catch {}
      if (!exitInfo) {
        proc.kill('SIGTERM');
        const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
        await exited;
        clearTimeout(timer);
      }
      x.server.kill('SIGTERM');
      process.off('exit', endWithScript);
      if (!keepHome) await fs.rm(home, { recursive: true, force: true });
    },
  };

  try {
    const browserURL = `http://127.0.0.1:${port}`;
    await waitFor(
      async () => {
        if (exitInfo) throw new Error(`program exited early: ${JSON.stringify(exitInfo)}\n${output}`);
        const response = await fetch(`${browserURL}/json/version`);
        return response.ok;
      },
      { timeout: 30000, interval: 100, message: 'the DevTools endpoint' },
    );
    // A debugger attached while the pages load slows their scripts: timing runs attach later.
    if (attachAfterMs > 0) await sleep(attachAfterMs);
    app.browser = await puppeteer.connect({ browserURL, defaultViewport: null, protocolTimeout: 60000 });
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}

// The editor page once its editor is built and its title set.
export async function editorPage(app) {
  const page = await app.page('index.html');
  await page.waitForFunction(() => typeof penwick !== 'undefined' && penwick.editor && document.title.endsWith(' — Penwick'), {
    timeout: 20000,
  });
  return page;
}
