// How the page starts: what it fetches while the login view waits, and the home screen's cloud reads
// when the workstation is entered (by a login or by a kept session).
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';

const DASHBOARD_READS = ['/api/v1/dashboard/stats', '/api/v1/orders?status=ALL'];

/**
 * Counts the page's requests whose address ends with one of the paths, until `stop`.
 * @param {import('@playwright/test').Page} page
 * @param {string[]} paths
 */
function countRequests(page, paths) {
  /** @type {Record<string, number>} */
  const counts = Object.fromEntries(paths.map((p) => [p, 0]));
  const listener = (/** @type {import('@playwright/test').Request} */ r) => {
    for (const p of paths) if (r.url().endsWith(p)) counts[p] += 1;
  };
  page.on('request', listener);
  return { counts, stop: () => page.off('request', listener) };
}

test('the workstation faces are fetched while the login view waits', async ({ page, loginPage, workstation }) => {
  const faces = ['/ui/fonts/inter-latin-500-normal.woff2', '/ui/fonts/inter-latin-800-normal.woff2'];
  const { counts } = countRequests(page, faces);
  await loginPage.open();
  for (const face of faces) await expect.poll(() => counts[face], { message: face }).toBe(1);
  await expect(workstation.view).toBeHidden();
});

test('entering the workstation reads the dashboard once, and the refresh button once more', async ({ page, loginPage, workstation, home }) => {
  const entries = [
    { name: 'login', enter: () => loginPage.logIn('superadmin', ADMIN_PASSWORD) },
    { name: 'kept session', enter: () => loginPage.reopen() },
  ];
  await loginPage.open();
  for (const { name, enter } of entries) {
    const { counts, stop } = countRequests(page, DASHBOARD_READS);
    await enter();
    await expect(workstation.view, name).toBeVisible();
    await expect(home.orderRows, name).toHaveCount(30);
    await expect(page.locator('#cOrdersCount'), name).not.toHaveText('');
    expect(counts, name).toEqual(Object.fromEntries(DASHBOARD_READS.map((p) => [p, 1])));
    await page.locator('#btnRefreshOrders').click();
    await expect.poll(() => counts, { message: name }).toEqual(Object.fromEntries(DASHBOARD_READS.map((p) => [p, 2])));
    stop();
  }
});
