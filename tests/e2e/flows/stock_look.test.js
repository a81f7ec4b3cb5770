// Each sales and stock screen opens with the shell's look, at the two window sizes staff use.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { StockPage } from '../pages/stock_page.js';

const SCREENS = ['sales-daily', 'sales-product-report', 'stock-current', 'stock-assort', 'stock-option-master'];

for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
  test(`every sales and stock screen opens without an error panel at ${size.width}x${size.height}`, async ({ page, loginPage }) => {
    test.setTimeout(120_000);
    await page.setViewportSize(size);
    const screens = new StockPage(page);
    await loginPage.open();
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    await expect(page.locator('#cOrdersTbody tr').first()).toBeVisible();
    for (const id of SCREENS) {
      await screens.open(id);
      await expect(screens.host.locator('[data-screen-error]')).toHaveCount(0);
      await expect(screens.host.locator('.empty-row', { hasText: /불러오는 중|조회 중/ })).toHaveCount(0);
      if (id === 'stock-assort') await expect(screens.assortLabel).not.toContainText('검사 중');
      if (id === 'stock-option-master') await expect(screens.optionRows.first()).toBeVisible();
      if (process.env.BRIMVAULT_SHOTS) await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${id}-${size.width}.png` });
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), id).toBe(true);
    }
  });
}
