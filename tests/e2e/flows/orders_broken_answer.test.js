// The order search and the dispatch list draw their first rows while the answer still arrives; an
// answer that then turns out broken puts back the list shown before, rows, ticks, count and scroll;
// a refused one still empties it at once.
import { test, expect } from '../support/fixtures.js';
import { plantFault } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { handOverOrders } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test.beforeEach(async ({ loginPage }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
});

test('search: a broken answer after its first rows puts back the rows shown before', async ({ page }) => {
  const orders = new OrdersPage(page);
  await orders.open('order-search');
  await expect.poll(() => orders.rowCount('osBody')).toBeGreaterThan(20);
  await orders.scrollList('osBody', 300);
  const before = await orders.listShown('osBody');
  expect(before.scrollTop).toBeGreaterThan(0);
  for (const ending of /** @type {const} */ (['cut', 'not-json', 'error'])) {
    await orders.breakNextOrderAnswer('osBody', ending);
    await orders.search('');
    await expect.poll(() => orders.cutAfterRows(), { message: ending }).toBe(true);
    await expect.poll(() => orders.listShown('osBody'), { message: ending }).toEqual(before);
  }
  // A good answer afterwards is drawn as usual.
  await orders.search('');
  await expect.poll(() => orders.rowCount('osBody')).toBe(Number(before.rowCount));
});

test('dispatch: a broken answer after its first rows puts back the list and its ticks, which the actions then use', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-BR-0001' }, { id: 'E2E-BR-0002' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-dispatch');
  await expect.poll(() => orders.inDispatch('E2E-BR-0001')).toBe(true);
  await orders.tickOnly(['E2E-BR-0001', 'E2E-BR-0002']);
  const before = await orders.listShown('dpBody');
  expect(before.checkAll).toBe(false);
  expect(before.ticked).toContain('E2E-BR-0002');
  await orders.breakNextOrderAnswer('dpBody', 'not-json');
  await orders.extractFor('ALL');
  await expect.poll(() => orders.cutAfterRows()).toBe(true);
  await expect.poll(() => orders.listShown('dpBody')).toEqual(before);
  await orders.closeSoldOut();
  await orders.answerConfirmation(true);
  await expect(orders.notice).toHaveText('✓ 2건이 [품절종결] 처리되어 내일 아침 신규 발주 목록에 다시 섞이지 않습니다.');
  await expect.poll(() => orders.inDispatch('E2E-BR-0001')).toBe(false);
});

test('a refused answer still gives the empty list at once, with its row count', async ({ page, request }) => {
  const orders = new OrdersPage(page);
  await orders.open('order-dispatch');
  await expect.poll(() => orders.rowCount('dpBody')).toBeGreaterThan(0);
  await plantFault(request, { path: '/api/v1/orders', status: 503, times: 50 });
  await orders.extractFor('ALL');
  await expect(page.locator('#dpBody .empty-row')).toHaveText('미발주 대기 주문이 없습니다. (품절종결 및 기발주건 자동 제외됨)');
  expect(await orders.rowCount('dpBody')).toBe(0);
  await orders.closeSoldOut();
  await expect(orders.notice).toHaveText('⚠️ 품절종결 처리할 주문을 체크하세요.');
});
