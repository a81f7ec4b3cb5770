// What the page benchmarks share: the figures of a series of runs and a page logged in as the
// administrator at the size the screens are drawn for.
import { ADMIN_PASSWORD, PAGE_URL } from '../tests/e2e/support/env.js';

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
