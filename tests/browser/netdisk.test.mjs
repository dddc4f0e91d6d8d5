// The net disk in a real browser: the file list, the account dialogs and the farewell page,
// each test against its own freshly seeded server.

import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';
import { launchBrowser, waitForText } from './harness.mjs';
import { entry, startNetdisk, user } from './netdisk-server.mjs';

const DOCS = [
  { title: '2023 budget.xlsx', size: 20480, date: '2024-01-05 09:30:00', owner: 'carol' },
  { title: '会议纪要.docx', size: 1048576, date: '2024-03-10 14:02:11', owner: 'dave' },
  { title: 'readme.txt', size: 512, date: '2024-02-20 18:45:00', owner: 'carol' },
].map((doc) => ({ ...doc, category: 'doc', shared: true }));
const SHARED_DOCS_NEWEST_FIRST = ['会议纪要.docx', 'readme.txt', '2023 budget.xlsx'];
const PRIVATE_DOC = {
  title: '私人日记.txt', size: 100, date: '2024-06-01 08:00:00', category: 'doc', shared: false,
  owner: 'dave',
};
const SONG = {
  title: '晴天.mp3', stored: 'song.mp3', size: 1572864, date: '2024-02-01 12:00:00',
  category: 'music', shared: true, owner: 'carol',
};
const CATALOGUE = [...DOCS, PRIVATE_DOC, SONG].map(entry);

// The sign-in and registration cards slide down from above; at rest their name field lies
// 310 px below the background picture, which never moves.
const NAME_FIELD_AT_REST = 310;
const BANNER_AT_REST = -3;

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until `accept` takes its value; fails with the last value otherwise.
async function waitUntil(what, probe, accept, timeout = 5000) {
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

describe('net disk in the browser', () => {
  let browser;
  let server;
  let context;
  let page;
  let pageErrors;

  const control = (form, name) => page.locator(`[data-form="${form}"] [data-name="${name}"]`);
  const main = (name) => control('frmMain', name);
  const grid = () => main('grid');

  // The file names of the rows the grid shows, in row order.
  const gridTitles = () =>
    grid().evaluate((el) =>
      [...el.querySelectorAll('[data-row]')]
        .sort((a, b) => Number(a.dataset.row) - Number(b.dataset.row))
        .map((row) => row.querySelector('[data-field="FTitleName"]').textContent),
    );
  const waitForTitles = (expected) =>
    waitUntil('the grid', gridTitles, (titles) => {
      return JSON.stringify(titles) === JSON.stringify(expected);
    });

  const top = async (locator, reference) => {
    const [box, origin] = [await locator.boundingBox(), await reference.boundingBox()];
    return box && origin ? box.y - origin.y : null;
  };

  async function waitForCardAtRest(form) {
    const field = control(form, 'edUser');
    await field.waitFor({ state: 'visible' });
    await waitUntil(
      `${form} name field below the background`,
      () => top(field, control(form, 'imgLoginBG')),
      (y) => y === NAME_FIELD_AT_REST,
    );
  }

  async function open(seed = CATALOGUE) {
    server = await startNetdisk(seed);
    await page.goto(server.url);
    await waitForTitles(SHARED_DOCS_NEWEST_FIRST);
  }

  async function signIn(name, password) {
    await waitForCardAtRest('frmLogin');
    await control('frmLogin', 'edUser').fill(name);
    await control('frmLogin', 'edPSW').fill(password);
    await control('frmLogin', 'lbLogin').click();
  }

  async function expectSignedIn(name) {
    await page.locator('[data-form="frmLogin"]').waitFor({ state: 'detached' });
    await waitForText(main('lbUser'), name);
    await waitForText(main('lbLogin'), '注销');
  }

  before(async () => {
    browser = await launchBrowser();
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

  test('the browser tab carries the server title', async () => {
    await open();
    assert.equal(await page.title(), '网盘');
  });

  test('the first page lists the shared documents and a category shows its entries', async () => {
    await open();
    await grid().getByText('分享者').waitFor();
    await waitForText(main('lbLogin'), '登录');
    await waitForText(main('lbUser'), '注册新用户');
    const markerUnder = async (button) => {
      const marker = await main('plFocus').boundingBox();
      return marker.x === (await main(button).boundingBox()).x;
    };
    assert.ok(await markerUnder('btnFltDoc'), 'the red marker lies under the documents button');

    await main('btnFltMusic').click();
    await waitForTitles([SONG.title]);
    await waitUntil('the marker under the music button', () => markerUnder('btnFltMusic'), Boolean);
    const row = grid().locator('[data-row="0"]');
    await waitForText(row.locator('[data-field="FSize"]'), '1.5');

    const banner = main('plTopHint');
    await waitForText(main('lbTopHint'), '双击音乐名即可试听哦');
    const tops = [];
    for (let i = 0; i < 30 && tops.at(-1) !== BANNER_AT_REST; i++) {
      tops.push(await top(banner, page.locator('[data-form="frmMain"]')));
      await delay(150); // samples of the slide, which moves 5 px every 100 ms
    }
    assert.ok(tops[0] < BANNER_AT_REST, `the banner starts above the page: ${tops}`);
    assert.equal(tops.at(-1), BANNER_AT_REST, `the banner comes to rest: ${tops}`);
    assert.ok(new Set(tops).size >= 3, `the banner slides in steps: ${tops}`);
    assert.ok(
      tops.every((y, i) => i === 0 || y >= tops[i - 1]),
      `the banner only moves down: ${tops}`,
    );
  });

  test('a new user registers, signs in to an own empty list and signs out', async () => {
    await open();
    await main('lbUser').click();
    await waitForCardAtRest('frmReg');
    await control('frmReg', 'edUser').fill('amy');
    await control('frmReg', 'edPSW').fill('password');
    await control('frmReg', 'edPSW2').fill('password');
    await control('frmReg', 'lbReg').click();
    await page.locator('[data-form="frmReg"]').waitFor({ state: 'detached' });
    await waitForText(control('frmLogin', 'lbTopHint'), '注册成功，请登录');

    await signIn('amy', 'password');
    await expectSignedIn('amy');
    await waitUntil('the banner', () => main('lbTopHint').textContent(), (t) =>
      t.startsWith('您好，amy！'),
    );
    await waitForTitles([]);
    await grid().getByText('分享者').waitFor({ state: 'hidden' });
    await main('btnUpload').waitFor({ state: 'visible' });

    await main('lbLogin').click();
    await waitForText(main('lbTopHint'), '已注销登录');
    await waitForText(main('lbLogin'), '登录');
    await waitForTitles(SHARED_DOCS_NEWEST_FIRST);
    await grid().getByText('分享者').waitFor();
  });

  test('a wrong password is refused; a clear stored one signs in, also once upgraded', async () => {
    await open([...CATALOGUE, user('bob', 'secret')]);
    await main('lbLogin').click();
    await signIn('bob', 'wrong');
    await waitForText(control('frmLogin', 'lbTopHint'), '用户名或密码无效！');
    await signIn('bob', 'secret');
    await expectSignedIn('bob');

    await main('lbLogin').click();
    await waitForText(main('lbLogin'), '登录');
    await main('lbLogin').click();
    await signIn('bob', 'secret');
    await expectSignedIn('bob');
  });

  test('closing says farewell and its link starts a new, signed-out session', async () => {
    await open([...CATALOGUE, user('bob', 'secret')]);
    await main('lbLogin').click();
    await signIn('bob', 'secret');
    await expectSignedIn('bob');

    await main('lbExit').click();
    await page.getByText('已安全退出，欢迎再次使用').waitFor();
    await page.getByRole('link', { name: '点击这里访问PindleVaultra' }).click();
    await waitForTitles(SHARED_DOCS_NEWEST_FIRST);
    await waitForText(main('lbLogin'), '登录');
    await waitForText(main('lbUser'), '注册新用户');
  });
});
