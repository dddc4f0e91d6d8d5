// Draws docs/screenshot.png: the file list page at 1280×720 over a small catalogue, taken while
// the notice banner is out of sight. Run from the repository:
//   NETDISK_BUILD_DIR=build/release node tests/browser/screenshot.mjs

import { fileURLToPath } from 'node:url';
import { mkdir } from 'node:fs/promises';
import { launchBrowser } from './harness.mjs';
import { entry, startNetdisk } from './netdisk-server.mjs';

const OUTPUT = fileURLToPath(new URL('../../docs/screenshot.png', import.meta.url));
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

async function until(what, check) {
  const deadline = Date.now() + TIMEOUT_MS;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const server = await startNetdisk(CATALOGUE);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(server.url);
  const form = page.locator('[data-form="frmMain"]');
  const rows = form.locator('[data-name="grid"] [data-row]');
  await until('the grid to fill', async () => (await rows.count()) === CATALOGUE.length);
  await until('the banner to be out of sight', async () => {
    const banner = await form.locator('[data-name="plTopHint"]').boundingBox();
    const origin = await form.boundingBox();
    return !banner || banner.y + banner.height <= origin.y;
  });
  const picturesLoaded = () => page.evaluate(() => [...document.images].every((i) => i.complete));
  await until('the pictures', picturesLoaded);
  await page.evaluate(() => document.fonts.ready);
  await mkdir(new URL('../../docs/', import.meta.url), { recursive: true });
  await page.screenshot({ path: OUTPUT });
  console.log(`wrote ${OUTPUT}`);
} finally {
  await browser.close();
  await server.stop();
}
