// The home screen against the real worker and cloud: a collection cycle, scans and the order table.
import { test, expect } from '../support/fixtures.js';
import { workerStatus } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';

test.beforeEach(async ({ loginPage, workstation }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.view).toBeVisible();
});

test('a triggered cycle shows its log lines and counters', async ({ request, home }) => {
  await home.collectNow();
  await expect(home.triggerButton).toBeDisabled();
  await expect(home.terminal).toContainText('■ 수집 사이클 완료', { timeout: 20000 });
  await expect(home.triggerButton).toBeEnabled();
  const status = await workerStatus(request);
  await expect(home.ordersCounter).toHaveText(`${status.orders_count}건`);
  await expect(home.lastSync).not.toHaveText('-');
});

test('scans: one the cloud accepts, one it answers 404', async ({ home }) => {
  await expect(home.orderRows).toHaveCount(30);
  const orderId = await home.pickOrderForScan(0);
  await expect(home.orderField).toHaveValue(orderId);
  await expect(home.trackingField).toBeFocused();
  await home.scanTracking('E2E-TRACK-0001');
  await expect(home.history.first()).toContainText(`OK`);
  await expect(home.history.first()).toContainText(`[테스트] 송장 [E2E-TRACK-0001] -> 주문 [${orderId}] 완료`);
  await expect(home.orderField).toHaveValue('');

  await home.scan('NO-SUCH-ORDER', 'E2E-TRACK-0002');
  await expect(home.history.first()).toContainText('FAIL');
  await expect(home.history.first()).toContainText('전송 실패 [NO-SUCH-ORDER]: 일치하는 주문을 찾을 수 없습니다: NO-SUCH-ORDER');
  await expect(home.orderField).toHaveValue('NO-SUCH-ORDER');
  await expect(home.history.last()).toHaveText('스캔 대기 중...');
});

test('the order table shows at most 30 of the cloud orders', async ({ request, home }) => {
  const all = await (await request.get('http://127.0.0.1:18600/api/v1/orders?status=ALL')).json();
  expect(all.orders.length).toBeGreaterThan(30);
  await expect(home.orderRows).toHaveCount(30);
  await expect(home.orderRows.first().locator('td').first()).toHaveText(all.orders[0].order_id);
});
