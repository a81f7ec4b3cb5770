// Front-end timings in headless chromium against the built product and the development cloud:
// navigation to an interactive login view, login submit to the drawn home screen; and the bytes of
// the page's own files that the browser fetched on the way (screens opened later load on demand).
import { chromium } from '@playwright/test';
import { startServers } from '../tests/e2e/support/servers.js';
import { ADMIN_PASSWORD, CHROMIUM_LAUNCH, PAGE_URL } from '../tests/e2e/support/env.js';
import { stats } from './page_bench.mjs';

const runs = Number(process.env.BENCH_FRONTEND_RUNS || 15);

/**
 * The page document and the files under /ui/ that this page fetched, fonts left out; each address
 * counted once (the icon is both an image and the page icon). Runs in the page.
 */
function pageFilesFetched() {
  const own = (/** @type {PerformanceResourceTiming} */ e) =>
    e.name.startsWith(`${location.origin}/ui/`) && !e.name.startsWith(`${location.origin}/ui/fonts/`);
  const entries = [
    ...performance.getEntriesByType('navigation'),
    ...performance.getEntriesByType('resource').filter((e) => own(/** @type {PerformanceResourceTiming} */ (e))),
  ].map((e) => /** @type {PerformanceResourceTiming} */ (e));
  const sizes = new Map();
  for (const e of entries) sizes.set(e.name.split('#')[0], Math.max(sizes.get(e.name.split('#')[0]) ?? 0, e.decodedBodySize));
  return { bytes: [...sizes.values()].reduce((a, b) => a + b, 0), files: sizes.size };
}

const servers = await startServers();
const browser = await chromium.launch(CHROMIUM_LAUNCH);
const ready = [];
// The login view's first contentful paint: the ready mark can come before the view is drawn.
const drawn = [];
const home = [];
// The cloud's answer to the login call: mostly its password hashing (Argon2id), which is the cloud's
// cost, not the page's; taken off each run's home time to give the page's own share.
const login = [];
const pageShare = [];
/** @type {{bytes: number, files: number}} */
let startFiles = { bytes: 0, files: 0 };
try {
  for (let i = 0; i <= runs; i++) {
    // A fresh context per run: no cache, no stored session.
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(PAGE_URL);
    await page.locator('html[data-ready="true"]').waitFor();
    const readyMs = await page.evaluate(() => performance.getEntriesByName('brimvault:ready')[0].startTime);
    const drawnMs = await page.evaluate(async () => {
      const first = () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
      for (let i = 0; i < 100 && first() === undefined; i++) await new Promise((r) => setTimeout(r, 20));
      return first() ?? Number.NaN;
    });
    await page.fill('#cUser', 'superadmin');
    await page.fill('#cPass', ADMIN_PASSWORD);
    await page.click('#btnLoginSubmit');
    await page.waitForFunction(() => performance.getEntriesByName('brimvault:home-drawn').length > 0);
    startFiles = await page.evaluate(pageFilesFetched);
    const { homeMs, loginMs } = await page.evaluate(() => {
      const submit = performance.getEntriesByName('brimvault:login-submit')[0].startTime;
      const login = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/api/v1/auth/login'));
      return {
        homeMs: performance.getEntriesByName('brimvault:home-drawn')[0].startTime - submit,
        loginMs: login ? login.responseEnd - login.startTime : 0,
      };
    });
    await context.close();
    if (i === 0) continue; // the first run warms the product's and the cloud's caches
    ready.push(readyMs);
    drawn.push(drawnMs);
    home.push(homeMs);
    login.push(loginMs);
    pageShare.push(homeMs - loginMs);
  }
} finally {
  await browser.close();
  await servers.stop();
}
console.log(
  JSON.stringify({ runs, ready: stats(ready), drawn: stats(drawn), home: stats(home), login: stats(login), pageShare: stats(pageShare), startFiles }),
);
