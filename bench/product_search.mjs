// Product search in headless chromium against the built product and the development cloud: from
// the press of "🔍 상품 검색" to 50 rows drawn, and the cloud's list answer inside that time.
// Run in a network namespace of its own (the fixed ports must be free):
//   unshare -n -- bash -c 'ip link set lo up && exec node bench/product_search.mjs'
import { chromium } from '@playwright/test';
import { startServers } from '../tests/e2e/support/servers.js';
import { ADMIN_PASSWORD, CHROMIUM_LAUNCH, PAGE_URL } from '../tests/e2e/support/env.js';

const runs = Number(process.env.BENCH_SEARCH_RUNS || 20);

/** @param {number[]} values */
function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
}

const servers = await startServers();
const browser = await chromium.launch(CHROMIUM_LAUNCH);
const drawn = [];
const list = [];
try {
  const page = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
  await page.goto(PAGE_URL);
  await page.locator('html[data-ready="true"]').waitFor();
  await page.fill('#cUser', 'superadmin');
  await page.fill('#cPass', ADMIN_PASSWORD);
  await page.click('#btnLoginSubmit');
  await page.locator('#erpMenuTree [data-menu-id="prod-search"]').click();
  await page.locator('#pdBody tr:nth-child(50)').waitFor();
  for (let i = 0; i <= runs; i++) {
    await page.evaluate(() => {
      performance.clearResourceTimings();
      /** @type {HTMLElement} */ (document.getElementById('pdBody')).textContent = '';
    });
    const ms = await page.evaluate(() => new Promise((resolve) => {
      const body = /** @type {HTMLElement} */ (document.getElementById('pdBody'));
      const start = performance.now();
      const seen = new MutationObserver(() => {
        if (body.children.length >= 50) {
          seen.disconnect();
          // After the rows are in the page and laid out.
          void body.getBoundingClientRect();
          const entry = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/v1/products/manage/list'));
          resolve({ total: performance.now() - start, list: entry ? entry.responseEnd - entry.startTime : 0 });
        }
      });
      seen.observe(body, { childList: true });
      /** @type {HTMLElement} */ (document.querySelector('[data-action="pd-search"]')).click();
    }));
    if (i === 0) continue; // warm-up
    drawn.push(/** @type {any} */ (ms).total);
    list.push(/** @type {any} */ (ms).list);
  }
} finally {
  await browser.close();
  await servers.stop();
}
console.log(JSON.stringify({ runs, rows: 50, pressToDrawnMs: stats(drawn), cloudListMs: stats(list), pageShareMs: stats(drawn.map((d, i) => d - list[i])) }));
