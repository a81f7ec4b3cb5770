// Each product and intake screen opens with the shell's look, at the two window sizes staff use.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { ProductsPage } from '../pages/products_page.js';

const SCREENS = ['prod-search', 'prod-bundle', 'prod-mall-edit', 'prod-unified-param', 'prod-mall-reg', 'prod-bulk-edit',
  'prod-bulk-reg', 'prod-ai-class', 'prod-transfer'];

for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
  test(`every product and intake screen opens without an error panel at ${size.width}x${size.height}`, async ({ page, loginPage }) => {
    test.setTimeout(120_000);
    await page.setViewportSize(size);
    const screens = new ProductsPage(page);
    await loginPage.open();
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    await page.locator('#erpMenuTree [data-menu-id="prod-search"]').waitFor();
    for (const id of SCREENS) {
      await screens.open(id);
      await expect(screens.host.locator('[data-screen-error]')).toHaveCount(0);
      await expect(screens.host.locator('.empty-row', { hasText: /불러오는 중|분석 중/ })).toHaveCount(0);
      if (process.env.BRIMVAULT_SHOTS) await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${id}-${size.width}.png` });
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), id).toBe(true);
    }
  });
}

test('the product lists scroll inside their panels at their own heights', async ({ page, loginPage }) => {
  const screens = new ProductsPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await page.locator('#erpMenuTree [data-menu-id="prod-search"]').waitFor();
  const heights = [['prod-search', '#pdBody', '560px'], ['prod-bundle', '#dlListBody', '500px'],
    ['prod-ai-class', '#acBody', '520px'], ['prod-transfer', '#tqBody', '520px']];
  for (const [id, body, height] of heights) {
    await screens.open(id);
    const wrap = page.locator(`.table-wrap:has(${body})`);
    expect(await wrap.evaluate((el) => getComputedStyle(el).maxHeight), id).toBe(height);
  }
});
