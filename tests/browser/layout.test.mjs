// What a person sees, measured in a real browser with its scrollbars drawn: controls stand where
// the design puts them and follow the window, fixed-size labels show their whole text, dialogs
// stay inside the page, and the upload and download dialogs show their designed parts.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { waitForText, waitUntil } from './harness.mjs';
import {
  entry,
  signIn,
  submitSignIn,
  useNetdiskPage,
  user,
  waitForCardAtRest,
  waitForTitles,
} from './netdisk-server.mjs';

const DESIGN = { width: 927, height: 528 };
const DOC = {
  title: '说明.txt', stored: '20240101000000000.txt', size: 2048, date: '2024-01-01 00:00:00',
  category: 'doc', shared: true, owner: 'carol',
};
const NAME = 'Alexandria';
// Names whose letters reach below the baseline, one of them with capitals and a dotted j too.
const DESCENDER_NAMES = ['gypsyjpq', 'Jiang Ying'];
const SEED = [entry(DOC), user(NAME, 'pw'), ...DESCENDER_NAMES.map((name) => user(name, 'pw'))];

// Designed boxes of a few controls of each kind as the signed-out page first shows them:
// left, top, width, height inside the parent, and the parent's edges the control keeps to.
const BOXES = [
  ['lbUser', 'label, fixed size', [554, 15, 244, 21], 'tr'],
  ['lbTime', 'label, fixed size', [16, 45, 277, 18], 'lt'],
  ['UniLabel1', 'label, fixed size', [8, 475, 101, 24], 'lb'],
  ['imgCloud', 'image', [8, 396, 101, 103], 'lb'],
  ['UniImage2', 'image', [120, 96, 799, 52], 'ltr'],
  ['grid', 'grid', [120, 147, 799, 365], 'ltrb'],
  ['btnPubFile', 'button, in the own button\'s place', [8, 96, 101, 37], 'lt'],
  ['btnFltDoc', 'speed button', [124, 101, 70, 36], 'lt'],
  ['btnDownload', 'speed button', [775, 101, 70, 36], 'lt'],
  ['plFocus', 'panel without border', [124, 96, 69, 4], 'lt'],
  ['plTopHint', 'panel without border, above the page', [289, -63, 337, 63], 'lt'],
  ['lbTopHint', 'label inside plTopHint', [0, 12, 334, 48], 'lt', 'plTopHint'],
  ['UniProgressBar1', 'progress bar', [8, 501, 101, 11], 'lb'],
];

// The box a control should have in a parent of `size` that was designed as `designed`.
function expectedBox([left, top, width, height], anchors, size, designed) {
  const axis = (pos, extent, near, far, actual, design) => {
    if (near && far) return [pos, extent + actual - design];
    if (far) return [pos + actual - design, extent];
    return [pos, extent];
  };
  const [x, w] = axis(left, width, anchors.includes('l'), anchors.includes('r'), size.width,
    designed.width);
  const [y, h] = axis(top, height, anchors.includes('t'), anchors.includes('b'), size.height,
    designed.height);
  return [x, y, w, h];
}

// How far the ink of the element's text reaches beyond its box, line by line, in pixels (0 or
// less where it stays inside). A line's glyphs stand on its baseline, which lies the font's
// ascent below the top of the line's text box; their ink reaches as far up and down as the
// text measures in that font.
const inkOverflow = (locator) =>
  locator.evaluate((el) => {
    const s = getComputedStyle(el);
    const pen = document.createElement('canvas').getContext('2d');
    pen.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const ink = pen.measureText(el.textContent);
    const box = el.getBoundingClientRect();
    const [top, bottom] = [box.top + el.clientTop, box.top + el.clientTop + el.clientHeight];
    const [left, right] = [box.left + el.clientLeft, box.left + el.clientLeft + el.clientWidth];
    const range = document.createRange();
    range.selectNodeContents(el);
    const beyond = { text: el.textContent, up: -Infinity, down: -Infinity, side: -Infinity };
    for (const line of range.getClientRects()) {
      const baseline = line.top + ink.fontBoundingBoxAscent;
      beyond.up = Math.max(beyond.up, top - (baseline - ink.actualBoundingBoxAscent));
      beyond.down = Math.max(beyond.down, baseline + ink.actualBoundingBoxDescent - bottom);
      beyond.side = Math.max(beyond.side, left - line.left, line.right - right);
    }
    return beyond;
  });

async function expectWholeText(locator, what) {
  const o = await inkOverflow(locator);
  assert.ok(o.up <= 0.5 && o.down <= 0.5 && o.side <= 0.5, `${what} cuts off ${JSON.stringify(o)}`);
}

// Compares the pixels around a control as the page shows it with those it shows when nothing
// of the control is clipped: they differ where the control cuts off its own text.
async function expectNothingClipped(page, locator, what) {
  const box = await locator.boundingBox();
  const margin = 10;
  const clip = {
    x: box.x - margin, y: box.y - margin, width: box.width + 2 * margin,
    height: box.height + 2 * margin,
  };
  const shown = await page.screenshot({ clip });
  await locator.evaluate((el) => (el.style.overflow = 'visible'));
  const whole = await page.screenshot({ clip });
  await locator.evaluate((el) => (el.style.overflow = ''));
  assert.ok(shown.equals(whole), `${what} is cut off: the pixels differ from its whole text`);
}

// The window's box and the room the page leaves it (without scrollbars).
const windowBox = (page, form) =>
  page.locator(`[data-form="${form}"]`).evaluate((el) => {
    const r = el.getBoundingClientRect();
    const room = document.documentElement;
    return {
      left: r.left, top: r.top, right: r.right, bottom: r.bottom, height: r.height,
      roomWidth: room.clientWidth, roomHeight: room.clientHeight,
    };
  });

async function expectInsideWindow(page, form) {
  const box = await windowBox(page, form);
  assert.ok(
    box.left >= 0 && box.top >= 0 && box.right <= box.roomWidth && box.bottom <= box.roomHeight,
    `${form} runs off the page: ${JSON.stringify(box)}`,
  );
  return box;
}

describe('the page as designed', () => {
  const session = useNetdiskPage();
  const { control, main } = session;

  async function open(size) {
    await session.page.setViewportSize(size);
    await session.open(SEED);
    await waitForTitles(session.page, [DOC.title]);
  }

  for (const size of [{ width: 1200, height: 700 }, { width: 1200, height: 450 }]) {
    test(`controls stand where designed in a ${size.width}×${size.height} window`, async () => {
      await open(size);
      const { page } = session;
      const pageSize = await page
        .locator('[data-form="frmMain"]')
        .evaluate((el) => ({ width: el.clientWidth, height: el.clientHeight }));
      assert.deepEqual(pageSize, size, 'the page fills the window and does not scroll');
      for (const [name, kind, box, anchors, parent] of BOXES) {
        const actual = await main(name).evaluate((el, parentName) => {
          const of = (e) => e.getBoundingClientRect();
          const host = parentName
            ? document.querySelector(`[data-form="frmMain"] [data-name="${parentName}"]`)
            : el.closest('[data-form]');
          const [r, o] = [of(el), of(host)];
          return [r.left - o.left, r.top - o.top, r.width, r.height].map(Math.round);
        }, parent ?? null);
        const expected = parent
          ? box
          : expectedBox(box, anchors, pageSize, DESIGN);
        assert.deepEqual(actual, expected, `${name} (${kind})`);
      }
    });
  }

  test('fixed-size labels show their whole text, signed out and signed in', async () => {
    await open({ width: 1200, height: 700 });
    const { page } = session;
    await waitForText(main('lbUser'), '注册新用户');
    for (const name of ['lbUser', 'lbTime', 'UniLabel1']) await expectWholeText(main(name), name);

    await main('lbUser').click();
    await waitForCardAtRest(page, 'frmReg');
    await expectWholeText(control('frmReg', 'lbReg'), 'frmReg.lbReg');
    await page.locator('[data-form="frmReg"] [aria-label="Close"]').click();
    await page.locator('[data-form="frmReg"]').waitFor({ state: 'detached' });

    await main('lbLogin').click();
    await waitForCardAtRest(page, 'frmLogin');
    await expectWholeText(control('frmLogin', 'lbLogin'), 'frmLogin.lbLogin');
    await submitSignIn(page, NAME, 'pw');
    await waitForText(main('lbUser'), NAME);
    await expectWholeText(main('lbUser'), 'lbUser with the signed-in name');
    await waitUntil('the two-line greeting', () => main('lbTopHint').textContent(), (t) =>
      t.startsWith(`您好，${NAME}！`),
    );
    await expectWholeText(main('lbTopHint'), 'lbTopHint with the greeting');
  });

  test('the user label shows whole letters: the caption and names reaching below the line', async () => {
    await open({ width: 1200, height: 700 });
    const { page } = session;
    await waitForText(main('lbUser'), '注册新用户');
    await expectNothingClipped(page, main('lbUser'), 'lbUser with "注册新用户"');
    for (const name of DESCENDER_NAMES) {
      await signIn(page, name, 'pw');
      await expectNothingClipped(page, main('lbUser'), `lbUser with "${name}"`);
      await main('lbLogin').click();
      await waitForText(main('lbUser'), '注册新用户');
    }
    const box = await main('lbUser').boundingBox();
    assert.deepEqual([box.width, box.height], [244, 21], 'the label keeps its designed size');
  });

  test('controls designed without a border have none', async () => {
    await open({ width: 1200, height: 700 });
    const borders = (locator) =>
      locator.evaluate((el) => {
        const s = getComputedStyle(el);
        return ['Top', 'Right', 'Bottom', 'Left'].map((side) => s[`border${side}Width`]);
      });
    const none = ['0px', '0px', '0px', '0px'];
    assert.deepEqual(await borders(main('plFocus')), none, 'plFocus');
    assert.deepEqual(await borders(main('plTopHint')), none, 'plTopHint');
    await main('lbLogin').click();
    await control('frmLogin', 'edUser').waitFor();
    assert.deepEqual(await borders(control('frmLogin', 'edUser')), none, 'frmLogin.edUser');
  });

  test('in a short window the dialogs fit and stay inside the page', async () => {
    await open({ width: 1200, height: 450 });
    const { page } = session;
    const closeDialog = async (form) => {
      await page.locator(`[data-form="${form}"] [aria-label="Close"]`).click();
      await page.locator(`[data-form="${form}"]`).waitFor({ state: 'detached' });
    };

    await main('lbUser').click();
    await control('frmReg', 'edUser').waitFor({ state: 'attached' });
    const reg = await expectInsideWindow(page, 'frmReg');
    assert.equal(reg.height, 450 - 6, 'the registration window is 6 pixels shorter than the page');
    await closeDialog('frmReg');

    // The sign-in window is not fitted: it stays inside the page and its label can be reached.
    await main('lbLogin').click();
    await control('frmLogin', 'edUser').waitFor({ state: 'attached' });
    await expectInsideWindow(page, 'frmLogin');
    await submitSignIn(page, NAME, 'pw');
    await waitForText(main('lbUser'), NAME);

    await main('btnPubFile').click();
    await waitForTitles(page, [DOC.title]);
    await main('btnDownload').click();
    await control('frmDownloadRes', 'htmlFrameDown').waitFor();
    await expectInsideWindow(page, 'frmDownloadRes');
    await closeDialog('frmDownloadRes');

    await main('btnUpload').click();
    await page.locator('[data-form="UploadDialog"]').waitFor();
    await expectInsideWindow(page, 'UploadDialog');
  });

  test('in a short window the fitted registration dialog scrolls to every control', async () => {
    await open({ width: 1280, height: 500 });
    const { page } = session;
    await main('lbUser').click();
    await waitForCardAtRest(page, 'frmReg');
    const reg = await expectInsideWindow(page, 'frmReg');
    assert.equal(reg.height, 500 - 6, 'the dialog stays fitted to the page');

    // The keyboard goes from field to field, each scrolled into view as it takes the focus.
    await control('frmReg', 'edUser').click();
    await page.keyboard.type('Quincy Jones');
    await page.keyboard.press('Tab');
    await page.keyboard.type('pw');
    await page.keyboard.press('Tab');
    await page.keyboard.type('pw');
    for (const name of ['edUser', 'edPSW', 'edPSW2']) {
      assert.equal(await control('frmReg', name).inputValue(), name === 'edUser' ? 'Quincy Jones' : 'pw');
    }
    // What lies below the fields is reached with the keyboard, then with the wheel.
    const label = control('frmReg', 'lbReg');
    const reachable = async () => {
      const box = await label.boundingBox();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      const hit = await page.evaluate(([px, py]) => {
        const el = document.elementFromPoint(px, py);
        return el?.closest('[data-name]')?.dataset.name ?? null;
      }, [x, y]);
      return { hit, x, y, inside: y > reg.top && y < reg.bottom };
    };
    await page.keyboard.press('PageDown');
    await waitUntil('lbReg scrolled to by the keyboard', reachable, (r) => r.hit === 'lbReg' && r.inside);
    const scroller = page.locator('[data-form="frmReg"] .nd-client');
    await scroller.evaluate((el) => (el.scrollTop = 0));
    await waitUntil('lbReg out of view again', reachable, (r) => r.hit !== 'lbReg');
    await control('frmReg', 'edPSW2').hover();
    await page.mouse.wheel(0, 200);
    const { x, y } = await waitUntil('lbReg scrolled to by the wheel', reachable,
      (r) => r.hit === 'lbReg' && r.inside);
    await page.mouse.click(x, y);

    // The name is too long: the notice comes over the dialog, scrolled back to where it shows.
    const notice = control('frmReg', 'lbTopHint');
    await waitForText(notice, '用户名不能超过10个字符');
    await waitUntil('the notice in view', async () => {
      const box = await notice.boundingBox();
      return box && box.y >= reg.top && box.y + box.height <= reg.bottom;
    }, Boolean);
    await control('frmReg', 'edUser').fill('Quincy');
    await control('frmReg', 'edPSW2').hover();
    await page.mouse.wheel(0, 200);
    const again = await waitUntil('lbReg scrolled to again', reachable,
      (r) => r.hit === 'lbReg' && r.inside);
    await page.mouse.click(again.x, again.y);
    await page.locator('[data-form="frmReg"]').waitFor({ state: 'detached' });
    await waitUntil('the notice over the sign-in dialog',
      () => control('frmLogin', 'lbTopHint').textContent(),
      (t) => t === '注册成功，请登录');
  });

  test('the download dialog keeps its designed link and its hint can be scrolled to', async () => {
    await open({ width: 1200, height: 700 });
    const { page } = session;
    await main('btnDownload').click();
    const frame = control('frmDownloadRes', 'htmlFrameDown');
    await frame.waitFor();
    assert.equal(
      await frame.getAttribute('srcdoc'),
      `<a href="files/doc/${DOC.stored}" target="_blank">` +
        '<font face="宋体" size="12" >点击下载</font></a>' +
        '<br>如果不能正常下载，请鼠标右键点击链接，选“目标另存为“',
    );
    await frame.contentFrame().getByRole('link', { name: '点击下载' }).waitFor();
    await frame.hover();
    await page.mouse.wheel(0, 200);
    const hintInView = () =>
      frame.contentFrame().locator('body').evaluate(() => {
        const range = document.createRange();
        const text = [...document.body.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
        range.selectNodeContents(text);
        const r = range.getBoundingClientRect();
        const room = document.documentElement;
        const sidewaysBar = window.innerHeight - room.clientHeight;
        return { top: r.top, bottom: r.bottom, height: room.clientHeight, sidewaysBar };
      });
    const seen = await waitUntil('the hint scrolled into view', hintInView, (h) =>
      h.top >= 0 && h.bottom <= h.height,
    );
    assert.equal(seen.sidewaysBar, 0, 'the frame has no sideways scrollbar');
  });

  test('the upload dialog shows its browse button, wait lines and caption', async () => {
    await open({ width: 1200, height: 700 });
    const { page } = session;
    await signIn(page, NAME, 'pw');
    let releaseSend;
    const sendHeld = new Promise((resolve) => (releaseSend = resolve));
    await page.route('**/upload?*', async (route) => {
      await sendHeld;
      await route.continue();
    });
    let releaseCompletion;
    const completionHeld = new Promise((resolve) => (releaseCompletion = resolve));
    await page.route('**/events', async (route) => {
      if (route.request().postData()?.includes('"uploaded"')) await completionHeld;
      await route.continue();
    });

    await main('btnUpload').click();
    const dialog = page.locator('[data-form="UploadDialog"]');
    const browse = dialog.getByRole('button', { name: '浏览...' });
    await browse.waitFor();
    const inside = async (locator, what) => {
      const [box, frame] = [await locator.boundingBox(), await dialog.boundingBox()];
      assert.ok(
        box && box.x >= frame.x && box.y >= frame.y && box.x + box.width <= frame.x + frame.width &&
          box.y + box.height <= frame.y + frame.height,
        `${what} lies inside the dialog: ${JSON.stringify({ box, frame })}`,
      );
    };
    await inside(browse, 'the browse button');
    await expectWholeText(browse, 'the browse button');
    assert.equal(await dialog.locator('input[type="file"]').isVisible(), false,
      'the browser\'s own file field is hidden');
    assert.equal(await dialog.locator('.nd-caption').textContent(), '资源上传');

    await dialog.locator('input[type="file"]').setInputFiles({
      name: '笔记.txt', mimeType: 'text/plain', buffer: Buffer.from('notes\n'),
    });
    await dialog.getByText('笔记.txt', { exact: true }).waitFor();
    await dialog.locator('[data-name="Upload"]').click();

    const title = dialog.getByText('请稍候...', { exact: true });
    const message = dialog.getByText('上传中...', { exact: true });
    await title.waitFor();
    await message.waitFor();
    const [titleBox, messageBox] = [await title.boundingBox(), await message.boundingBox()];
    assert.ok(messageBox.y >= titleBox.y + titleBox.height, 'the wait message has its own line');
    await inside(message, 'the wait message');

    releaseSend();
    await waitForText(dialog.locator('.nd-caption'), '正在上传...');
    assert.equal(await dialog.locator('[data-name="Upload"]').isDisabled(), true);
    assert.equal(await dialog.locator('[data-name="Cancel"]').isDisabled(), true);
    releaseCompletion();
    await dialog.waitFor({ state: 'detached' });
    await waitForTitles(page, ['笔记.txt']);
  });
});
