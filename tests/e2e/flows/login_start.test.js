// The login view's start: a submit made before the page has wired the form is neither sent by the
// browser nor lost, and a login sent while the stored state is still on its way waits for it.
import { test, expect } from '../support/fixtures.js';
import { putLocalState, readLocalState } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';

/**
 * Holds back the page's answers for one address until the returned function is called.
 * @param {import('@playwright/test').Page} page
 * @param {string} pattern
 */
async function holdBack(page, pattern) {
  /** @type {() => void} */
  let release = () => {};
  const gate = new Promise((resolve) => { release = () => resolve(undefined); });
  await page.route(pattern, async (route) => {
    await gate;
    await route.continue();
  });
  return release;
}

test('an Enter pressed before the form is wired logs in once, without a page reload', async ({ page, loginPage, workstation }) => {
  const logins = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/v1/auth/login')) logins.push(r.url()); });
  const releaseGuard = await holdBack(page, '**/ui/core/form_guard.js');
  const releaseApp = await holdBack(page, '**/ui/app.js');
  // The page's scripts are held back, so it never reaches DOMContentLoaded here.
  await page.goto('/', { waitUntil: 'commit' });
  await loginPage.userField.waitFor();
  await page.evaluate(() => { /** @type {any} */ (window).startMarker = 1; });
  await loginPage.userField.fill('superadmin');
  await loginPage.passwordField.fill(ADMIN_PASSWORD);

  // No script has run yet: the browser does not send the form itself.
  await loginPage.passwordField.press('Enter');
  await page.waitForTimeout(300);
  expect(page.url()).not.toContain('?');
  expect(await page.evaluate(() => /** @type {any} */ (window).startMarker)).toBe(1);

  // The guard is in, the rest of the page is not: this Enter is held for the login handler.
  releaseGuard();
  await page.locator('html[data-login-guard="on"]').waitFor({ state: 'attached' });
  await loginPage.passwordField.press('Enter');
  await page.waitForTimeout(300);
  expect(logins).toEqual([]);
  releaseApp();

  await expect(workstation.view).toBeVisible();
  await expect(workstation.nameLine).toHaveText('🏢 (주)오르벡스 [최고관리자]');
  expect(logins).toHaveLength(1);
  expect(await page.evaluate(() => /** @type {any} */ (window).startMarker)).toBe(1);
});

test('a local login sent while the stored state is on its way waits for its accounts', async ({ page, request, loginPage, workstation }) => {
  // The cloud knows no such account (401); the local account comes only with the stored document.
  await putLocalState(request, {
    staffUsers: [{ user_id: 'local_han', display_name: '1팀/한', department: 'SALES', role: 'STAFF', can_edit: true,
      allowed_menus: ['home-worker'], password: 'local-pass-2' }],
  });
  await loginPage.open();
  await expect.poll(async () => (await readLocalState(request)).staffUsers[0].password_hash ?? '', { timeout: 15000 }).not.toBe('');

  const releaseState = await holdBack(page, '**/api/local/erp-state');
  await loginPage.reopen();
  await loginPage.logIn('local_han', 'local-pass-2');
  await page.waitForTimeout(300);
  await expect(workstation.view).toBeHidden();
  await expect(loginPage.error).toBeHidden();
  releaseState();
  await expect(workstation.view).toBeVisible();
  expect((await loginPage.storedSession()).localToken).toMatch(/^local-session-\d+$/);
});

test('a kept session that cannot be restored leaves a login form that answers', async ({ page, loginPage }) => {
  await page.addInitScript(() => {
    localStorage.setItem('orbex_staff_token', 'kept-token');
    localStorage.setItem('orbex_staff_user', JSON.stringify({ username: 'superadmin' }));
  });
  // The workstation's modules never arrive, so the restore fails.
  await page.route('**/ui/screens/workstation.js', (route) => route.abort());
  await page.goto('/');
  await page.locator('html[data-ready="true"]').waitFor({ state: 'attached' });
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  // The submit is answered (the workstation cannot open), not held by the form guard for ever.
  await expect(loginPage.error).toBeVisible();
});
