// An accessibility audit of the login view and every screen, walked once through the menu tree:
// axe-core's critical and serious findings fail the run, and every field, select and row box must
// carry a name of its own (a label, aria-label or aria-labelledby; a placeholder is not a name).
import { test, expect } from '../support/fixtures.js';
import { blockingFindings } from '../support/axe.js';
import { ADMIN_PASSWORD } from '../support/env.js';

/**
 * Visible form controls without a name other than their placeholder or title.
 * @param {import('@playwright/test').Page} page
 */
function unnamedControls(page) {
  return page.evaluate(() => {
    const controls = document.querySelectorAll('input:not([type="hidden"]), select, textarea');
    return [...controls]
      .filter((el) => /** @type {HTMLElement} */ (el).offsetParent !== null)
      .filter((el) => {
        const field = /** @type {HTMLInputElement} */ (el);
        const labelled = [...(field.labels ?? [])].some((l) => (l.textContent ?? '').trim() !== '');
        return !labelled && !field.getAttribute('aria-label')?.trim() && !field.getAttribute('aria-labelledby');
      })
      .map((el) => `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${el.getAttribute('data-check-item') ? `[data-check-item=${el.getAttribute('data-check-item')}]` : ''}`)
      .filter((v, i, all) => all.indexOf(v) === i);
  });
}

test('the login view and every screen pass the audit and name every field', async ({ page, loginPage, workstation }) => {
  test.setTimeout(300_000);
  await page.setViewportSize({ width: 1440, height: 900 });
  await loginPage.open();
  /** @type {Record<string, unknown>} */
  const found = {};
  const atLogin = await blockingFindings(page);
  if (atLogin.length > 0) found.login = atLogin;
  const unnamedAtLogin = await unnamedControls(page);
  if (unnamedAtLogin.length > 0) found['login (unnamed)'] = unnamedAtLogin;

  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.menuEntries).toHaveCount(33);
  const ids = await workstation.menuEntries.evaluateAll((els) => els.map((el) => /** @type {HTMLElement} */ (el).dataset.menuId ?? ''));
  for (const id of ids) {
    await workstation.menuEntries.and(page.locator(`[data-menu-id="${id}"]`)).click();
    const screen = id === 'home-worker' ? page.locator('#screen-home-worker') : workstation.screenHost.locator('.screen[data-screen]');
    await expect(screen, id).toBeVisible();
    await page.waitForLoadState('networkidle');
    // The screens fill their tables after their answers: the audit reads the drawn rows.
    await expect(page.locator('.empty-row', { hasText: '불러오는 중' }), id).toHaveCount(0, { timeout: 10_000 });
    const findings = await blockingFindings(page);
    if (findings.length > 0) found[id] = findings;
    const unnamed = await unnamedControls(page);
    if (unnamed.length > 0) found[`${id} (unnamed)`] = unnamed;
  }
  expect(found).toEqual({});
});
