// The net disk server of a build over a scratch folder: a fresh database, filled from seed
// lines, served on an ephemeral port; and the steps on its page that several tests take.

import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  buildFolder,
  control,
  offsetTop,
  spawnServer,
  usePage,
  waitForText,
  waitUntil,
} from './harness.mjs';

// The sign-in and registration cards slide down from above; at rest their name field lies
// this far below the background picture, which never moves.
const NAME_FIELD_AT_REST = 310;

// An entry line for netdisk-seed; `shared` and the dates as the catalogue stores them.
export function entry({ title, stored = '', play = '', size, date, category, shared, owner }) {
  return ['entry', title, stored, play, size, date, category, shared ? 1 : 0, owner].join('|');
}

// A user line; a clear password is accepted by sign-in and upgraded to a hash.
export function user(name, password) {
  return ['user', name, password].join('|');
}

function run(binary, args, input = '') {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, args, { stdio: ['pipe', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.once('error', (error) => reject(new Error(`${binary} did not start: ${error.message}`)));
    child.once('exit', (code) => {
      if (code === 0) return resolve();
      reject(new Error(`${binary} ${args.join(' ')} exited with ${code}\n${stderr}`));
    });
    child.stdin.end(input);
  });
}

// Creates the database, seeds it with `lines` and serves it; `stop()` ends the server and
// removes the scratch folder. `prepareRoot(folder)` may put files into the served root before
// the server starts; `serveArgs` are added to the serve command.
export async function startNetdisk(lines = [], { serveArgs = [], prepareRoot } = {}) {
  const build = buildFolder();
  const folder = await mkdtemp(path.join(tmpdir(), 'netdisk-app-'));
  const db = path.join(folder, 'db.sqlite3');
  try {
    await run(path.join(build, 'netdisk'), ['init-db', '--db', db]);
    await run(path.join(build, 'netdisk-seed'), [db], lines.map((line) => `${line}\n`).join(''));
    await prepareRoot?.(folder);
    const server = await spawnServer(
      path.join(build, 'netdisk'),
      ['serve', '--port', '0', '--root', folder, '--db', db, ...serveArgs],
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

// A page session (see usePage) whose `open` serves a seeded net disk for the current test and
// loads it; the server stops after the test.
export function useNetdiskPage({ browserArgs } = {}) {
  let server;
  const session = usePage({
    browserArgs,
    async teardown() {
      await server?.stop();
      server = undefined;
    },
  });
  return {
    get page() {
      return session.page;
    },
    control: session.control,
    main: (name) => session.control('frmMain', name),
    async open(lines, options) {
      server = await startNetdisk(lines, options);
      await session.page.goto(server.url);
      return server;
    },
  };
}

// The file names of the rows the main grid shows, in row order.
export function gridTitles(page) {
  return control(page, 'frmMain', 'grid').evaluate((el) =>
    [...el.querySelectorAll('[data-row]')]
      .sort((a, b) => Number(a.dataset.row) - Number(b.dataset.row))
      .map((row) => row.querySelector('[data-field="FTitleName"]').textContent),
  );
}

export function waitForTitles(page, expected) {
  return waitUntil(
    'the grid',
    () => gridTitles(page),
    (titles) => JSON.stringify(titles) === JSON.stringify(expected),
  );
}

// Waits until the sign-in or registration card `form` has slid to rest.
export async function waitForCardAtRest(page, form) {
  const field = control(page, form, 'edUser');
  await field.waitFor({ state: 'visible' });
  await waitUntil(
    `${form} name field below the background`,
    () => offsetTop(field, control(page, form, 'imgLoginBG')),
    (y) => y === NAME_FIELD_AT_REST,
  );
}

// Fills the open sign-in card once it is at rest and submits it.
export async function submitSignIn(page, name, password) {
  await waitForCardAtRest(page, 'frmLogin');
  await control(page, 'frmLogin', 'edUser').fill(name);
  await control(page, 'frmLogin', 'edPSW').fill(password);
  await control(page, 'frmLogin', 'lbLogin').click();
}

export async function expectSignedIn(page, name) {
  await page.locator('[data-form="frmLogin"]').waitFor({ state: 'detached' });
  await waitForText(control(page, 'frmMain', 'lbUser'), name);
  await waitForText(control(page, 'frmMain', 'lbLogin'), '注销');
}

// Opens the sign-in card from the main page, signs in and waits until the page shows it.
export async function signIn(page, name, password) {
  await control(page, 'frmMain', 'lbLogin').click();
  await submitSignIn(page, name, password);
  await expectSignedIn(page, name);
}
