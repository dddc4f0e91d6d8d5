// A signed-in user's own file in a real browser: upload through the upload dialog, download by
// the dialog's link, share, and delete.

import assert from 'node:assert/strict';
import { deflateSync } from 'node:zlib';
import { describe, test } from 'node:test';
import { waitForText, waitUntil } from './harness.mjs';
import { entry, signIn, useNetdiskPage, user, waitForTitles } from './netdisk-server.mjs';

// Someone else's shared picture: the own list must not show it.
const OTHERS_PICTURE = {
  title: 'sunset.jpg', stored: '20240101000000000.jpg', size: 2048, date: '2024-01-01 00:00:00',
  category: 'pic', shared: true, owner: 'carol',
};

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

// A valid RGB picture of the given size with a colour gradient.
function png(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter, no interlace
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(0); // each line without filter
    for (let x = 0; x < width; x++) rows.push((x * 16) & 0xff, (y * 16) & 0xff, 128);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', deflateSync(Buffer.from(rows))),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('an own file in the browser', () => {
  const session = useNetdiskPage();
  const { main } = session;
  const banner = (expected) =>
    waitUntil('the banner', () => main('lbTopHint').textContent(), (text) =>
      text.startsWith(expected),
    );

  test('upload a picture, download it by its link, share it and delete it', async () => {
    const { page } = session;
    await session.open([entry(OTHERS_PICTURE), user('bob', 'secret')]);
    await signIn(page, 'bob', 'secret');
    await waitForTitles(page, []);

    const picture = png(8, 6);
    await main('btnUpload').click();
    const dialog = page.locator('[data-form="UploadDialog"]');
    await dialog.locator('input[type="file"]').setInputFiles({
      name: 'dot.png', mimeType: 'image/png', buffer: picture,
    });
    await dialog.locator('[data-name="Upload"]').click();
    await dialog.waitFor({ state: 'detached' });
    await banner('文件: dot.png 已成功上传');
    await waitForTitles(page, ['dot.png']);
    const markerX = (await main('plFocus').boundingBox()).x;
    assert.equal(markerX, (await main('btnFltPic').boundingBox()).x, 'listed under 图片');
    await main('grid').getByText('分享者').waitFor({ state: 'hidden' }); // the own scope

    await main('btnDownload').click();
    const download = page.locator('[data-form="frmDownloadRes"]');
    const link = page.frameLocator('[data-form="frmDownloadRes"] iframe').getByRole('link', {
      name: '点击下载',
    });
    const href = await link.evaluate((a) => a.href);
    assert.match(href, /\/files\/pic\/\d{17}\.png$/);
    const fetched = await page.request.get(href);
    assert.equal(fetched.status(), 200);
    assert.deepEqual(await fetched.body(), picture);
    await download.locator('[aria-label="Close"]').click();
    await download.waitFor({ state: 'detached' });

    await main('btnShare').click();
    await banner('操作完毕！');
    await waitUntil(
      'the share caption',
      () => main('btnShare').locator('.nd-button-caption').innerHTML(),
      (html) => html === '取消<br>共享',
    );

    await main('btnDel').click();
    await page.locator('[data-form="MessageBox"] [data-name="Yes"]').click();
    await banner('操作成功！');
    await waitForTitles(page, []);
    assert.equal((await page.request.get(href)).status(), 404, 'the stored file has gone');
  });

  // The node that held the session died while the dialog was open: the upload reaches a node
  // that never held it (here: it names a session no node holds).
  test('an upload whose session has gone shows the invalid-session page with its way back', async () => {
    const { page } = session;
    await session.open([user('bob', 'secret')]);
    await signIn(page, 'bob', 'secret');
    await page.route('**/upload/', (route) => {
      const headers = route.request().headers();
      const sid = `sid ${Buffer.from('0'.repeat(32)).toString('base64')}`;
      headers['upload-metadata'] = headers['upload-metadata'].replace(/sid [^,]*/, sid);
      return route.continue({ headers });
    });
    await main('btnUpload').click();
    const dialog = page.locator('[data-form="UploadDialog"]');
    await dialog.locator('input[type="file"]').setInputFiles({
      name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes\n'),
    });
    await dialog.locator('[data-name="Upload"]').click();

    await page.getByText('欢迎您再次使用', { exact: true }).waitFor();
    assert.equal(await page.locator('[data-form]').count(), 0, 'no box over a dead page');
    await page.getByRole('link', { name: '点击这里访问PindleVaultra' }).click();
    await waitForText(main('lbUser'), '注册新用户');
  });
});
