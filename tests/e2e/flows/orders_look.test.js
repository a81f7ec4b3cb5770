// Each order screen opens with the shell's look, at the two window sizes staff use.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { handOverOrders } from '../support/orders.js';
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

// The long lists are drawn in blocks, each a table of its own: the header and every block must keep
// the same columns, also after the window changes size, and the check-all box reaches every block.
test('long order lists keep their columns aligned with the header across blocks', async ({ page, request, loginPage }) => {
  test.setTimeout(120_000);
  await handOverOrders(request, Array.from({ length: 120 }, (_, i) => ({ id: `E2E-L-${String(i).padStart(4, '0')}`, receiver: i % 7 === 0 ? '아주 긴 수령인 이름이 들어간 주문 (분할 배송 요청)' : undefined })));
  const orders = new OrdersPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  /** @param {string} bodyId the misalignments between the header and a row of each block, in px */
  const misaligned = (bodyId) => page.evaluate((id) => {
    const body = /** @type {HTMLElement} */ (document.getElementById(id));
    const head = Array.from(body.parentElement?.querySelectorAll('table.sliced-head th') ?? [], (th) => th.getBoundingClientRect());
    const blocks = Array.from(body.querySelectorAll('.sliced-block'));
    const out = [];
    for (const [b, block] of blocks.entries()) {
      const row = block.querySelector('tbody tr:last-child');
      if (!row) continue;
      row.scrollIntoView();
      Array.from(row.children, (td) => td.getBoundingClientRect()).forEach((cell, i) => {
        const gap = Math.max(Math.abs(cell.left - head[i].left), Math.abs(cell.right - head[i].right));
        if (gap > 1) out.push(`block ${b} column ${i}: ${Math.round(gap)}px`);
      });
    }
    return { blocks: blocks.length, problems: out };
  }, bodyId);
  for (const [menu, bodyId] of [['order-search', 'osBody'], ['order-dispatch', 'dpBody']]) {
    await orders.open(menu);
    await expect(page.locator(`#${bodyId} tr[data-order-id="E2E-L-0119"]`)).toHaveCount(1);
    for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
      await page.setViewportSize(size);
      const seen = await misaligned(bodyId);
      expect(seen.blocks, menu).toBeGreaterThan(1);
      expect(seen.problems, `${menu} at ${size.width}`).toEqual([]);
      if (process.env.BRIMVAULT_SHOTS) await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${menu}-long-${size.width}.png` });
    }
  }
  // Dispatch: the check-all box unticks and ticks the rows of every block.
  const all = page.locator('input[data-check-group="dp"]');
  const boxes = page.locator('#dpBody input[data-check-item="dp"]');
  await all.setChecked(false);
  await expect(page.locator('#dpBody input[data-check-item="dp"]:checked')).toHaveCount(0);
  await all.setChecked(true);
  await expect(page.locator('#dpBody input[data-check-item="dp"]:not(:checked)')).toHaveCount(0);
  expect(await boxes.count()).toBeGreaterThan(100);
});
