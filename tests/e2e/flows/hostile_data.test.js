// Every screen against hostile cloud and stored texts: nothing of them runs, the page's policy is
// never violated, the texts are shown literally, and no screen gets wider than its panel.
import { test, expect } from '../support/fixtures.js';
import { putLocalState } from '../support/cloud.js';
import { ADMIN_PASSWORD, CLOUD_URL } from '../support/env.js';
import {
  HOSTILE_FLAG, HOSTILE_VISIBLE, addHostileCloudRecords, hostileLocalState, layoutProblems, removeHostileCloudRecords,
} from '../support/hostile.js';

// The screens that show stored or cloud texts as soon as they open; the others are forms that show
// outside texts only after the user searches, pastes or uploads.
const SHOWS_OUTSIDE_TEXT = [
  'home-worker', 'sales-daily', 'sales-product-report', 'stock-current', 'stock-assort', 'stock-option-master',
  'prod-search', 'prod-bundle', 'prod-unified-param', 'prod-ai-class', 'prod-transfer', 'order-search', 'order-dispatch',
  'order-return', 'design-req-history', 'design-deal-url', 'design-inspect', 'design-change-log', 'setting-malls',
  'setting-warehouses', 'setting-permissions',
];

// Screens that show the first product of the catalogue: other tests may have registered a newer
// one, so the hostile product is asked for by its code.
/** @type {Record<string, (page: import('@playwright/test').Page) => Promise<void>>} */
const PICK_HOSTILE = {
  'stock-option-master': async (page) => {
    await page.locator('#smGid').fill('HX26-0001');
    await page.locator('[data-action="sm-load"]').click();
  },
};

test.afterAll(async ({ request }) => {
  await removeHostileCloudRecords(request);
  await putLocalState(request, {});
});

test('no screen runs, breaks on or hides hostile texts', async ({ page, request, loginPage, workstation }) => {
  test.setTimeout(240_000);
  await addHostileCloudRecords(request);
  const orders = (await (await request.get(`${CLOUD_URL}/api/v1/orders?status=ALL`)).json()).orders;
  await putLocalState(request, hostileLocalState(String(orders[0].order_id)));

  /** @type {string[]} */
  let problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('dialog', async (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    await dialog.dismiss();
  });
  /** @type {string[]} */
  const refusedInPreview = [];
  page.on('console', (msg) => {
    if (!/Content Security Policy|Refused to/.test(msg.text())) return;
    const text = `${msg.location().url}: ${msg.text().slice(0, 160)}`;
    // The stored detail page is shown in a frame sandboxed without scripts: the browser refusing
    // its scripts and redirects there is that frame doing its job (the flag shows none ran).
    if (msg.location().url.endsWith('/api/local/detail-preview')) refusedInPreview.push(text);
    else problems.push(`console ${text}`);
  });
  // In every document, frames included, before any of the page's scripts.
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (ev) => {
      const w = /** @type {any} */ (window);
      (w.__policyViolations ??= []).push(`${ev.violatedDirective} ${ev.blockedURI}`);
    });
  });

  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.menuEntries).toHaveCount(33);
  const ids = await workstation.menuEntries.evaluateAll((els) => els.map((el) => /** @type {HTMLElement} */ (el).dataset.menuId ?? ''));

  /** @type {Record<string, string[]>} */
  const found = {};
  /** @type {string[]} */
  const withText = [];
  for (const id of ids) {
    problems = [];
    await workstation.menuEntries.and(page.locator(`[data-menu-id="${id}"]`)).click();
    const screen = id === 'home-worker' ? page.locator('#screen-home-worker') : workstation.screenHost.locator('.screen[data-screen]');
    await expect(screen, id).toBeVisible();
    await page.waitForLoadState('networkidle');
    await PICK_HOSTILE[id]?.(page);
    if (SHOWS_OUTSIDE_TEXT.includes(id)) {
      // A screen may still be drawing its second answer; give it the time a user would.
      await expect(screen).toContainText(HOSTILE_VISIBLE, { timeout: 5_000 }).catch(() => {});
    }
    const seen = await page.evaluate((flag) => {
      const w = /** @type {any} */ (window);
      return { ran: w[flag] !== undefined, violations: w.__policyViolations ?? [] };
    }, HOSTILE_FLAG);
    if (seen.ran) problems.push('a hostile script ran');
    problems.push(...seen.violations.map((v) => `policy violation: ${v}`));
    await page.evaluate(() => { /** @type {any} */ (window).__policyViolations = []; });
    problems.push(...await layoutProblems(page));
    // The markup itself in the text: had it been taken as markup, only the script's body would be left.
    if ((await screen.textContent() ?? '').includes(HOSTILE_VISIBLE)) withText.push(id);
    if (problems.length > 0) found[id] = problems;
  }
  expect(found).toEqual({});
  expect(SHOWS_OUTSIDE_TEXT.filter((id) => !withText.includes(id)), 'screens not showing the texts literally').toEqual([]);
  test.info().annotations.push({ type: 'refused in the sandboxed preview', description: refusedInPreview.join(' | ') });
});
