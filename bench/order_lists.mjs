// Order search and dispatch list in headless chromium against the built product and the development
// cloud seeded with 20000 extra orders (--seed-orders): from the end of the cloud's answer to the
// first rows drawn, the time to draw every row, and the longest task that blocked the page meanwhile
// (from the press on, so the parsing of the answer counts).
// Run in a network namespace of its own (the fixed ports must be free):
//   unshare -n -- bash -c 'ip link set lo up && exec node bench/order_lists.mjs'
import { chromium } from '@playwright/test';
import { startServers } from '../tests/e2e/support/servers.js';
import { CHROMIUM_LAUNCH } from '../tests/e2e/support/env.js';
import { roundedStats, openAsAdministrator } from './page_bench.mjs';

const runs = Number(process.env.BENCH_ORDER_RUNS || 5);
const seedOrders = String(process.env.BENCH_SEED_ORDERS || 20000);

/**
 * One press of a screen's load button, measured in the page. The rows of the press before stay in
 * place: replacing them is the screen's own work and counts, as it does for staff. The first rows
 * are the first data rows added after the cloud's answer, taken once laid out; every row is drawn
 * when none has been added for 300 ms.
 * @param {import('@playwright/test').Page} page
 * @param {string} bodyId
 * @param {string} button
 */
function measure(page, bodyId, button) {
  return page.evaluate(({ bodyId, button }) => new Promise((resolve) => {
    performance.clearResourceTimings();
    const body = /** @type {HTMLElement} */ (document.getElementById(bodyId));
    let longest = 0;
    const tasks = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    tasks.observe({ entryTypes: ['longtask'] });
    const start = performance.now();
    let first = 0;
    let settle = 0;
    const dataRow = (/** @type {Node} */ n) => n instanceof Element && (n.matches('tr[data-order-id]') || n.querySelector('tr[data-order-id]') !== null);
    const seen = new MutationObserver((records) => {
      if (!first && records.some((r) => Array.from(r.addedNodes).some(dataRow))) {
        void body.getBoundingClientRect();
        first = performance.now();
      }
      clearTimeout(settle);
      settle = window.setTimeout(() => {
        seen.disconnect();
        tasks.disconnect();
        const entry = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/v1/orders?status=ALL'));
        const answered = entry ? entry.responseEnd : start;
        resolve({ rows: body.querySelectorAll('tr[data-order-id]').length, answerMs: answered - start, firstRowsMs: first - answered,
          allRowsMs: performance.now() - 300 - answered, longestTaskMs: longest });
      }, 300);
    });
    seen.observe(body, { childList: true, subtree: true });
    /** @type {HTMLElement} */ (document.querySelector(`[data-action="${button}"]`)).click();
  }), { bodyId, button });
}

const servers = await startServers({ cloudArgs: ['--seed-orders', seedOrders] });
const browser = await chromium.launch(CHROMIUM_LAUNCH);
/** @type {Record<string, any[]>} */
const results = { search: [], dispatch: [] };
try {
  const page = await openAsAdministrator(browser);
  for (const [name, menu, bodyId, button] of [['search', 'order-search', 'osBody', 'os-search'], ['dispatch', 'order-dispatch', 'dpBody', 'dp-extract']]) {
    await page.locator(`#erpMenuTree [data-menu-id="${menu}"]`).click();
    await page.locator(`#${bodyId} tr[data-order-id]`).first().waitFor({ timeout: 60000 });
    for (let i = 0; i <= runs; i++) {
      const r = await measure(page, bodyId, button);
      if (i > 0) results[name].push(r); // the first press warms up
    }
  }
} finally {
  await browser.close();
  await servers.stop();
}
/** @type {Record<string, any>} */
const summary = { seedOrders: Number(seedOrders), runs };
for (const [name, list] of Object.entries(results)) {
  summary[name] = {
    rows: list[0]?.rows,
    answerMs: roundedStats(list.map((r) => r.answerMs)),
    firstRowsAfterAnswerMs: roundedStats(list.map((r) => r.firstRowsMs)),
    allRowsAfterAnswerMs: roundedStats(list.map((r) => r.allRowsMs)),
    longestTaskMs: roundedStats(list.map((r) => r.longestTaskMs)),
  };
}
console.log(JSON.stringify(summary, null, 1));
