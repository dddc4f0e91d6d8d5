// The toolkit in a real browser: the test-form server's page, walked as a visitor would.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startServer, usePage, waitForText, waitUntil } from './harness.mjs';

describe('toolkit in the browser', () => {
  let server;
  const session = usePage({ viewport: { width: 1024, height: 700 } });
  const control = (name) => session.control('frmTest', name);
  const output = () => control('lbOut');

  before(async () => {
    server = await startServer();
  });

  after(async () => {
    await server?.stop();
  });

  async function open() {
    const { page } = session;
    const firstRequest = page.waitForRequest((r) => r.url().endsWith('/events'));
    await page.goto(server.url);
    await waitForText(output(), 'ready');
    const request = await firstRequest;
    const answer = await request.response();
    assert.equal(answer.status(), 200, await answer.text());
    return JSON.parse(request.postData());
  }

  test('the first request reports the window size and activates the page form', async () => {
    const body = await open();
    assert.equal(body.seq, 1);
    assert.deepEqual(
      body.events.find((e) => e.t === 'resize'),
      { t: 'resize', width: 1024, height: 700 },
    );
    assert.ok(body.events.some((e) => e.t === 'activate'), JSON.stringify(body.events));
    assert.equal(await session.page.locator('#nd-loading').count(), 0);
    assert.equal(await control('edName').getAttribute('placeholder'), 'your name');
  });

  test('typed text travels with the next click', async () => {
    await open();
    await control('edName').pressSequentially('Ada Lovelace');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, Ada Lovelace');
    await control('edName').fill('Grace');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, Grace');
  });

  // The close tool of a question box answers No.
  for (const [how, answer] of [['Yes', 'Yes'], ['No', 'No'], ['close tool', 'No']]) {
    test(`a question answered by ${how}`, async () => {
      await open();
      await control('btnAsk').click();
      const box = session.page.locator('[data-form="MessageBox"]');
      await box.getByText('Proceed?').waitFor();
      const target =
        how === 'close tool'
          ? box.getByRole('button', { name: 'Close' })
          : box.locator(`[data-name="${how}"]`);
      await target.click();
      await waitForText(output(), `answer: ${answer}`);
      assert.equal(await box.count(), 0);
    });
  }

  test('a timer ticks until its handler disables it', async () => {
    await open();
    await waitForText(control('lbTicks'), '0');
    await control('btnStart').click();
    await waitForText(control('lbTicks'), '5');
    await session.page.waitForTimeout(600);
    assert.equal(await control('lbTicks').textContent(), '5');
  });

  test('an error in a handler shows the error box and the session goes on', async () => {
    await open();
    await control('btnFail').click();
    const box = session.page.locator('[data-form="ErrorBox"]');
    await box.getByText('boom').waitFor();
    await box.locator('[data-name="OK"]').click();
    assert.equal(await box.count(), 0);
    await control('edName').fill('again');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, again');
  });

  test('a modal dialog appears, is activated and closes with its close tool', async () => {
    await open();
    await control('btnDialog').click();
    const dialog = session.page.locator('[data-form="frmTestDialog"]');
    await waitForText(dialog.locator('[data-name="lbDialog"]'), 'in dialog');
    await dialog.getByText('Dialog', { exact: true }).waitFor();
    await waitForText(output(), 'dialog active');
    await dialog.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'hidden' });
    await control('edName').fill('after dialog');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, after dialog');
  });

  test('the grid loads rows as it scrolls and reports cell clicks', async () => {
    await open();
    const grid = control('grid');
    const cell = (row, field) => grid.locator(`[data-row="${row}"] [data-field="${field}"]`);
    await waitForText(cell(0, 'FName'), 'row 0');
    await grid.getByText('Name', { exact: true }).waitFor();
    await grid.getByText('Number', { exact: true }).waitFor();
    assert.equal(await cell(299, 'FName').count(), 0);

    await grid.locator('.nd-grid-body').evaluate((body) => (body.scrollTop = body.scrollHeight));
    await waitForText(cell(299, 'FName'), 'row 299');
    await cell(299, 'FName').click();
    await waitForText(output(), 'cell 299 FName');
    assert.equal(await grid.locator('[data-row="299"]').getAttribute('aria-selected'), 'true');
  });

  // An answer holds only so many bytes of rows: the grid asks again for those it lacks. Each
  // scroll of two screens down asks for more long names than one answer holds.
  test('a grid of long names shows every row as it scrolls', async () => {
    await open();
    const grid = control('grid');
    await control('btnLongNames').click();
    const body = grid.locator('.nd-grid-body');
    const screen = await body.evaluate((el) => Math.floor(el.clientHeight / 22));
    for (let first = 0; first < 300; first += 2 * screen) {
      await body.evaluate((el, top) => (el.scrollTop = top), first * 22);
      const rows = [];
      for (let row = first; row < Math.min(first + 2 * screen, 300); row++) rows.push(row);
      await waitUntil(
        `rows ${first}+ with their long names`,
        () =>
          grid.evaluate(
            (el, wanted) =>
              wanted.filter((row) => {
                const text = el.querySelector(`[data-row="${row}"] [data-field="FName"]`)
                  ?.textContent;
                return !(text?.startsWith(`row ${row} `) && text.length === 16 * 1024);
              }),
            rows,
          ),
        (missing) => missing.length === 0,
      );
    }
  });

  test('events beyond what one request may carry go with the next request', async () => {
    await open();
    const { page } = session;
    const answered = [];
    page.on('requestfinished', async (r) => {
      if (!r.url().endsWith('/events')) return;
      const status = (await r.response())?.status();
      answered.push({ events: JSON.parse(r.postData()).events.length, status });
    });
    const limit = await page.evaluate(
      () => JSON.parse(document.getElementById('nd-boot').textContent).settings.maxEventsPerRequest,
    );
    assert.equal(limit, 1000);
    await control('btnGo').evaluate((button, clicks) => {
      for (let i = 0; i < clicks; i++) button.click();
    }, limit + 200);
    await waitUntil('answered requests', () => answered, (a) => a.length >= 2);
    assert.deepEqual(answered, [
      { events: limit, status: 200 },
      { events: 200, status: 200 },
    ]);
    await waitForText(output(), 'Hello, ');
    assert.equal(await page.locator('[data-form="ErrorBox"]').count(), 0);
  });

  test('a file is uploaded with its name and size', async () => {
    await open();
    await control('btnUpload').click();
    const dialog = session.page.locator('[data-form="UploadDialog"]');
    await dialog.locator('input[type="file"]').setInputFiles({
      name: '报告 1.txt',
      mimeType: 'text/plain',
      buffer: Buffer.from('hello, world\n'),
    });
    await dialog.locator('[data-name="Upload"]').click();
    await waitForText(output(), 'uploaded 报告 1.txt 13');
    await dialog.waitFor({ state: 'detached' });
  });

  test('a lost request is sent again with the same body', async () => {
    await open();
    const bodies = [];
    await session.page.route('**/events', (route) => {
      bodies.push(route.request().postData());
      return bodies.length === 1 ? route.abort('connectionreset') : route.continue();
    });
    await control('edName').fill('retry');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, retry');
    assert.equal(bodies.length, 2);
    assert.equal(bodies[1], bodies[0]);
    assert.equal(await session.page.locator('#nd-status').count(), 0);
  });

  // What an answer holds beyond what the runtime knows is refused whole, one operation at a
  // time, and logged naming the operation and the control; the rest of the answer applies.
  test('unknown operations, types and properties are refused and the rest applied', async () => {
    await open();
    const { page } = session;
    const label = Number(await output().getAttribute('data-cid'));
    const form = Number(await page.locator('[data-form="frmTest"]').getAttribute('data-cid'));
    const parent = { parent: form };
    const before = [{ op: 'explode', id: label }];
    const after = [
      // A name every object has is no property either.
      { op: 'set', id: label, p: { caption: 'half', sparkle: true, toString: 1 } },
      { op: 'create', c: { id: 9001, type: 'gadget', name: 'gxNew', p: parent } },
      {
        op: 'create',
        c: {
          id: 9002,
          type: 'label',
          name: 'lbOuter',
          p: { ...parent, caption: 'outer' },
          kids: [{ id: 9003, type: 'label', name: 'lbInner', p: { caption: 'in', glow: 1 } }],
        },
      },
      { op: 'shine' },
    ];
    let injected = false;
    await page.route('**/events', async (route) => {
      const response = await route.fetch();
      const answer = await response.json();
      if (!injected && answer.ops?.some((op) => op.op === 'set' && op.id === label)) {
        injected = true;
        answer.ops = [...before, ...answer.ops, ...after];
      }
      await route.fulfill({ response, json: answer });
    });
    await control('edName').fill('Ada');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, Ada');
    const refused = await waitUntil(
      'the refusals',
      () => [...session.runtimeErrors],
      (errors) => errors.length >= 5,
    );
    const lbOut = `lbOut (label ${label})`;
    assert.deepEqual(refused, [
      `netdisk runtime: refused "explode" of ${lbOut}: no such operation`,
      `netdisk runtime: refused "set" of ${lbOut}: a label has no property "sparkle", "toString"`,
      'netdisk runtime: refused "create" of gxNew (gadget 9001): no component type "gadget"',
      'netdisk runtime: refused "create" of lbOuter (label 9002): in lbInner (label 9003): ' +
        'a label has no property "glow"',
      'netdisk runtime: refused "shine": no such operation',
    ]);
    session.runtimeErrors.length = 0;
    assert.equal(await output().textContent(), 'Hello, Ada');
    const strays = ['gxNew', 'lbOuter', 'lbInner'].map((name) => `[data-name="${name}"]`);
    assert.equal(await page.locator(strays.join(', ')).count(), 0);
    await control('edName').fill('again');
    await control('btnGo').click();
    await waitForText(output(), 'Hello, again');
  });

  test('ending the session shows the farewell page', async () => {
    await open();
    await control('btnExit').click();
    await session.page.waitForFunction(() => document.body?.textContent.includes('bye'));
    assert.equal(await session.page.locator('[data-form="frmTest"]').count(), 0);
  });
});
