// What the browser tests share: a server on an ephemeral port, a headless Chromium, and
// waiting for a text to appear on the page.

import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const LISTENING = /netdisk listening on http:\/\/[^/]+:(\d+)\//;
const START_TIMEOUT_MS = 15000;
const REPO = fileURLToPath(new URL('../..', import.meta.url));

// NETDISK_BUILD_DIR, resolved against the repository.
export function buildFolder() {
  return path.resolve(REPO, process.env.NETDISK_BUILD_DIR ?? 'build/release');
}

// NETDISK_SERVER, or the test-form server in the build folder.
export function serverBinary() {
  return process.env.NETDISK_SERVER ?? path.join(buildFolder(), 'netdisk-testform');
}

// Runs a server that was told `--port 0` and learns its port from the line it prints once it
// listens. `stop()` ends it.
export async function spawnServer(binary, args, cwd) {
  const child = spawn(binary, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const port = await new Promise((resolve, reject) => {
    const fail = (why) => reject(new Error(`${binary} ${why}\n${stderr}`));
    const timer = setTimeout(() => fail(`printed no listening line in ${START_TIMEOUT_MS} ms`), START_TIMEOUT_MS);
    child.once('error', (error) => fail(`did not start: ${error.message}`));
    child.once('exit', (code) => fail(`exited with ${code} before listening`));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const match = LISTENING.exec(line);
      if (!match) return;
      clearTimeout(timer);
      resolve(Number(match[1]));
    });
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// Starts the server in a fresh working folder; `stop()` ends it and removes the folder.
export async function startServer(binary = serverBinary()) {
  const folder = await mkdtemp(path.join(tmpdir(), 'netdisk-browser-'));
  const server = await spawnServer(binary, ['--port', '0'], folder);
  return {
    url: server.url,
    async stop() {
      await server.stop();
      await rm(folder, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
}

// Waits until the element's text is `expected`, then returns it; otherwise fails showing the
// text it had.
export async function waitForText(locator, expected, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let text;
  for (;;) {
    text = (await locator.count()) > 0 ? await locator.first().textContent() : '<missing>';
    if (text === expected || Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  if (text !== expected) {
    throw new Error(`${locator} shows ${JSON.stringify(text)}, expected ${JSON.stringify(expected)}`);
  }
  return text;
}
