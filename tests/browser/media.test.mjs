// Music previews and video-on-demand entries in a real browser, each test against its own
// freshly seeded server whose files folder holds a short generated tone.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { describe, test } from 'node:test';
import { waitForText, waitUntil } from './harness.mjs';
import { entry, signIn, useNetdiskPage, user } from './netdisk-server.mjs';

const run = promisify(execFile);

const TONE = {
  title: '测试音 <A&B>.wav', stored: 'tone.wav', size: 80044, date: '2024-02-01 12:00:00',
  category: 'music', shared: true, owner: 'amy',
};
const MISSING = {
  title: '丢失.mp3', stored: 'missing.mp3', size: 100, date: '2024-01-01 12:00:00',
  category: 'music', shared: true, owner: 'amy',
};
// Starting playback in headless Chromium can take a while.
const PLAYER_TIMEOUT_MS = 8000;

// Stores a five-second tone as files/music/tone.wav under the served root.
async function storeTone(root) {
  const music = path.join(root, 'files', 'music');
  await mkdir(music, { recursive: true });
  await run('sox', ['-n', '-r', '8000', '-c', '1', path.join(music, TONE.stored), 'synth', '5',
    'sine', '440']);
}

const waitForPlayer = (what, probe, accept) => waitUntil(what, probe, accept, PLAYER_TIMEOUT_MS);

describe('media in the browser', () => {
  const session = useNetdiskPage({ browserArgs: ['--autoplay-policy=no-user-gesture-required'] });
  const { control, main } = session;
  const row = (index) => main('grid').locator(`[data-row="${index}"]`);
  const player = () => control('frmPlayMusic', 'uniPlayer').contentFrame();

  async function open(lines) {
    await session.open(lines, {
      serveArgs: ['--mms-host', 'media.example'],
      prepareRoot: storeTone,
    });
    await main('grid').waitFor();
  }

  test('a signed-out visitor double-clicks a shared song and hears it play', async () => {
    await open([entry(TONE), entry(MISSING)]);
    await main('btnFltMusic').click();
    await waitForText(row(0).locator('[data-field="FTitleName"]'), TONE.title);
    await row(0).locator('[data-field="FTitleName"]').dblclick();

    await waitForText(player().locator('p').first(), `试听曲目：${TONE.title}`);
    const audio = player().locator('audio');
    const start = await waitForPlayer('the tone plays', () => audio.evaluate((a) => a.currentTime),
      (t) => t > 0);
    await waitForPlayer('playback advances', () => audio.evaluate((a) => a.currentTime),
      (t) => t > start);
    const wrapper = player().locator('.audiojsZ');
    await waitForPlayer('the player shows it is playing', () => wrapper.getAttribute('class'),
      (c) => c.split(' ').includes('playingZ'));
    await waitForText(player().locator('.durationZ'), '00:05');

    await player().locator('.play-pauseZ').click();
    await waitForPlayer('the icon pauses it', () => audio.evaluate((a) => a.paused), Boolean);
    await player().locator('.scrubberZ').click({ position: { x: 140, y: 7 } });
    const seeked = await audio.evaluate((a) => a.currentTime);
    assert.ok(seeked > 2 && seeked < 3, `the scrubber's middle seeks to the middle, got ${seeked}`);

    // The next preview replaces this one; a file that is not stored ends in the error state.
    await row(1).locator('[data-field="FTitleName"]').dblclick();
    await waitForText(player().locator('p').first(), `试听曲目：${MISSING.title}`);
    await waitForPlayer('the player reports the error', () => player().locator('.audiojsZ')
      .getAttribute('class'), (c) => c.split(' ').includes('errorZ'));
    assert.match(await player().locator('.error-messageZ').textContent(), /^无法播放：/);
    assert.equal(await session.page.locator('[data-form="frmPlayMusic"]').count(), 1);

    await control('frmPlayMusic', 'UniBitBtn1').click();
    await session.page.locator('[data-form="frmPlayMusic"]').waitFor({ state: 'detached' });
  });

  // Whether each part is shown inside the frame's view (its height as far as the 36-pixel bar
  // shows it, its width whole), and the room the frame's scrollbars take.
  const partsInView = (selectors) =>
    player().locator('body').evaluate((body, wanted) => {
      const room = document.documentElement;
      const parts = wanted.map((selector) => {
        const el = document.querySelector(selector);
        const r = el.getBoundingClientRect();
        const bar = el.closest('.audiojsZ')?.getBoundingClientRect() ?? r;
        const [top, bottom] = [Math.max(r.top, bar.top), Math.min(r.bottom, bar.bottom)];
        const shown = getComputedStyle(el).display !== 'none' && r.width > 0 && bottom > top;
        const inside = r.left >= 0 && top >= 0 && r.right <= room.clientWidth &&
          bottom <= room.clientHeight;
        return [selector, shown && inside];
      });
      return {
        parts,
        scrollbars: [window.innerWidth - room.clientWidth, window.innerHeight - room.clientHeight],
      };
    }, selectors);

  test('the preview shows its title and the whole player inside its frame', async () => {
    await open([entry(TONE), entry(MISSING)]);
    await main('btnFltMusic').click();
    await waitForText(row(0).locator('[data-field="FTitleName"]'), TONE.title);
    await row(0).locator('[data-field="FTitleName"]').dblclick();
    const wrapper = player().locator('.audiojsZ');
    await waitForPlayer('the tone plays', () => wrapper.getAttribute('class'),
      (c) => c.split(' ').includes('playingZ'));
    const playing = await partsInView(['body > p', '.play-pauseZ', '.pauseZ', '.scrubberZ',
      '.timeZ']);
    assert.deepEqual(playing, { parts: playing.parts.map(([s]) => [s, true]), scrollbars: [0, 0] },
      'every part is shown inside the frame, which needs no scrollbar');

    await row(1).locator('[data-field="FTitleName"]').dblclick();
    await waitForPlayer('the player reports the error', () => wrapper.getAttribute('class'),
      (c) => c.split(' ').includes('errorZ'));
    const failed = await partsInView(['body > p', '.errorZ .errorZ', '.error-messageZ']);
    assert.deepEqual(failed, { parts: failed.parts.map(([s]) => [s, true]), scrollbars: [0, 0] },
      'the error icon and message are shown inside the frame');
  });

  test('a signed-in user adds an MMS entry and is offered 播放 for it under 视频', async () => {
    await open([user('amy', 'pw')]);
    await signIn(session.page, 'amy', 'pw');

    await main('btnPlayUrlSet').click();
    await main('btnMMS_ADD').click();
    const address = control('frmPlayUrlEd', 'edPlayURL');
    assert.equal(await address.inputValue(), 'mms://media.example/video/');
    await control('frmPlayUrlEd', 'edVideoName').fill('讲座');
    await address.fill('mms://media.example/video/talk.wmv');
    await control('frmPlayUrlEd', 'UniBitBtn1').click();
    await session.page.locator('[data-form="frmPlayUrlEd"]').waitFor({ state: 'detached' });
    assert.equal(await main('plMenu').isVisible(), false);

    await main('btnFltVideo').click();
    await waitForText(row(0).locator('[data-field="FTitleName"]'), '讲座');
    await row(0).locator('[data-field="FTitleName"]').click();
    await main('btnView').waitFor({ state: 'visible' });
    assert.match(await main('btnView').textContent(), /播放/);
  });
});
