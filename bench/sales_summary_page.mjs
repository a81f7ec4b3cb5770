// The sales summary in headless chromium against the built product and the development cloud seeded
// with 20000 extra orders (--seed-orders): the cloud's answer time, then the time to draw the KPI
// boxes and every row after it, and the longest task that blocked the page meanwhile.
// Run in a network namespace of its own (the fixed ports must be free):
//   unshare -n -- bash -c 'ip link set lo up && exec node bench/sales_summary_page.mjs'
import { chromium } from '@playwright/test';
import { startServers } from '../tests/e2e/support/servers.js';
import { CHROMIUM_LAUNCH } from '../tests/e2e/support/env.js';
import { roundedStats, openAsAdministrator } from './page_bench.mjs';

const runs = Number(process.env.BENCH_SALES_RUNS || 5);
const seedOrders = String(process.env.BENCH_SEED_ORDERS || 20000);

/** @param {import('@playwright/test').Page} page */
function measure(page) {
  return page.evaluate(() => new Promise((resolve) => {
    performance.clearResourceTimings();
    const body = /** @type {HTMLElement} */ (document.getElementById('sdBody'));
    body.textContent = '';
    let longest = 0;
    const tasks = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    tasks.observe({ entryTypes: ['longtask'] });
    const start = performance.now();
    const seen = new MutationObserver(() => {
      if (!body.querySelector('td:not(.empty-row)')) return;
      void body.getBoundingClientRect();
      const drawn = performance.now();
      seen.disconnect();
      setTimeout(() => {
        tasks.disconnect();
        const entry = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/v1/erp/sales/summary'));
        const answered = entry ? entry.responseEnd : start;
        resolve({ rows: body.children.length, answerMs: answered - start, drawMs: drawn - answered, bytes: entry ? entry.encodedBodySize : 0, longestTaskMs: longest });
      }, 100);
    });
    seen.observe(body, { childList: true });
    /** @type {HTMLElement} */ (document.querySelector('[data-action="sd-search"]')).click();
  }));
}

const servers = await startServers({ cloudArgs: ['--seed-orders', seedOrders] });
const browser = await chromium.launch(CHROMIUM_LAUNCH);
const results = [];
try {
  const page = await openAsAdministrator(browser);
  await page.locator('#erpMenuTree [data-menu-id="sales-daily"]').click();
  await page.locator('#sdBody td:not(.empty-row)').first().waitFor({ timeout: 120000 });
  for (let i = 0; i <= runs; i++) {
    const r = await measure(page);
    if (i > 0) results.push(r); // the first press warms up
  }
} finally {
  await browser.close();
  await servers.stop();
}
console.log(JSON.stringify({
  seedOrders: Number(seedOrders), runs, rows: results[0]?.rows, answerBytes: results[0]?.bytes,
  answerMs: roundedStats(results.map((r) => r.answerMs)), drawAfterAnswerMs: roundedStats(results.map((r) => r.drawMs)),
  longestTaskMs: roundedStats(results.map((r) => r.longestTaskMs)),
}, null, 1));
