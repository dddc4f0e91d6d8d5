// Draws the pictures of docs/ at 1280×720 over a small catalogue, each taken while the notice
// banner is out of sight: the file list page (screenshot.png), the music preview playing a
// tone (music-preview.png) and the page signed in with the upload dialog open
// (upload-dialog.png). Needs sox for the tone. Run from the repository:
//   NETDISK_BUILD_DIR=build/release node tests/browser/screenshot.mjs

import { execFile } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchBrowser } from './harness.mjs';
import { entry, signIn, startNetdisk, user } from './netdisk-server.mjs';

const DOCS = new URL('../../docs/', import.meta.url);
const TIMEOUT_MS = 10000;

const CATALOGUE = [
  ['2024年度工作总结.docx', 2411724, '2024-12-28 16:20:05', 'zhangwei'],
  ['Quarterly report Q3.pdf', 5347737, '2024-11-04 09:12:40', 'emily'],
  ['项目计划书.pptx', 8912896, '2024-10-19 21:03:17', 'lina'],
  ['meeting-notes.txt', 18432, '2024-09-30 11:45:00', 'emily'],
  ['用户手册 v2.1.pdf', 3250585, '2024-08-15 14:30:22', 'zhangwei'],
  ['budget_2025.xlsx', 734003, '2024-07-02 08:55:31', 'tom'],
  ['毕业论文终稿.doc', 1572864, '2024-05-20 23:59:10', 'lina'],
].map(([title, size, date, owner]) =>
  entry({ title, size, date, owner, category: 'doc', shared: true }),
);
const SONGS = [
  entry({
    title: '春江花月夜（古筝）.wav', stored: 'tone.wav', size: 160044, date: '2024-06-01 20:00:00',
    category: 'music', shared: true, owner: 'lina',
  }),
];
const USER = ['zhangwei', 'pw'];

async function until(what, check) {
  const deadline = Date.now() + TIMEOUT_MS;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A ten-second tone as files/music/tone.wav under the served root.
async function storeTone(root) {
  const music = path.join(root, 'files', 'music');
  await mkdir(music, { recursive: true });
  await promisify(execFile)('sox', ['-n', '-r', '8000', '-c', '1', path.join(music, 'tone.wav'),
    'synth', '10', 'sine', '440']);
}

async function shoot(page, name) {
  const form = page.locator('[data-form="frmMain"]');
  await until('the banner to be out of sight', async () => {
    const banner = await form.locator('[data-name="plTopHint"]').boundingBox();
    const origin = await form.boundingBox();
    return !banner || banner.y + banner.height <= origin.y;
  });
  const picturesLoaded = () => page.evaluate(() => [...document.images].every((i) => i.complete));
  await until('the pictures', picturesLoaded);
  await page.evaluate(() => document.fonts.ready);
  const output = fileURLToPath(new URL(name, DOCS));
  await page.screenshot({ path: output });
  console.log(`wrote ${output}`);
}

const server = await startNetdisk([...CATALOGUE, ...SONGS, user(...USER)], {
  prepareRoot: storeTone,
});
const browser = await launchBrowser(['--autoplay-policy=no-user-gesture-required']);
try {
  await mkdir(DOCS, { recursive: true });
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(server.url);
  const main = (name) => page.locator(`[data-form="frmMain"] [data-name="${name}"]`);
  const rows = main('grid').locator('[data-row]');
  await until('the grid to fill', async () => (await rows.count()) === CATALOGUE.length);
  await shoot(page, 'screenshot.png');

  await main('btnFltMusic').click();
  await until('the songs', async () => (await rows.count()) === SONGS.length);
  await rows.first().locator('[data-field="FTitleName"]').dblclick();
  const player = page.locator('[data-form="frmPlayMusic"] [data-name="uniPlayer"]').contentFrame();
  await until('the tone to play a while', async () =>
    (await player.locator('audio').evaluate((a) => a.currentTime).catch(() => 0)) > 3);
  await shoot(page, 'music-preview.png');
  await page.locator('[data-form="frmPlayMusic"] [data-name="UniBitBtn1"]').click();

  await main('btnFltDoc').click();
  await signIn(page, ...USER);
  await main('btnUpload').click();
  const dialog = page.locator('[data-form="UploadDialog"]');
  await dialog.locator('input[type="file"]').setInputFiles({
    name: '部门通讯录.xlsx', mimeType: 'application/octet-stream', buffer: Buffer.alloc(2048),
  });
  await shoot(page, 'upload-dialog.png');
} finally {
  await browser.close();
  await server.stop();
}
