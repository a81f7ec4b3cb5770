// What the page benchmarks share: the figures of a series of runs, a page logged in as the
// administrator at the size the screens are drawn for, and a bare page driven over a raw DevTools
// pipe for figures the page's own thread gives.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ADMIN_PASSWORD, CHROMIUM_LAUNCH, PAGE_URL } from '../tests/e2e/support/env.js';

/** @param {number[]} values */
export function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
}

/** The same figures in whole milliseconds. @param {number[]} values */
export function roundedStats(values) {
  const s = stats(values);
  return { median: Math.round(s.median), min: Math.round(s.min), max: Math.round(s.max) };
}

/**
 * A page at 1440×900, started and logged in as the administrator (the workstation may still be
 * drawing its first screen when this returns).
 * @param {import('@playwright/test').Browser} browser
 */
export async function openAsAdministrator(browser) {
  const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
  await page.goto(PAGE_URL);
  await page.locator('html[data-ready="true"]').waitFor();
  await page.fill('#cUser', 'superadmin');
  await page.fill('#cPass', ADMIN_PASSWORD);
  await page.click('#btnLoginSubmit');
  return page;
}

/**
 * @typedef {object} BarePage
 * @property {<A, R>(fn: (arg: A) => R | Promise<R>, arg: A) => Promise<R>} evaluate runs a function
 *   in the page (its source is sent, so it may use nothing from this module) and returns its value
 * @property {(test: () => boolean, timeoutMs?: number) => Promise<void>} waitFor polls a condition in the page
 * @property {() => Promise<void>} close
 */

/**
 * Headless chromium driven over `--remote-debugging-pipe` with only the calls a benchmark needs
 * (Target, Emulation, Page.navigate, Runtime.evaluate). Playwright enables the DevTools Network
 * domain on every page it drives, whatever the test subscribes to, and with it the browser copies
 * every answer body to the page's thread; a page driven here has no such instrumentation, as a
 * user's browser has none.
 * @returns {Promise<BarePage>}
 */
export async function openBarePage() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brimvault-bench-'));
  const child = spawn(CHROMIUM_LAUNCH.executablePath, [...CHROMIUM_LAUNCH.args, '--headless=new', '--remote-debugging-pipe',
    `--user-data-dir=${profile}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const toBrowser = /** @type {import('node:stream').Writable} */ (child.stdio[3]);
  const fromBrowser = /** @type {import('node:stream').Readable} */ (child.stdio[4]);
  /** @type {Map<number, {resolve: (v: any) => void, reject: (e: Error) => void}>} */
  const waiting = new Map();
  let nextId = 1;
  let pending = Buffer.alloc(0);
  fromBrowser.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end = pending.indexOf(0); end >= 0; end = pending.indexOf(0)) {
      const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
      pending = pending.subarray(end + 1);
      const call = waiting.get(message.id);
      if (!call) continue;
      waiting.delete(message.id);
      if (message.error) call.reject(new Error(message.error.message));
      else call.resolve(message.result);
    }
  });
  /** @param {string} method @param {object} [params] @param {string} [sessionId] @returns {Promise<any>} */
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    toBrowser.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
  });
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Emulation.setDeviceMetricsOverride', { width: 1440, height: 900, deviceScaleFactor: 1, mobile: false }, sessionId);
  /** @type {BarePage['evaluate']} */
  const evaluate = async (fn, arg) => {
    const r = await send('Runtime.evaluate', {
      expression: `(${fn.toString()})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true, userGesture: true,
    }, sessionId);
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    return r.result.value;
  };
  /** @type {BarePage['waitFor']} */
  const waitFor = async (test, timeoutMs = 60000) => {
    const until = Date.now() + timeoutMs;
    // A page still navigating has no document yet: such a call fails and is tried again.
    while (!(await evaluate(test, null).catch(() => false))) {
      if (Date.now() > until) throw new Error(`timed out waiting for ${test.toString()}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const close = async () => {
    const exited = new Promise((r) => (child.exitCode === null ? child.once('exit', r) : r(undefined)));
    await Promise.race([send('Browser.close').catch(() => undefined), exited]);
    await exited;
    // The browser's helper processes may still be leaving files behind for a moment.
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  await send('Page.navigate', { url: PAGE_URL }, sessionId);
  return { evaluate, waitFor, close };
}

/**
 * A bare page (see openBarePage) logged in as the administrator.
 * @returns {Promise<BarePage>}
 */
export async function openBareAsAdministrator() {
  const page = await openBarePage();
  await page.waitFor(() => document.documentElement?.dataset.ready === 'true');
  await page.evaluate((password) => {
    for (const [id, value] of [['cUser', 'superadmin'], ['cPass', password]]) {
      const field = /** @type {HTMLInputElement} */ (document.getElementById(id));
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }
    /** @type {HTMLElement} */ (document.getElementById('btnLoginSubmit')).click();
  }, ADMIN_PASSWORD);
  return page;
}
