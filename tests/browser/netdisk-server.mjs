// The net disk server of a build over a scratch folder: a fresh database, filled from seed
// lines, served on an ephemeral port.

import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildFolder, spawnServer } from './harness.mjs';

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
// removes the scratch folder.
export async function startNetdisk(lines = []) {
  const build = buildFolder();
  const folder = await mkdtemp(path.join(tmpdir(), 'netdisk-app-'));
  const db = path.join(folder, 'db.sqlite3');
  try {
    await run(path.join(build, 'netdisk'), ['init-db', '--db', db]);
    await run(path.join(build, 'netdisk-seed'), [db], lines.map((line) => `${line}\n`).join(''));
    const server = await spawnServer(
      path.join(build, 'netdisk'),
      ['serve', '--port', '0', '--root', folder, '--db', db],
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
