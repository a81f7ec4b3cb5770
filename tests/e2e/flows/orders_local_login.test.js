// After a local (fallback) login the cloud refuses every write with 401: the order screens say so
// and keep their local overrides, never the success text.
import { test, expect } from '../support/fixtures.js';
import { putLocalState, readLocalState } from '../support/cloud.js';
import { handOverOrders } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test('a cancel after a local login asks for a cloud login and keeps the status on this workstation', async ({ page, request, loginPage }) => {
  await handOverOrders(request, [{ id: 'E2E-L-0001' }]);
  await putLocalState(request, {
    staffUsers: [{ user_id: 'local_cs', department: 'CS', role: 'STAFF', can_edit: true, allowed_menus: ['order-cancel'], password: 'local-cs-pass-1' }],
  });
  await loginPage.open();
  await expect.poll(async () => (await readLocalState(request)).staffUsers[0].password_hash ?? '', { timeout: 15000 }).not.toBe('');
  await loginPage.open();
  await loginPage.logIn('local_cs', 'local-cs-pass-1');
  const orders = new OrdersPage(page);
  await orders.open('order-cancel');
  await orders.cancelOrders('E2E-L-0001', 'cancel');
  await orders.answerConfirmation(true);
  await expect(orders.notice).toContainText('⚠️ 주문 취소 확정 클라우드 전송 실패: 클라우드 로그인이 필요합니다. 클라우드 계정으로 다시 로그인해 주세요.');
  await expect(orders.notice).toContainText('이 워크스테이션에 보관');
  await expect(orders.notice).not.toContainText('처리되었습니다');
  expect((await readLocalState(request)).orderStates['E2E-L-0001']).toBe('CANCELLED');
});
