// The home screen against the real worker and cloud: a collection cycle, scans and the order table.
import { test, expect } from '../support/fixtures.js';
import { clearFaults, plantFault, workerStatus } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';

test.beforeEach(async ({ loginPage, workstation }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.view).toBeVisible();
});

const CYCLE_DONE = '■ 수집 사이클 완료';

test('a triggered cycle shows its log lines and counters', async ({ request, home }) => {
  // The worker runs a cycle by itself shortly after start: wait for it to end, so the line looked
  // for below can only come from the click.
  await expect.poll(async () => (await workerStatus(request)).last_sync_at, { timeout: 20000 }).not.toBe('-');
  await expect.poll(async () => (await workerStatus(request)).state, { timeout: 20000 }).toBe('IDLE');
  const before = home.terminalLines.filter({ hasText: CYCLE_DONE });
  const done = (await workerStatus(request)).logs.filter((/** @type {string} */ l) => l.includes(CYCLE_DONE)).length;
  await expect(before).toHaveCount(done);
  await home.collectNow();
  await expect(home.triggerButton).toBeDisabled();
  await expect(before).toHaveCount(done + 1, { timeout: 20000 });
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

test('the interval buttons follow the host: paused reads as paused', async ({ request, home }) => {
  await home.chooseInterval('일시정지');
  await expect(home.statusText).toHaveText('일시 정지됨 (수동 실행만 가능)');
  await expect(home.countdown).toHaveText('일시정지');
  await expect(home.intervalButton('일시정지')).toHaveClass(/active/);
  expect((await workerStatus(request)).interval_min).toBe(0);
  await home.chooseInterval('10분');
  await expect(home.statusText).toHaveText(/가동 중 \(10분 주기\)|통신 진행 중\.\.\./);
  await expect(home.intervalButton('10분')).toHaveClass(/active/);
  await expect(home.intervalButton('일시정지')).not.toHaveClass(/active/);
});

test('orders the cloud refused wait on this PC, and the panel says how many until they are sent', async ({ request, home }) => {
  await expect.poll(async () => (await workerStatus(request)).state, { timeout: 20000 }).toBe('IDLE');
  await plantFault(request, { method: 'POST', path: '/api/v1/orders', status: 503 });
  try {
    // A simulated cycle may find no order: collect until one is refused.
    for (let i = 0; i < 6 && Number((await workerStatus(request)).pending_orders) === 0; i++) {
      const done = (await workerStatus(request)).logs.filter((/** @type {string} */ l) => l.includes(CYCLE_DONE)).length;
      await home.collectNow();
      await expect.poll(async () => (await workerStatus(request)).logs.filter((/** @type {string} */ l) => l.includes(CYCLE_DONE)).length,
        { timeout: 20000 }).toBeGreaterThan(done);
      await expect.poll(async () => (await workerStatus(request)).state, { timeout: 20000 }).toBe('IDLE');
    }
    const waiting = Number((await workerStatus(request)).pending_orders);
    expect(waiting).toBeGreaterThan(0);
    await expect(home.pending).toBeVisible();
    await expect(home.pending).toHaveText(`미전송 주문 ${waiting}건`);
  } finally {
    await clearFaults(request);
  }
  await home.collectNow();
  await expect.poll(async () => Number((await workerStatus(request)).pending_orders), { timeout: 30000 }).toBe(0);
  await expect(home.pending).toBeHidden();
});
