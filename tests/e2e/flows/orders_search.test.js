// Order search with local memos and gift lines, the gift screen and the matching form.
import { test, expect } from '../support/fixtures.js';
import { clearFaults, plantFault, putLocalState, readLocalState } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { handOverOrders } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test.beforeEach(async ({ loginPage }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
});

test('search by keyword in any case, memos saved in bulk, outside text shown as text', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-S-0001', receiver: '<b>굵은이름</b>', phone: '010-7777-0001' }, { id: 'E2E-S-0002' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-search');
  await orders.search('e2e-s-000');
  await expect(orders.searchRows).toHaveCount(2);
  await orders.search('7777-0001');
  await expect(orders.searchRows).toHaveCount(1);
  await expect(orders.searchRow('E2E-S-0001')).toContainText('<b>굵은이름</b>');
  await expect(orders.searchRow('E2E-S-0001').locator('b')).toHaveCount(0);

  await orders.saveMemos('E2E-S-0001, 고객 요청, 금요일\nE2E-S-0002\t<i>메모</i>');
  await expect(orders.notice).toHaveText('✓ 2건의 주문 메모가 일괄 삽입되었습니다.');
  await orders.search('E2E-S-000');
  await expect(orders.searchRow('E2E-S-0001').locator('.memo-cell')).toHaveText('고객 요청 금요일');
  await expect(orders.searchRow('E2E-S-0002').locator('.memo-cell')).toHaveText('<i>메모</i>');
  expect((await readLocalState(request)).orderMemos['E2E-S-0001']).toBe('고객 요청 금요일');

  await orders.search('', 'SOLDOUT_CLOSED');
  await expect.poll(() => orders.inSearch('E2E-S-0001')).toBe(false);
});

test('a memo write the cloud refuses shows the error, keeps the memo on this workstation', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-S-0101' }]);
  await plantFault(request, { path: '/api/v1/erp/orders/memo-bulk', status: 503, times: 5 });
  const orders = new OrdersPage(page);
  await orders.open('order-search');
  await orders.saveMemos('E2E-S-0101, 부재 시 경비실');
  await expect(orders.notice).toContainText('⚠️ 주문 메모 일괄 삽입 클라우드 전송 실패');
  await expect(orders.notice).toContainText('HTTP 503');
  await expect(orders.notice).toContainText('이 워크스테이션에 보관');
  await expect(orders.notice).not.toContainText('일괄 삽입되었습니다');
  await orders.search('E2E-S-0101');
  await expect(orders.searchRow('E2E-S-0101').locator('.memo-cell')).toHaveText('부재 시 경비실');
});

test('gift lines: two runs show two lines, the cloud copy is not shown twice, quantity 0 becomes 1, unknown orders named', async ({ page, request, loginPage }) => {
  await handOverOrders(request, [{ id: 'E2E-G-0001' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-gift');
  await orders.addGifts('', 'GIFT-SOCKS-01');
  await expect(orders.notice).toHaveText('⚠️ 대상 주문번호 목록과 사은품 상품코드를 모두 입력해 주세요.');
  await orders.addGifts('E2E-G-0001', 'GIFT-SOCKS-01', '0');
  await expect(orders.notice).toHaveText('✓ 1건의 주문에 사은품 [GIFT-SOCKS-01 × 1개 (₩0 합포장)] 일괄 추가가 완료되었습니다!');
  await orders.addGifts('E2E-G-0001', 'GIFT-SOCKS-01', '2');
  await expect(orders.notice).toContainText('GIFT-SOCKS-01 × 2개');
  await orders.open('order-search');
  await orders.search('E2E-G-0001');
  const goods = orders.searchRow('E2E-G-0001').locator('.goods-cell div');
  await expect(goods).toHaveText(['E2E 검증 상품 (블랙/M × 1)', '[사은품] GIFT-SOCKS-01 (₩0 합포장 × 1)', '[사은품] GIFT-SOCKS-01 (₩0 합포장 × 2)']);

  // An order id the cloud does not know is named, not counted.
  await orders.open('order-gift');
  await orders.addGifts('E2E-G-0001\nE2E-NO-SUCH-ORDER', 'GIFT-SOCKS-01');
  await expect(orders.notice).toHaveText('⚠️ 1건의 주문에 사은품 [GIFT-SOCKS-01 × 1개 (₩0 합포장)] 일괄 추가가 완료되었습니다! ' +
    '클라우드에 없는 주문번호 1건에는 추가하지 못했습니다: E2E-NO-SUCH-ORDER');

  // The gifts live in the cloud: a workstation without a record of them still shows them.
  await putLocalState(request, {});
  await loginPage.reopen();
  await orders.open('order-search');
  await orders.search('E2E-G-0001');
  await expect(goods).toHaveText(['E2E 검증 상품 (블랙/M × 1)', '[사은품] GIFT-SOCKS-01 (₩0 합포장 × 1)',
    '[사은품] GIFT-SOCKS-01 (₩0 합포장 × 2)', '[사은품] GIFT-SOCKS-01 (₩0 합포장 × 1)']);
});

test('matching rules are stored, listed and counted by the cloud', async ({ page, request }) => {
  const orders = new OrdersPage(page);
  await orders.open('order-code-match');
  await expect(orders.waitingLine).toContainText(/현재 미매칭 오류 대기 건수: \d+건/);
  await orders.saveMatchRule('11번가단품', 'MALL-777', 'SPLSF38KU2');
  await expect(orders.notice).toHaveText('✓ 코드/옵션 매칭 규칙이 저장되어 이후 수집 주문부터 자동 연결됩니다.');
  await expect(orders.ruleRows).toHaveCount(1);
  await expect(orders.ruleRows.first()).toContainText('MALL-777');
  expect((await readLocalState(request)).orderMatchRules).toEqual([{ mode: 'CODE', mall_name: '11번가단품', mall_code: 'MALL-777', target: 'SPLSF38KU2' }]);
  await orders.open('order-opt-match');
  await expect(orders.ruleRows).toHaveText(['저장된 매칭 규칙이 없습니다.']);
});

test('a rule the cloud refused is listed as kept on this workstation only', async ({ page, request }) => {
  const orders = new OrdersPage(page);
  await orders.open('order-code-match');
  await plantFault(request, { path: '/api/v1/erp/orders/match-rules', method: 'POST', status: 503, times: 1 });
  await orders.saveMatchRule('쿠팡', 'MALL-888', 'SPLSF38KU2');
  await expect(orders.notice).toContainText('클라우드 전송 실패');
  await expect(orders.ruleRows.filter({ hasText: 'MALL-888' })).toContainText('클라우드 미반영 · 이 PC에만 저장');
  await clearFaults(request);
});
