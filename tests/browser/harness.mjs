// What the browser tests share: a server on an ephemeral port, a headless Chromium with a
// fresh page for each test, and waiting for the page to show something.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, afterEach, before, beforeEach } from 'node:test';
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

const PROXY_LISTENING = /cutting proxy listening on (http:\/\/[^/]+\/)/;
const PROXY_COUNTS = /to-target (\d+) to-client (\d+) marks-reached (\d+)/;

// The build's netdisk-cutting-proxy in front of `url`'s port: `marks` ({ cut: bytes } or
// { stall: bytes, ms }) cut or stall whichever connection carries the client's byte numbered
// so, counted over all connections. `stop()` ends it and resolves with what it forwarded:
// { toTarget, toClient, marksReached }.
export async function startCuttingProxy(url, marks) {
  const args = ['--target', new URL(url).port];
  for (const mark of marks) {
    if (mark.cut !== undefined) args.push('--cut-at', String(mark.cut));
    else args.push('--stall-at', String(mark.stall), '--stall-ms', String(mark.ms));
  }
  const binary = path.join(buildFolder(), 'netdisk-cutting-proxy');
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const lines = createInterface({ input: child.stdout });
  const counts = new Promise((resolve) => {
    lines.on('line', (line) => {
      const match = PROXY_COUNTS.exec(line);
      if (match) resolve({ toTarget: Number(match[1]), toClient: Number(match[2]), marksReached: Number(match[3]) });
    });
  });
  const proxyUrl = await new Promise((resolve, reject) => {
    child.once('error', (error) => reject(new Error(`${binary} did not start: ${error.message}`)));
    child.once('exit', (code) => reject(new Error(`${binary} exited with ${code}\n${stderr}`)));
    lines.on('line', (line) => {
      const match = PROXY_LISTENING.exec(line);
      if (match) resolve(match[1]);
    });
  });
  return {
    url: proxyUrl,
    async stop() {
      child.kill('SIGTERM');
      return counts;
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

// `extraArgs` go to Chromium after the flags every test uses. Scrollbars are drawn and take
// room, as in a person's browser (headless Chromium hides them by default).
export function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    ignoreDefaultArgs: ['--hide-scrollbars'],
    args: [
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      ...extraArgs,
    ],
  });
}

// The control `name` of the form `form` as the toolkit renders it.
export function control(page, form, name) {
  return page.locator(`[data-form="${form}"] [data-name="${name}"]`);
}

// Registers, in the calling suite, one browser for the suite and a fresh context and page for
// each test; a test fails if its page raised errors or the runtime logged one (an operation it
// refused or could not apply), unless the test took that out of `runtimeErrors`. `teardown`
// runs after each test's context has closed. The returned session's `page` is the current
// test's.
export function usePage({
  viewport = { width: 1280, height: 720 },
  browserArgs = [],
  teardown,
} = {}) {
  let browser;
  let context;
  let page;
  let pageErrors;
  let runtimeErrors;

  before(async () => {
    browser = await launchBrowser(browserArgs);
  });

  after(async () => {
    await browser?.close();
  });

  beforeEach(async () => {
    context = await browser.newContext({ viewport });
    page = await context.newPage();
    pageErrors = [];
    runtimeErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    page.on('console', (message) => {
      const text = message.text();
      const fromRuntime = message.type() === 'error' && text.startsWith('netdisk runtime:');
      if (fromRuntime) runtimeErrors.push(text);
    });
  });

  afterEach(async () => {
    await context.close();
    await teardown?.();
    assert.deepEqual(pageErrors, [], 'the page raised errors');
    assert.deepEqual(runtimeErrors, [], 'the runtime logged errors');
  });

  return {
    get page() {
      return page;
    },
    // The runtime's console errors of the current test so far, in order.
    get runtimeErrors() {
      return runtimeErrors;
    },
    control: (form, name) => control(page, form, name),
  };
}

export function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until `accept` takes its value; fails with the last value otherwise.
export async function waitUntil(what, probe, accept, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let value;
  for (;;) {
    value = await probe();
    if (accept(value)) return value;
    if (Date.now() > deadline) break;
    await delay(50);
  }
  throw new Error(`${what}: still ${JSON.stringify(value)} after ${timeout} ms`);
}

// How far the top of `locator` lies below the top of `reference`, or null while either has no box.
export async function offsetTop(locator, reference) {
  const [box, origin] = [await locator.boundingBox(), await reference.boundingBox()];
  return box && origin ? box.y - origin.y : null;
}

// Waits until the element's text is `expected`, then returns it; otherwise fails showing the
// text it had.
export async function waitForText(locator, expected, timeout = 5000) {
  const deadline = Date.now() + timeout;
  let text;
  for (;;) {
    text = (await locator.count()) > 0 ? await locator.first().textContent() : '<missing>';
    if (text === expected || Date.now() > deadline) break;
    await delay(50);
  }
  if (text !== expected) {
    throw new Error(`${locator} shows ${JSON.stringify(text)}, expected ${JSON.stringify(expected)}`);
  }
  return text;
}
