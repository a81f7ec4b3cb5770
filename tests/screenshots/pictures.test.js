// Takes every picture of the shot list from the real page: logged in as the administrator, each
// screen opened through its menu, the browser's clock and time zone fixed like the programs'.
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { ADMIN_PASSWORD } from '../e2e/support/env.js';
import { LoginPage } from '../e2e/pages/login_page.js';
import { WorkstationPage } from '../e2e/pages/workstation_page.js';
import { SHOTS, SIZES } from './shots.js';

const RAW = process.env.BRIMVAULT_SHOTS_RAW ?? 'build/screenshots/raw';
const NOW = new Date('2026-12-16T10:00:00+09:00');
// No blinking caret or half-run transition in a picture.
const STILL = /** @type {const} */ ({ caret: 'hide', animations: 'disabled' });

for (const width of [1440, 1280]) {
  test(`pictures at ${width}`, async ({ page }) => {
    test.setTimeout(180_000);
    await page.setViewportSize(SIZES[width]);
    await page.clock.setFixedTime(NOW);
    const loginPage = new LoginPage(page);
    const workstation = new WorkstationPage(page);
    await loginPage.open();
    // The web font is part of the page: every Korean glyph must be drawn before a picture.
    await page.evaluate(() => document.fonts.ready);
    const shots = SHOTS.filter((s) => s.widths.includes(width));
    for (const shot of shots.filter((s) => s.menu === null)) {
      await page.screenshot({ ...STILL, path: path.join(RAW, `${shot.name}-${width}.png`) });
    }
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    await expect(workstation.view).toBeVisible();
    for (const shot of shots.filter((s) => s.menu !== null)) {
      await page.locator(`#erpMenuTree [data-menu-id="${shot.menu}"]`).click();
      if (shot.menu !== 'home-worker') {
        await page.locator(`#dynamicErpScreenHost [data-screen="${shot.menu}"]`).waitFor();
        await expect(page.locator('#dynamicErpScreenHost .empty-row', { hasText: '불러오는 중...' })).toHaveCount(0, { timeout: 15_000 });
      }
      if (shot.ready) await page.locator(shot.ready).first().waitFor();
      await page.evaluate(() => document.fonts.ready);
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ ...STILL, path: path.join(RAW, `${shot.name}-${width}.png`) });
    }
  });
}
