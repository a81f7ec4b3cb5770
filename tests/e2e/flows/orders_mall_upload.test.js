// Tracking numbers sent "to the mall": the invoice screen lists those still waiting or refused, and
// the order search shows where each stands with its marketplace, in the marketplace's words.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, CLOUD_URL } from '../support/env.js';
import { handOverOrders } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test.beforeEach(async ({ loginPage }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
});

const REFUSED = '11번가: 이 마켓에 등록되지 않은 택배사 코드입니다 (LOTTE). 송장을 보내지 않았습니다.';

test('invoices sent to the mall wait, then show what the marketplace said', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-U-0001' }, { id: 'E2E-U-0002' }]);
  const orders = new OrdersPage(page);
  await orders.open('order-invoice');
  const uploads = page.locator('#invUploadBody tr');
  await orders.sendInvoices('E2E-U-0001, CJ, 600012345678\nE2E-U-0002, LOTTE, 600012345679', 'register');
  await expect(orders.notice).toContainText('2건의 운송장');
  await expect(uploads.filter({ hasText: 'E2E-U-0001' })).toContainText('마켓 전송 대기');
  await expect(uploads.filter({ hasText: 'E2E-U-0002' })).toContainText('마켓 전송 대기');

  // The collecting workstation reports the marketplaces' answers.
  const results = [
    { order_id: 'E2E-U-0001', tracking_number: '600012345678', state: 'SENT', message: '' },
    { order_id: 'E2E-U-0002', tracking_number: '600012345679', state: 'FAILED', message: REFUSED },
  ];
  expect((await request.post(`${CLOUD_URL}/api/v1/collector/invoice-results`, { data: { results } })).status()).toBe(200);
  await page.locator('[data-action="inv-uploads-refresh"]').click();
  await expect(uploads.filter({ hasText: 'E2E-U-0001' })).toHaveCount(0);
  await expect(uploads.filter({ hasText: 'E2E-U-0002' })).toContainText('마켓 전송 실패');
  await expect(uploads.filter({ hasText: 'E2E-U-0002' })).toContainText(REFUSED);

  await orders.open('order-search');
  await orders.search('E2E-U-000');
  await expect(orders.searchRows).toHaveCount(2);
  await expect(orders.searchRow('E2E-U-0001')).toContainText('마켓 전송 완료');
  await expect(orders.searchRow('E2E-U-0002')).toContainText('마켓 전송 실패');
  await expect(orders.searchRow('E2E-U-0002')).toContainText(REFUSED);
});
