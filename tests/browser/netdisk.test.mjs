// The net disk in a real browser: the file list, the account dialogs and the farewell page,
// each test against its own freshly seeded server.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { delay, offsetTop, waitForText, waitUntil } from './harness.mjs';
import {
  entry,
  expectSignedIn,
  signIn,
  submitSignIn,
  useNetdiskPage,
  user,
  waitForCardAtRest,
  waitForTitles,
} from './netdisk-server.mjs';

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

// The notice banner slides down from above and comes to rest this far above the page.
const BANNER_AT_REST = -3;

describe('net disk in the browser', () => {
  const session = useNetdiskPage();
  const { control, main } = session;
  const grid = () => main('grid');

  async function open(seed = CATALOGUE) {
    await session.open(seed);
    await waitForTitles(session.page, SHARED_DOCS_NEWEST_FIRST);
  }

  test('the browser tab carries the server title', async () => {
    await open();
    assert.equal(await session.page.title(), '网盘');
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
    await waitForTitles(session.page, [SONG.title]);
    await waitUntil('the marker under the music button', () => markerUnder('btnFltMusic'), Boolean);
    const row = grid().locator('[data-row="0"]');
    await waitForText(row.locator('[data-field="FSize"]'), '1.5');

    const banner = main('plTopHint');
    await waitForText(main('lbTopHint'), '双击音乐名即可试听哦');
    const tops = [];
    for (let i = 0; i < 30 && tops.at(-1) !== BANNER_AT_REST; i++) {
      tops.push(await offsetTop(banner, session.page.locator('[data-form="frmMain"]')));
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

  test('a long category shows its first entries and scrolls down to its last', async () => {
    const two = (n) => String(n).padStart(2, '0');
    const docs = Array.from({ length: 250 }, (_, i) =>
      entry({
        title: `doc ${String(i).padStart(3, '0')}.txt`,
        size: 1,
        date: `2024-01-01 00:${two(Math.floor(i / 60))}:${two(i % 60)}`,
        category: 'doc',
        shared: true,
        owner: 'carol',
      }),
    );
    await session.open(docs);
    await waitForText(grid().locator('[data-row="0"] [data-field="FTitleName"]'), 'doc 249.txt');
    const body = grid().locator('.nd-grid-body');
    await waitUntil('room for every entry', () => body.evaluate((b) => b.scrollHeight), (h) =>
      h >= 250 * 22,
    );
    await body.evaluate((b) => (b.scrollTop = b.scrollHeight));
    await waitForText(grid().locator('[data-row="249"] [data-field="FTitleName"]'), 'doc 000.txt');
  });

  test('a new user registers, signs in to an own empty list and signs out', async () => {
    await open();
    await main('lbUser').click();
    await waitForCardAtRest(session.page, 'frmReg');
    await control('frmReg', 'edUser').fill('amy');
    await control('frmReg', 'edPSW').fill('password');
    await control('frmReg', 'edPSW2').fill('password');
    await control('frmReg', 'lbReg').click();
    await session.page.locator('[data-form="frmReg"]').waitFor({ state: 'detached' });
    await waitForText(control('frmLogin', 'lbTopHint'), '注册成功，请登录');

    await submitSignIn(session.page, 'amy', 'password');
    await expectSignedIn(session.page, 'amy');
    await waitUntil('the banner', () => main('lbTopHint').textContent(), (t) =>
      t.startsWith('您好，amy！'),
    );
    await waitForTitles(session.page, []);
    await grid().getByText('分享者').waitFor({ state: 'hidden' });
    await main('btnUpload').waitFor({ state: 'visible' });

    await main('lbLogin').click();
    await waitForText(main('lbTopHint'), '已注销登录');
    await waitForText(main('lbLogin'), '登录');
    await waitForTitles(session.page, SHARED_DOCS_NEWEST_FIRST);
    await grid().getByText('分享者').waitFor();
  });

  test('a wrong password is refused; a clear stored one signs in, also once upgraded', async () => {
    await open([...CATALOGUE, user('bob', 'secret')]);
    await main('lbLogin').click();
    await submitSignIn(session.page, 'bob', 'wrong');
    await waitForText(control('frmLogin', 'lbTopHint'), '用户名或密码无效！');
    await submitSignIn(session.page, 'bob', 'secret');
    await expectSignedIn(session.page, 'bob');

    await main('lbLogin').click();
    await waitForText(main('lbLogin'), '登录');
    await signIn(session.page, 'bob', 'secret');
  });

  test('closing says farewell and its link starts a new, signed-out session', async () => {
    await open([...CATALOGUE, user('bob', 'secret')]);
    await signIn(session.page, 'bob', 'secret');

    await main('lbExit').click();
    await session.page.getByText('已安全退出，欢迎再次使用').waitFor();
    await session.page.getByRole('link', { name: '点击这里访问PindleVaultra' }).click();
    await waitForTitles(session.page, SHARED_DOCS_NEWEST_FIRST);
    await waitForText(main('lbLogin'), '登录');
    await waitForText(main('lbUser'), '注册新用户');
  });
});
