// Product search in headless chromium against the built product and the development cloud: from
// the press of "🔍 상품 검색" to 50 rows drawn, and the cloud's list answer inside that time.
// Run in a network namespace of its own (the fixed ports must be free):
//   unshare -n -- bash -c 'ip link set lo up && exec node bench/product_search.mjs'
import { chromium } from '@playwright/test';
import { startServers } from '../tests/e2e/support/servers.js';
import { CHROMIUM_LAUNCH } from '../tests/e2e/support/env.js';
import { stats, openAsAdministrator } from './page_bench.mjs';

const runs = Number(process.env.BENCH_SEARCH_RUNS || 20);

const servers = await startServers();
const browser = await chromium.launch(CHROMIUM_LAUNCH);
const drawn = [];
const list = [];
try {
  const page = await openAsAdministrator(browser);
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
