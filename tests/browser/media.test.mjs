// Music previews and video-on-demand entries in a real browser, each test against its own
// freshly seeded server whose files folder holds a short generated tone.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { buildFolder, spawnServer, waitForText } from './harness.mjs';
import { entry, user } from './netdisk-server.mjs';

const run = promisify(execFile);

const TONE = {
  title: '测试音 <A&B>.wav', stored: 'tone.wav', size: 80044, date: '2024-02-01 12:00:00',
  category: 'music', shared: true, owner: 'amy',
};
const MISSING = {
  title: '丢失.mp3', stored: 'missing.mp3', size: 100, date: '2024-01-01 12:00:00',
  category: 'music', shared: true, owner: 'amy',
};

// A server over a scratch folder: the database seeded with `lines`, and a five-second tone
// stored as files/music/tone.wav before the server starts.
async function startWithTone(lines) {
  const build = buildFolder();
  const folder = await mkdtemp(path.join(tmpdir(), 'netdisk-media-'));
  try {
    const db = path.join(folder, 'db.sqlite3');
    await run(path.join(build, 'netdisk'), ['init-db', '--db', db]);
    const seed = run(path.join(build, 'netdisk-seed'), [db]);
    seed.child.stdin.end(lines.map((line) => `${line}\n`).join(''));
    await seed;
    const music = path.join(folder, 'files', 'music');
    await mkdir(music, { recursive: true });
    await run('sox', ['-n', '-r', '8000', '-c', '1', path.join(music, TONE.stored), 'synth', '5',
      'sine', '440']);
    const server = await spawnServer(
      path.join(build, 'netdisk'),
      ['serve', '--port', '0', '--root', folder, '--db', db, '--mms-host', 'media.example'],
      folder,
    );
    return {
      url: server.url,
      async stop() {
        await server.stop();
        await rm(folder, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await rm(folder, { recursive: true, force: true });
    throw error;
  }
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until `accept` takes its value; fails with the last value otherwise.
async function waitUntil(what, probe, accept, timeout = 8000) {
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

describe('media in the browser', () => {
  let browser;
  let server;
  let context;
  let page;
  let pageErrors;

  const control = (form, name) => page.locator(`[data-form="${form}"] [data-name="${name}"]`);
  const main = (name) => control('frmMain', name);
  const row = (index) => main('grid').locator(`[data-row="${index}"]`);
  const player = () => control('frmPlayMusic', 'uniPlayer').contentFrame();

  before(async () => {
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--autoplay-policy=no-user-gesture-required'],
    });
  });

  after(async () => {
    await browser?.close();
  });

  beforeEach(async () => {
    context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    page = await context.newPage();
    pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
  });

  afterEach(async () => {
    await context.close();
    await server?.stop();
    server = undefined;
    assert.deepEqual(pageErrors, [], 'the page raised errors');
  });

  async function open(lines) {
    server = await startWithTone(lines);
    await page.goto(server.url);
    await main('grid').waitFor();
  }

  test('a signed-out visitor double-clicks a shared song and hears it play', async () => {
    await open([entry(TONE), entry(MISSING)]);
    await main('btnFltMusic').click();
    await waitForText(row(0).locator('[data-field="FTitleName"]'), TONE.title);
    await row(0).locator('[data-field="FTitleName"]').dblclick();

    await waitForText(player().locator('p').first(), `试听曲目：${TONE.title}`);
    const audio = player().locator('audio');
    const start = await waitUntil('the tone plays', () => audio.evaluate((a) => a.currentTime),
      (t) => t > 0);
    await waitUntil('playback advances', () => audio.evaluate((a) => a.currentTime),
      (t) => t > start);
    const wrapper = player().locator('.audiojsZ');
    await waitUntil('the player shows it is playing', () => wrapper.getAttribute('class'),
      (c) => c.split(' ').includes('playingZ'));
    await waitForText(player().locator('.durationZ'), '00:05');

    await player().locator('.play-pauseZ').click();
    await waitUntil('the icon pauses it', () => audio.evaluate((a) => a.paused), Boolean);
    await player().locator('.scrubberZ').click({ position: { x: 140, y: 7 } });
    const seeked = await audio.evaluate((a) => a.currentTime);
    assert.ok(seeked > 2 && seeked < 3, `the scrubber's middle seeks to the middle, got ${seeked}`);

    // The next preview replaces this one; a file that is not stored ends in the error state.
    await row(1).locator('[data-field="FTitleName"]').dblclick();
    await waitForText(player().locator('p').first(), `试听曲目：${MISSING.title}`);
    await waitUntil('the player reports the error', () => player().locator('.audiojsZ')
      .getAttribute('class'), (c) => c.split(' ').includes('errorZ'));
    assert.match(await player().locator('.error-messageZ').textContent(), /^无法播放：/);
    assert.equal(await page.locator('[data-form="frmPlayMusic"]').count(), 1);

    await control('frmPlayMusic', 'UniBitBtn1').click();
    await page.locator('[data-form="frmPlayMusic"]').waitFor({ state: 'detached' });
  });

  test('a signed-in user adds an MMS entry and is offered 播放 for it under 视频', async () => {
    await open([user('amy', 'pw')]);
    await main('lbLogin').click();
    await control('frmLogin', 'edUser').fill('amy');
    await control('frmLogin', 'edPSW').fill('pw');
    await control('frmLogin', 'lbLogin').click();
    await waitForText(main('lbLogin'), '注销');

    await main('btnPlayUrlSet').click();
    await main('btnMMS_ADD').click();
    const address = control('frmPlayUrlEd', 'edPlayURL');
    assert.equal(await address.inputValue(), 'mms://media.example/video/');
    await control('frmPlayUrlEd', 'edVideoName').fill('讲座');
    await address.fill('mms://media.example/video/talk.wmv');
    await control('frmPlayUrlEd', 'UniBitBtn1').click();
    await page.locator('[data-form="frmPlayUrlEd"]').waitFor({ state: 'detached' });
    assert.equal(await main('plMenu').isVisible(), false);

    await main('btnFltVideo').click();
    await waitForText(row(0).locator('[data-field="FTitleName"]'), '讲座');
    await row(0).locator('[data-field="FTitleName"]').click();
    await main('btnView').waitFor({ state: 'visible' });
    assert.match(await main('btnView').textContent(), /播放/);
  });
});
