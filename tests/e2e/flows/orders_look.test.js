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

// The long lists draw only the rows near the view, in a table of their own under the header table:
// wherever the list is scrolled, rows fill the view and line up with the header, also after the
// window changes size; ticks and the check-all box hold for rows out of view.
test('long order lists keep their columns aligned with the header wherever they are scrolled', async ({ page, request, loginPage }) => {
  test.setTimeout(120_000);
  await handOverOrders(request, Array.from({ length: 120 }, (_, i) => ({ id: `E2E-L-${String(i).padStart(4, '0')}`, receiver: i % 7 === 0 ? '아주 긴 수령인 이름이 들어간 주문 (분할 배송 요청)' : undefined })));
  const orders = new OrdersPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  /** @param {string} bodyId the problems seen at the top, the middle and the end of the list */
  const misaligned = (bodyId) => page.evaluate(async (id) => {
    const body = /** @type {HTMLElement} */ (document.getElementById(id));
    const scroller = /** @type {HTMLElement} */ (body.closest('.screen-table'));
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const out = [];
    for (const at of [0, 0.5, 1]) {
      scroller.scrollTop = at * (scroller.scrollHeight - scroller.clientHeight);
      await frame();
      const head = Array.from(scroller.querySelectorAll('table.virtual-head th'), (th) => th.getBoundingClientRect());
      const view = scroller.getBoundingClientRect();
      // The row under the middle of the view: there must be one (no blank view between spacers).
      const hit = document.elementFromPoint(view.left + view.width / 2, view.top + (view.height + head[0].height) / 2);
      const row = hit?.closest('tr[data-order-id]');
      if (!row || !body.contains(row)) {
        out.push(`at ${at}: no row in the middle of the view`);
        continue;
      }
      Array.from(row.children, (td) => td.getBoundingClientRect()).forEach((cell, i) => {
        const gap = Math.max(Math.abs(cell.left - head[i].left), Math.abs(cell.right - head[i].right));
        if (gap > 1) out.push(`at ${at} column ${i}: ${Math.round(gap)}px`);
      });
    }
    return out;
  }, bodyId);
  for (const [menu, bodyId] of [['order-search', 'osBody'], ['order-dispatch', 'dpBody']]) {
    await orders.open(menu);
    await expect.poll(() => orders.listed(bodyId, 'E2E-L-0119')).toBe(true);
    // Far more orders than rows drawn.
    expect(await orders.rowCount(bodyId), menu).toBeGreaterThan(120);
    expect(await page.locator(`#${bodyId} tr[data-order-id]`).count(), menu).toBeLessThan(120);
    for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
      await page.setViewportSize(size);
      expect(await misaligned(bodyId), `${menu} at ${size.width}`).toEqual([]);
      if (process.env.BRIMVAULT_SHOTS) await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${menu}-long-${size.width}.png` });
    }
  }
  // Dispatch: the ticks of every order, scrolled through from top to bottom.
  const ticks = () => page.evaluate(async () => {
    const body = /** @type {HTMLElement} */ (document.getElementById('dpBody'));
    const scroller = /** @type {HTMLElement} */ (body.closest('.screen-table'));
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    /** @type {Map<string, boolean>} */
    const seen = new Map();
    scroller.scrollTop = 0;
    await frame();
    for (;;) {
      for (const box of body.querySelectorAll('input[data-check-item="dp"]')) {
        seen.set(/** @type {HTMLInputElement} */ (box).value, /** @type {HTMLInputElement} */ (box).checked);
      }
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) break;
      scroller.scrollTop += scroller.clientHeight - 80;
      await frame();
    }
    const on = Array.from(seen).filter(([, v]) => v).map(([k]) => k);
    return { rows: seen.size, on };
  });
  const all = page.locator('input[data-check-group="dp"]');
  const rows = await orders.rowCount('dpBody');
  await all.setChecked(false);
  expect(await ticks()).toEqual({ rows, on: [] });
  await all.setChecked(true);
  expect((await ticks()).on).toHaveLength(rows);
  // A row ticked and scrolled out of view stays ticked; the others stay unticked.
  await orders.tickOnly(['E2E-L-0003']);
  expect(await ticks()).toEqual({ rows, on: ['E2E-L-0003'] });
});
