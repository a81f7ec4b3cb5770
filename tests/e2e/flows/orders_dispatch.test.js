// Dispatch, cancel and withdrawal: sold-out closing, the order sheet read back from the download,
// refused and slow writes.
import { test, expect } from '../support/fixtures.js';
import { plantFault, readLocalState } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { cloudOrders, downloadedLines, handOverOrders, received } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test.beforeEach(async ({ loginPage }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
});

test('sold-out closing hides the order from dispatch and shows it under SOLDOUT_CLOSED in the search', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-D-0001' }, { id: 'E2E-D-0002' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-dispatch');
  await expect.poll(() => orders.inDispatch('E2E-D-0001')).toBe(true);
  await expect(orders.dispatchRow('E2E-D-0001')).toBeVisible();
  await orders.tickOnly([]);
  await orders.closeSoldOut();
  await expect(orders.notice).toHaveText('⚠️ 품절종결 처리할 주문을 체크하세요.');
  await orders.tickOnly(['E2E-D-0001']);
  await orders.closeSoldOut();
  await expect(orders.confirmDialog).toContainText('선택한 1건의 주문을 품절 미출고로 종결합니다.');
  await orders.answerConfirmation(true);
  await expect(orders.notice).toHaveText('✓ 1건이 [품절종결] 처리되어 내일 아침 신규 발주 목록에 다시 섞이지 않습니다.');
  await expect.poll(() => orders.inDispatch('E2E-D-0001')).toBe(false);
  await expect.poll(() => orders.inDispatch('E2E-D-0002')).toBe(true);
  await expect(orders.dispatchRow('E2E-D-0002')).toBeVisible();
  await orders.open('order-search');
  await orders.search('', 'SOLDOUT_CLOSED');
  await expect.poll(() => orders.inSearch('E2E-D-0001')).toBe(true);
  await expect(orders.searchRow('E2E-D-0001')).toContainText('SOLDOUT_CLOSED');
  expect((await readLocalState(request)).orderStates['E2E-D-0001']).toBe('SOLDOUT_CLOSED');
});

test('order confirmation downloads the sheet (first item of a three-item order) and leaves the list', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-D-0101', code: '0012345678901' }]);
  const three = (await cloudOrders(request)).find((o) => o.order_status === 'NEW' && o.items.length === 3);
  const orders = new OrdersPage(page);
  await orders.open('order-dispatch');
  const ids = ['E2E-D-0101', ...(three ? [three.order_id] : [])];
  await orders.tickOnly(ids);
  const downloading = page.waitForEvent('download');
  await orders.confirmDispatch();
  const download = await downloading;
  const now = new Date();
  const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
  expect(download.suggestedFilename()).toBe(`물류발주서_ALL_${today}.csv`);
  const lines = await downloadedLines(download);
  expect(lines[0]).toBe('"물류처코드","주문번호","쇼핑몰","수령인","연락처","주소","상품코드","상품명","옵션","수량"');
  const mine = lines.find((l) => l.includes('E2E-D-0101'));
  expect(mine).toBe('"KJ","E2E-D-0101","쿠팡_오르벡스본점","김검증","010-1234-5678","서울특별시 강남구 테헤란로 152","=""0012345678901""","E2E 검증 상품","블랙/M","1"');
  if (three) {
    const it = three.items[0];
    const line = lines.find((l) => l.includes(`"${three.order_id}"`)) ?? '';
    expect(line).toContain(`"${it.product_code}","${it.product_name}","${it.option_name}","${it.quantity}"`);
    expect(line).not.toContain(three.items[1].product_name);
  }
  expect(lines).toHaveLength(1 + ids.length);
  await expect(orders.notice).toHaveText(`✓ ${ids.length}건 발주 확정 및 물류처 발주서 파일 생성이 완료되었습니다.`);
  await expect.poll(() => orders.inDispatch('E2E-D-0101')).toBe(false);
  const actions = (await received(request)).status_actions.filter((/** @type {any} */ a) => a.action === 'DISPATCH_CONFIRM');
  expect(actions.at(-1)).toMatchObject({ warehouse_code: 'ALL', actor: 'superadmin' });
  // In the list's order, newest first: the seeded order's time follows the day the cloud was seeded.
  expect([...actions.at(-1).order_ids].sort()).toEqual([...ids].sort());
});

test('the warehouse-system sheet holds the codes as plain text, never as formulas', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-D-0301', code: '0012345678901' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-dispatch');
  await orders.tickOnly(['E2E-D-0301']);
  const downloading = page.waitForEvent('download');
  await orders.confirmDispatch('import');
  const lines = await downloadedLines(await downloading);
  expect(lines).toEqual([
    '"물류처코드","주문번호","쇼핑몰","수령인","연락처","주소","상품코드","상품명","옵션","수량"',
    '"KJ","E2E-D-0301","쿠팡_오르벡스본점","김검증","010-1234-5678","서울특별시 강남구 테헤란로 152","0012345678901","E2E 검증 상품","블랙/M","1"',
  ]);
  await expect(orders.notice).toHaveText('✓ 1건 발주 확정 및 물류처 발주서 파일 생성이 완료되었습니다.');
  await expect.poll(() => orders.inDispatch('E2E-D-0301')).toBe(false);
});

test('cancel then withdrawal brings the order back to dispatch; a refused withdrawal names the order', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-C-0001' }]);
  const shipped = (await cloudOrders(request)).find((o) => o.order_status === 'SHIPPED');
  const orders = new OrdersPage(page);
  await orders.open('order-cancel');
  await orders.cancelOrders('', 'cancel');
  await expect(orders.notice).toHaveText('⚠️ 주문번호를 입력하세요.');
  await orders.cancelOrders('E2E-C-0001', 'cancel');
  await expect(orders.confirmDialog).toContainText('입력한 1건의 주문을 취소 확정하고 물류 출고를 막습니다.');
  await orders.answerConfirmation(true);
  await expect(orders.notice).toHaveText('✓ 1건이 주문 취소 확정 처리되었습니다.');
  await orders.open('order-dispatch');
  await expect(orders.dispatchRows.first()).toBeVisible();
  await expect.poll(() => orders.inDispatch('E2E-C-0001')).toBe(false);
  await orders.open('order-cancel');
  await orders.cancelOrders('E2E-C-0001', 'withdraw');
  await orders.answerConfirmation(true);
  await expect(orders.notice).toHaveText('✓ 1건의 취소철회 주문이 정상 출고대상으로 완벽 복구되었습니다.');
  await orders.open('order-dispatch');
  await expect.poll(() => orders.inDispatch('E2E-C-0001')).toBe(true);
  await expect(orders.dispatchRow('E2E-C-0001')).toBeVisible();

  await orders.open('order-cancel');
  await orders.cancelOrders(shipped.order_id, 'withdraw');
  await orders.answerConfirmation(true);
  await expect(orders.notice).toContainText('⚠️ 취소 철회 복구 클라우드 전송 실패');
  await expect(orders.notice).toContainText(`${shipped.order_id}: 이미 배송된 주문은 취소철회할 수 없습니다.`);
  await expect(orders.notice).toContainText('이 워크스테이션에 보관');
});

test('a slow status write is waited for and reaches the cloud once', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-D-0201' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-dispatch');
  const before = (await received(request)).status_actions.length;
  // Slower than the page's 2200 ms limit for the local route.
  await plantFault(request, { path: '/api/v1/erp/orders/status-action', delay_ms: 3500, times: 1 });
  await orders.tickOnly(['E2E-D-0201']);
  await orders.closeSoldOut();
  await orders.answerConfirmation(true);
  await expect(orders.notice).toHaveText('✓ 1건이 [품절종결] 처리되어 내일 아침 신규 발주 목록에 다시 섞이지 않습니다.', { timeout: 10000 });
  await page.waitForTimeout(1500);
  expect((await received(request)).status_actions.length).toBe(before + 1);
});
