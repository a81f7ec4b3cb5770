// Invoices, returns and the monthly report download.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { cloudOrders, downloadedLines, handOverOrders, received } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test.beforeEach(async ({ loginPage }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
});

test('invoices: an empty tracking number is refused by order, a full line is registered once with its actor', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-I-0001' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-invoice');
  await orders.sendInvoices('', 'register');
  await expect(orders.notice).toHaveText('⚠️ 처리할 주문번호/운송장 데이터를 입력해 주세요.');
  await orders.sendInvoices('E2E-I-0001', 'register');
  await expect(orders.notice).toContainText('⚠️ 운송장 등록·쇼핑몰 전송 클라우드 전송 실패');
  await expect(orders.notice).toContainText('E2E-I-0001: 운송장 번호가 없습니다.');
  await expect(orders.notice).not.toContainText('원스텝으로 완료');
  await orders.sendInvoices('E2E-I-0001\tLOTTE\t012345678901', 'register');
  await expect(orders.notice).toHaveText('✓ 1건의 운송장 EC 등록 및 쇼핑몰 배송처리 전송이 원스텝으로 완료되었습니다!');
  const order = (await cloudOrders(request)).find((o) => o.order_id === 'E2E-I-0001');
  expect(order).toMatchObject({ order_status: 'SHIPPED', courier_code: 'LOTTE', tracking_number: '012345678901' });
  const sent = (await received(request)).invoice_actions;
  expect(sent).toHaveLength(1);
  expect(sent[0]).toMatchObject({ action: 'REGISTER_AND_SEND', send_mall: true, actor: 'superadmin', mode: 'TEST' });
});

test('returns are matched to their order and listed; bad input is refused', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-R-0001', receiver: '<script>x</script>' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-return');
  await expect(orders.claimRows.first()).toBeVisible();
  await orders.submitReturns(',,\n');
  await expect(orders.notice).toHaveText('⚠️ 접수할 원주문번호를 입력해 주세요.');
  await orders.submitReturns('E2E-R-0001');
  await expect(orders.notice).toHaveText('✓ 1건의 반품/회수 데이터가 원주문 이력에 자동 매칭 기록되었습니다.');
  const row = orders.claimRows.filter({ hasText: 'E2E-R-0001' });
  await expect(row).toContainText('RETURN_PICKUP');
  await expect(row).toContainText('고객변심 회수');
});

test('the monthly report keeps the chosen month and names the file after it', async ({ page, request }) => {
  const orders = new OrdersPage(page);
  await orders.open('order-cs-down');
  const now = new Date();
  const prev = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  await expect(orders.monthField).toHaveValue(`${prev.getFullYear()}-${String(prev.getMonth() + 1).padStart(2, '0')}`);
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}`;
  const claims = /** @type {any[]} */ ((await (await request.get('http://127.0.0.1:18600/api/v1/claims')).json()).claims);
  const inMonth = claims.filter((c) => c.requested_at.startsWith(`${month}-`));
  const downloading = page.waitForEvent('download');
  await orders.downloadReport(month);
  const download = await downloading;
  expect(download.suggestedFilename()).toBe(`CS_월별마감보고_${month.replace('-', '')}.csv`);
  const lines = await downloadedLines(download);
  expect(lines[0]).toBe('"접수번호","주문번호","쇼핑몰","고객명","유형","내용","처리상태","접수일시"');
  expect(lines).toHaveLength(1 + inMonth.length);
  if (inMonth.length > 0) expect(lines[1]).toContain(`"${inMonth[0].claim_id}"`);
  await expect(orders.notice).toHaveText('✓ CS 월별 마감보고 파일 다운로드가 완료되었습니다.');
});
