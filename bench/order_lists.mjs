// Order search and dispatch list in headless chromium against the built product and the development
// cloud seeded with 20000 extra orders (--seed-orders): from the end of the cloud's answer to the
// first rows drawn, the time until every row is in the list, and the longest task that blocked the
// page meanwhile (from the press on, so the parsing of the answer counts). Every figure is taken by
// the page itself (a long-task observer and a mutation observer) and read back at the end.
// The page is driven over a bare DevTools pipe by default (BENCH_ORDER_DRIVER=bare): Playwright
// switches on the browser's network instrumentation for every page it drives, which copies each
// answer to the page's thread; BENCH_ORDER_DRIVER=playwright measures that way for comparison.
// Run in a network namespace of its own (the fixed ports must be free):
//   unshare -n -- bash -c 'ip link set lo up && exec node bench/order_lists.mjs'
import { chromium } from '@playwright/test';
import { startServers } from '../tests/e2e/support/servers.js';
import { CHROMIUM_LAUNCH } from '../tests/e2e/support/env.js';
import { roundedStats, openAsAdministrator, openBareAsAdministrator } from './page_bench.mjs';

const runs = Number(process.env.BENCH_ORDER_RUNS || 5);
const seedOrders = String(process.env.BENCH_SEED_ORDERS || 20000);
const driver = process.env.BENCH_ORDER_DRIVER === 'playwright' ? 'playwright' : 'bare';

/**
 * One press of a screen's load button, measured in the page (sent as source: self-contained). The
 * rows of the press before stay in place: replacing them is the screen's own work and counts, as it
 * does for staff. The first rows are the first data rows added after the press, taken once laid
 * out, and timed from the end of the cloud's answer (below 0: drawn while the answer still came in);
 * the list is complete when for 300 ms no row was added and its row count (the body's
 * `data-row-count`, kept by lists that draw only the rows in view, and given only once the list is
 * complete) did not change.
 * @param {{bodyId: string, button: string}} args
 * @returns {Promise<{rows: number, answerMs: number, bodyMs: number, firstRowsMs: number, allRowsMs: number, longestTaskMs: number}>}
 */
function measureInPage({ bodyId, button }) {
  return new Promise((resolve) => {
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
      // A list still arriving has no row count yet: it may add no row for a while.
      if (first && body.dataset.rowCount === undefined) return;
      settle = window.setTimeout(() => {
        seen.disconnect();
        tasks.disconnect();
        const entry = performance.getEntriesByType('resource').find((e) => e.name.includes('/api/v1/orders?status=ALL'));
        const timing = /** @type {PerformanceResourceTiming|undefined} */ (entry);
        const answered = timing ? timing.responseEnd : start;
        // From the answer's first byte to its last: how long its body took to arrive.
        const bodyMs = timing ? timing.responseEnd - timing.responseStart : 0;
        const counted = body.dataset.rowCount;
        resolve({ rows: counted === undefined ? body.querySelectorAll('tr[data-order-id]').length : Number(counted),
          answerMs: answered - start, bodyMs, firstRowsMs: first - answered, allRowsMs: performance.now() - 300 - answered, longestTaskMs: longest });
      }, 300);
    });
    seen.observe(body, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-row-count'] });
    /** @type {HTMLElement} */ (document.querySelector(`[data-action="${button}"]`)).click();
  });
}

/** @param {string} bodyId */
const rowsShown = (bodyId) => document.querySelector(`#${bodyId} tr[data-order-id]`) !== null;
/** @param {string} menu */
const openMenu = (menu) => /** @type {HTMLElement} */ (document.querySelector(`#erpMenuTree [data-menu-id="${menu}"]`)).click();

/**
 * The page the presses are made in, as `evaluate` and `waitFor` over either driver.
 * @returns {Promise<{evaluate: (fn: Function, arg: any) => Promise<any>, waitFor: (test: Function, arg: any) => Promise<void>,
 *   close: () => Promise<void>}>}
 */
async function openPage() {
  if (driver === 'bare') {
    const page = await openBareAsAdministrator();
    return {
      evaluate: (fn, arg) => page.evaluate(/** @type {any} */ (fn), arg),
      waitFor: async (test, arg) => {
        const until = Date.now() + 60000;
        while (!(await page.evaluate(/** @type {any} */ (test), arg))) {
          if (Date.now() > until) throw new Error('rows not shown');
          await new Promise((r) => setTimeout(r, 50));
        }
      },
      close: () => page.close(),
    };
  }
  const browser = await chromium.launch(CHROMIUM_LAUNCH);
  const page = await openAsAdministrator(browser);
  return {
    evaluate: (fn, arg) => page.evaluate(/** @type {any} */ (fn), arg),
    waitFor: (test, arg) => page.waitForFunction(/** @type {any} */ (test), arg, { timeout: 60000 }).then(() => undefined),
    close: () => browser.close(),
  };
}

const servers = await startServers({ cloudArgs: ['--seed-orders', seedOrders] });
/** @type {Record<string, any[]>} */
const results = { search: [], dispatch: [] };
try {
  const page = await openPage();
  try {
    await page.waitFor(() => document.querySelector('#erpMenuTree [data-menu-id="order-search"]') !== null, null);
    for (const [name, menu, bodyId, button] of [['search', 'order-search', 'osBody', 'os-search'], ['dispatch', 'order-dispatch', 'dpBody', 'dp-extract']]) {
      await page.evaluate(openMenu, menu);
      await page.waitFor(rowsShown, bodyId);
      for (let i = 0; i <= runs; i++) {
        const r = await page.evaluate(measureInPage, { bodyId, button });
        if (i > 0) results[name].push(r); // the first press warms up
      }
    }
  } finally {
    await page.close();
  }
} finally {
  await servers.stop();
}
/** @type {Record<string, any>} */
const summary = { seedOrders: Number(seedOrders), runs, driver };
for (const [name, list] of Object.entries(results)) {
  summary[name] = {
    rows: list[0]?.rows,
    answerMs: roundedStats(list.map((r) => r.answerMs)),
    bodyMs: roundedStats(list.map((r) => r.bodyMs)),
    firstRowsAfterAnswerMs: roundedStats(list.map((r) => r.firstRowsMs)),
    allRowsAfterAnswerMs: roundedStats(list.map((r) => r.allRowsMs)),
    longestTaskMs: roundedStats(list.map((r) => r.longestTaskMs)),
  };
}
console.log(JSON.stringify(summary, null, 1));
