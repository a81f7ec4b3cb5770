// The product, the development cloud and the marketplace stand-in for the guide pictures: fixed
// seeds, a clock that starts at the same moment on every run (libfaketime), Korean local time, and
// the stand-in's keys stored as `make run` stores them, so every run draws the same screens.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ADMIN_PASSWORD, DEVCLOUD_EXE, PRODUCT_EXE, STAFF_PASSWORD } from '../e2e/support/env.js';
import { waitForPort } from '../e2e/support/servers.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const MARKETS_EXE = path.join(root, 'build/release/bin/brimvault-marketplaces');
// The moment every run starts from; the clock runs on from there (monotonic clocks stay real, so
// timeouts and polls behave as usual).
export const START_TIME = '2026-12-16 10:00:00';
export const TIME_ZONE = 'Asia/Seoul';
const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1';

/** Starts all three; returns the function that stops them. */
export async function startStandIns() {
  for (const exe of [PRODUCT_EXE, DEVCLOUD_EXE, MARKETS_EXE, FAKETIME_LIB]) {
    if (!fs.existsSync(exe)) throw new Error(`${exe} is missing: build the release preset first (and install faketime)`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimvault-shots-'));
  const log = fs.openSync(path.join(dir, 'servers.log'), 'a');
  // libfaketime preloaded into each program itself (not through the faketime wrapper, which would
  // stand between the program and the signal that stops it).
  const clock = { LD_PRELOAD: FAKETIME_LIB, FAKETIME: `@${START_TIME}`, FAKETIME_DONT_FAKE_MONOTONIC: '1', TZ: TIME_ZONE };
  /** @param {string} exe @param {string[]} args @param {Record<string, string>} env */
  const start = (exe, args, env) => spawn(exe, args, { stdio: ['ignore', log, log], env: { ...clock, ...env } });
  const marketsDb = path.join(dir, 'markets.sqlite');
  const markets = start(MARKETS_EXE, ['--port', '18620', '--db', marketsDb, '--seed', '7', '--quiet'], { TMPDIR: dir });
  await waitForPort(18620, markets, 'brimvault-marketplaces');
  const cloud = start(DEVCLOUD_EXE, ['--port', '18600', '--db', ':memory:', '--test-control', '--quiet',
    '--admin-password', ADMIN_PASSWORD, '--staff-password', STAFF_PASSWORD], { HOME: dir, TMPDIR: dir });
  await waitForPort(18600, cloud, 'brimvault-devcloud');
  // No browser on PATH: the product opens no window of its own.
  const product = start(PRODUCT_EXE, [], { PATH: '/nonexistent', HOME: dir, TMPDIR: dir, APPDATA: dir });
  await waitForPort(18583, product, 'brimvault');
  execFileSync('bash', [path.join(root, 'scripts/store-marketplace-keys.sh'), MARKETS_EXE, '--db', marketsDb],
    { stdio: ['ignore', log, log] });
  const children = [product, cloud, markets];
  return async () => {
    for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
    await Promise.all(children.map((c) => (c.exitCode === null ? new Promise((r) => c.once('exit', r)) : null)));
    fs.rmSync(dir, { recursive: true, force: true });
  };
}
