// Each order screen opens with the shell's look, at the two window sizes staff use.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { OrdersPage } from '../pages/orders_page.js';

const SCREENS = ['order-search', 'order-code-match', 'order-opt-match', 'order-gift', 'order-dispatch', 'order-invoice',
  'order-cancel', 'order-return', 'order-cs-down', 'prod-qna-down'];

for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
  test(`every order screen opens without an error panel at ${size.width}x${size.height}`, async ({ page, loginPage }) => {
    await page.setViewportSize(size);
    const orders = new OrdersPage(page);
    await loginPage.open();
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    await expect(page.locator('#cOrdersTbody tr').first()).toBeVisible();
    if (process.env.BRIMVAULT_SHOTS) await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/home-${size.width}.png` });
    for (const id of SCREENS) {
      await orders.open(id);
      await expect(orders.host.locator('[data-screen-error]')).toHaveCount(0);
      await expect(orders.host.locator('.empty-row', { hasText: '불러오는 중...' })).toHaveCount(0);
      if (process.env.BRIMVAULT_SHOTS) {
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${id}-${size.width}.png` });
      }
      // Nothing wider than the window: the page itself never scrolls sideways.
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), id).toBe(true);
    }
  });
}
