// Starts the built product and the development cloud for a test run and stops them afterwards.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { ADMIN_PASSWORD, DEVCLOUD_EXE, PRODUCT_EXE, STAFF_PASSWORD } from './env.js';

/** @param {number} port */
export function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

/** @param {number} port @param {import('node:child_process').ChildProcess} child @param {string} name */
export async function waitForPort(port, child, name) {
  for (let i = 0; i < 400; i++) {
    if (child.exitCode !== null) throw new Error(`${name} exited with ${child.exitCode} before listening`);
    if (await listening(port)) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`${name} does not listen on ${port}`);
}

/**
 * Starts both programs with private folders; returns the function that stops them.
 * @param {{cloudArgs?: string[]}} [options] extra arguments of the cloud (benchmarks: --seed-orders N)
 * @returns {Promise<{stop: () => Promise<void>, dir: string}>}
 */
export async function startServers({ cloudArgs = [] } = {}) {
  for (const exe of [PRODUCT_EXE, DEVCLOUD_EXE]) {
    if (!fs.existsSync(exe)) throw new Error(`${exe} is missing: build the release preset first`);
  }
  for (const port of [18583, 18600]) {
    if (await listening(port)) throw new Error(`port ${port} is taken: run the tests through tests/e2e/run.sh (own network namespace)`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimvault-e2e-'));
  const log = fs.openSync(path.join(dir, 'servers.log'), 'a');
  const cloud = spawn(DEVCLOUD_EXE, ['--port', '18600', '--db', ':memory:', '--test-control', '--quiet',
    '--admin-password', ADMIN_PASSWORD, '--staff-password', STAFF_PASSWORD, ...cloudArgs], { stdio: ['ignore', log, log] });
  await waitForPort(18600, cloud, 'brimvault-devcloud');
  // No browser on PATH: the product opens no window of its own.
  const product = spawn(PRODUCT_EXE, [], {
    stdio: ['ignore', log, log],
    env: { PATH: '/nonexistent', HOME: dir, TMPDIR: dir, APPDATA: dir },
  });
  await waitForPort(18583, product, 'brimvault');
  const stop = async () => {
    for (const child of [product, cloud]) {
      if (child.exitCode === null) child.kill('SIGTERM');
    }
    await Promise.all([product, cloud].map((c) => (c.exitCode === null ? new Promise((r) => c.once('exit', r)) : null)));
    fs.rmSync(dir, { recursive: true, force: true });
  };
  return { stop, dir };
}
