// An upload in a real browser over a connection that breaks: the page reaches the server through
// the cutting proxy, which cuts the upload's connection twice and stalls it once; the dialog
// carries on from what the server holds, its bar never going back, and the person sees one
// entry and the usual notice. When the server stays out of reach, the designed error shows, but
// only once the retries are used up.

import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startCuttingProxy, usePage, waitUntil } from './harness.mjs';
import { signIn, startNetdisk, user, waitForTitles } from './netdisk-server.mjs';

const MiB = 1024 * 1024;

describe('an upload over a connection that breaks', () => {
  let server;
  let proxy;
  let proxyCounts;
  const session = usePage({
    async teardown() {
      proxyCounts = await proxy?.stop();
      proxy = undefined;
      await server?.stop();
      server = undefined;
    },
  });
  const main = (name) => session.control('frmMain', name);
  const banner = (expected) =>
    waitUntil('the banner', () => main('lbTopHint').textContent(), (text) =>
      text.startsWith(expected),
    30000);

  let folder;
  before(async () => {
    folder = await mkdtemp(path.join(tmpdir(), 'netdisk-resume-'));
  });
  after(async () => {
    await rm(folder, { recursive: true, force: true });
  });

  // Opens the upload dialog with `file` chosen and starts noting, frame by frame, how wide its
  // bar is drawn, and whether an error box ever shows.
  async function chooseAndWatch(page, file) {
    await main('btnUpload').click();
    const dialog = page.locator('[data-form="UploadDialog"]');
    await dialog.locator('input[type="file"]').setInputFiles(file);
    await dialog.locator('.nd-progress-fill').evaluate((fill) => {
      window.barWidths = [];
      window.errorBoxes = 0;
      const sample = () => {
        if (!fill.isConnected) return;
        window.barWidths.push(fill.getBoundingClientRect().width);
        requestAnimationFrame(sample);
      };
      requestAnimationFrame(sample);
      new MutationObserver(() => {
        if (document.querySelector('[data-form="ErrorBox"]')) window.errorBoxes += 1;
      }).observe(document.body, { childList: true });
    });
    return dialog;
  }

  test('64 MiB through two cuts and a stall make one byte-exact entry, the bar never going back', async () => {
    const { page } = session;
    const content = randomBytes(64 * MiB);
    const file = path.join(folder, 'big.bin');
    await writeFile(file, content);
    server = await startNetdisk([user('bob', 'secret')]);
    proxy = await startCuttingProxy(server.url, [
      { cut: 20 * MiB },
      { stall: 34 * MiB, ms: 2000 },
      { cut: 45 * MiB },
    ]);
    let pieces = 0;
    page.on('request', (request) => (pieces += request.method() === 'PATCH' ? 1 : 0));
    await page.goto(proxy.url);
    await signIn(page, 'bob', 'secret');
    await waitForTitles(page, []);

    const dialog = await chooseAndWatch(page, file);
    const barBox = await dialog.locator('.nd-upload-bar').boundingBox();
    await dialog.locator('[data-name="Upload"]').click();
    await dialog.waitFor({ state: 'detached', timeout: 60000 });
    await banner('文件: big.bin 已成功上传');
    await waitForTitles(page, ['big.bin']);

    const widths = await page.evaluate(() => window.barWidths);
    assert.ok(widths.length > 10, `the bar was drawn ${widths.length} times`);
    const back = widths.findIndex((w, i) => i > 0 && w < widths[i - 1]);
    assert.equal(back, -1, `the bar went back at frame ${back}: ${widths.slice(back - 2, back + 2)}`);
    assert.ok(Math.max(...widths) <= barBox.width + 0.5, 'the fill stays inside its bar');
    assert.ok(widths.some((w) => w > 0 && w < barBox.width / 2), 'the bar showed the way there');
    assert.equal(await page.evaluate(() => window.errorBoxes), 0, 'no error showed on the way');
    assert.ok(pieces >= 3, `the rest went again after each cut (${pieces} pieces)`);

    await main('btnDownload').click();
    const link = page.frameLocator('[data-form="frmDownloadRes"] iframe').getByRole('link', {
      name: '点击下载',
    });
    const fetched = await page.request.get(await link.evaluate((a) => a.href));
    assert.equal(fetched.status(), 200);
    assert.ok((await fetched.body()).equals(content), 'the stored file is the one sent');

    await session.page.close();
    const counts = await proxy.stop();
    proxy = undefined;
    assert.equal(counts.marksReached, 3, 'both cuts and the stall befell the upload');
    assert.ok(counts.toTarget < 64 * MiB * 1.1, `${counts.toTarget} bytes went to the server`);
  });

  // Nothing to resume: the creation itself completes it.
  test('an empty file makes an empty entry', async () => {
    const { page } = session;
    server = await startNetdisk([user('bob', 'secret')]);
    await page.goto(server.url);
    await signIn(page, 'bob', 'secret');
    const dialog = await chooseAndWatch(page, {
      name: 'empty.txt', mimeType: 'text/plain', buffer: Buffer.alloc(0),
    });
    await dialog.locator('[data-name="Upload"]').click();
    await dialog.waitFor({ state: 'detached' });
    await banner('文件: empty.txt 已成功上传');
    await waitForTitles(page, ['empty.txt']);
  });

  // Every piece fails (the upload's requests are aborted as a dropped connection is): the dialog
  // waits the event channel's growing pauses (1, 2, 3, 4 and 5 s, run on the page's clock) and
  // shows the designed error only after the last try.
  test('when the server stays out of reach, the upload error shows after the last retry', async () => {
    const { page } = session;
    await page.clock.install();
    server = await startNetdisk([user('bob', 'secret')]);
    let pieces = 0;
    await page.route('**/upload/*', (route) => {
      if (route.request().method() !== 'PATCH') return route.continue();
      pieces += 1;
      return route.abort('connectionreset');
    });
    await page.goto(server.url);
    await signIn(page, 'bob', 'secret');
    const dialog = await chooseAndWatch(page, {
      name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes\n'),
    });
    await dialog.locator('[data-name="Upload"]').click();
    const errorBox = page.locator('[data-form="ErrorBox"]');
    for (let attempt = 1; attempt <= 6; attempt++) {
      await waitUntil('the pieces sent', () => pieces, (n) => n >= attempt);
      if (attempt === 6) break;
      assert.equal(await errorBox.count(), 0, `no error before try ${attempt + 1}`);
      await page.clock.fastForward(attempt * 1000);
    }
    await errorBox.waitFor();
    assert.equal(pieces, 6, 'the first try and five more');
    await errorBox.getByText('上传错误').waitFor();
    await errorBox.getByText('Connection Error').waitFor();
    await dialog.locator('[data-name="Upload"]').waitFor({ state: 'visible' });
    assert.equal(await dialog.locator('[data-name="Upload"]').isEnabled(), true, 'it may be tried again');
  });
});
