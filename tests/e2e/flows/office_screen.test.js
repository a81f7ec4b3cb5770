// The workstation on an office screen (1280×720 CSS px): the shell fits the window, the order
// search shows its codes whole, the keyboard reaches screens without walking the page, notices can be
// read again, and bulk order actions ask first.
import { test, expect } from '../support/fixtures.js';
import { readLocalState } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { handOverOrders, received } from '../support/orders.js';
import { OrdersPage } from '../pages/orders_page.js';

test.beforeEach(async ({ page, loginPage }) => {
  await page.setViewportSize({ width: 1280, height: 720 });
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
});

/**
 * Whether the element lies wholly inside the window.
 * @param {import('@playwright/test').Locator} locator
 */
function inWindow(locator) {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;
  });
}

test('the page never scrolls: home shows the collector and the barcode field, the top bar stays over a scrolled screen', async ({ page, home, workstation }) => {
  await expect(home.screen).toBeVisible();
  for (const [name, locator] of /** @type {const} */ ([
    ['collector panel head', page.locator('.worker-panel .panel-head')],
    ['collect-now button', home.triggerButton],
    ['barcode field', home.trackingField],
    ['scan button', page.locator('#barcodeScanForm button[type="submit"]')],
  ])) {
    expect(await inWindow(locator), name).toBe(true);
  }
  expect(await page.evaluate(() => document.scrollingElement?.scrollHeight ?? 0)).toBeLessThanOrEqual(720);

  await workstation.openMenu('주문 초고속 검색 & 메모 일괄 삽입');
  await expect(page.locator('#osBody tbody tr').first()).not.toContainText('불러오는 중');
  await page.locator('#workspaceBody').evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await page.mouse.wheel(0, 2000);
  expect(await page.evaluate(() => window.scrollY)).toBe(0);
  for (const locator of [workstation.activeTitle, page.locator('#btnNoticeHistory'), page.locator('#menuQuickSearch')]) {
    expect(await inWindow(locator)).toBe(true);
  }
});

test('the order search shows every code, amount, date, status, mall and phone of its first rows whole', async ({ page }) => {
  const orders = new OrdersPage(page);
  await orders.open('order-search');
  await expect(orders.searchRows.first()).not.toContainText('불러오는 중');
  const cut = await page.evaluate(() => {
    /** @type {string[]} */
    const out = [];
    const rows = [...document.querySelectorAll('#osBody tbody tr[data-order-id]')].slice(0, 20);
    // Columns: order id, mall, time, receiver/phone, goods, warehouse, amount, tracking, status, memo.
    // The date and the time may take a line each; neither is cut or broken.
    const kept = [['주문번호', 1, 'strong'], ['쇼핑몰', 2, '.badge'], ['주문일시', 3, '.line-nowrap'], ['연락처', 4, 'small'],
      ['물류처', 6, '.badge'], ['결제액', 7, ''], ['운송장', 8, ''], ['상태', 9, '.badge']];
    for (const row of rows) {
      for (const [what, col, inner] of kept) {
        const cell = /** @type {HTMLElement} */ (row.querySelector(`td:nth-child(${col})`));
        const parts = inner ? [...cell.querySelectorAll(String(inner))] : [cell];
        if (parts.length === 0) out.push(`${what} of ${row.getAttribute('data-order-id')}: missing`);
        for (const el of /** @type {HTMLElement[]} */ (parts)) {
          // One line: the text's own box is no taller than a line (the row may be, for its goods).
          const text = document.createRange();
          text.selectNodeContents(el);
          const oneLine = text.getBoundingClientRect().height < 24;
          if (el.scrollWidth > el.clientWidth + 1 || cell.scrollWidth > cell.clientWidth + 1 || !oneLine) {
            out.push(`${what} of ${row.getAttribute('data-order-id')}: "${(el.textContent ?? '').trim()}"`);
          }
        }
      }
    }
    return { rows: rows.length, out };
  });
  expect(cut.rows).toBeGreaterThan(10);
  expect(cut.out).toEqual([]);
});

test('keyboard: menu search, focus on the opened screen, the skip link, Enter in a search field', async ({ page, workstation }) => {
  const search = page.locator('#menuQuickSearch');
  await search.fill('송장');
  await search.press('ArrowDown');
  await expect(workstation.menuEntries.nth(0)).toBeFocused();
  await page.keyboard.press('ArrowDown');
  await expect(workstation.menuEntries.nth(1)).toBeFocused();
  await page.keyboard.press('ArrowDown');
  await expect(workstation.menuEntries.nth(1)).toBeFocused();
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await expect(search).toBeFocused();

  await search.fill('아소트');
  await search.press('Enter');
  await expect(workstation.activeTitle).toHaveText('아소트(메인사이즈) 부족 자동 체크');
  await expect(workstation.activeTitle).toBeFocused();
  await expect(workstation.screenHost.locator('[data-screen="stock-assort"]')).toBeVisible();
  // From the heading, the screen's own controls come within a few Tabs.
  let reached = false;
  for (let i = 0; i < 5 && !reached; i++) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => Boolean(document.activeElement?.closest('#dynamicErpScreenHost')));
  }
  expect(reached).toBe(true);

  await search.focus();
  await page.keyboard.press('Shift+Tab');
  await page.locator('.skip-link').focus();
  await page.keyboard.press('Enter');
  await expect(workstation.activeTitle).toBeFocused();

  // Enter in a search field runs that screen's search, as its button does.
  await search.fill('');
  const orders = new OrdersPage(page);
  await orders.open('order-search');
  await expect(orders.searchRows.first()).not.toContainText('불러오는 중');
  const asked = page.waitForRequest((r) => r.url().includes('/api/v1/orders'));
  await page.locator('#osKw').fill('no-such-order-anywhere');
  await page.locator('#osKw').press('Enter');
  await asked;
  await expect(orders.searchRows).toHaveText(['조회된 주문이 없습니다.']);
  await page.locator('#osKw').fill('');
  await page.locator('#osStatus').press('Enter');
  await expect(orders.searchRows.first()).not.toHaveText('조회된 주문이 없습니다.');
});

test('notices are announced and the last 20 can be read again after they hide', async ({ page, workstation }) => {
  await expect(page.locator('.notice-live')).toHaveAttribute('role', 'status');
  await page.clock.install();
  // The page's own notice function, from the module the page loaded (same URL, same instance).
  for (let i = 0; i < 22; i++) {
    await page.evaluate(async (n) => (await import('/ui/core/dom.js')).showNotice(`알림 ${n}`, n % 2 === 1), i);
  }
  await page.clock.runFor(4_600);
  await expect(workstation.notice).toBeHidden();
  await page.locator('#btnNoticeHistory').click();
  await expect(page.locator('#btnNoticeHistory')).toHaveAttribute('aria-expanded', 'true');
  const lines = page.locator('#noticeHistoryList li');
  await expect(lines).toHaveCount(20);
  await expect(lines.first()).toContainText('⚠️ 알림 21');
  await expect(lines.last()).toContainText('✓ 알림 2');
  await page.keyboard.press('Escape');
  await expect(page.locator('#noticeHistory')).toBeHidden();
  await expect(page.locator('#btnNoticeHistory')).toBeFocused();
});

test('bulk closing, cancelling and restoring ask first in the page\'s dialog; saying no changes nothing', async ({ page, request }) => {
  await handOverOrders(request, [{ id: 'E2E-Q-0001' }, { id: 'E2E-Q-0002' }]);
  const orders = new OrdersPage(page);
  const sent = async () => (await received(request)).status_actions.length;
  const states = async () => JSON.stringify((await readLocalState(request)).orderStates ?? {});
  const before = { sent: await sent(), states: await states() };
  /** @type {string[]} */
  const writes = [];
  page.on('request', (r) => {
    // The cloud's writes and the stored state; the shell's own mode sync is no order change.
    if (r.method() !== 'GET' && /\/api\/(v1\/|local\/erp-state)/.test(r.url())) writes.push(r.url());
  });

  /** @type {{screen: string, act: () => Promise<void>, question: string, button: string}[]} */
  const cases = [
    { screen: 'order-cancel', act: () => orders.cancelOrders('E2E-Q-0001\nE2E-Q-0002', 'cancel'), question: '입력한 2건의 주문을 취소 확정하고 물류 출고를 막습니다. 계속할까요?', button: '2건 주문 취소 확정' },
    { screen: 'order-cancel', act: () => orders.cancelOrders('E2E-Q-0001', 'withdraw'), question: '입력한 1건의 주문을 취소 철회하여 정상 주문(결제완료)으로 되돌립니다. 계속할까요?', button: '1건 취소 철회' },
    { screen: 'order-invoice', act: () => orders.sendInvoices('E2E-Q-0001, CJ, 654321098765\nE2E-Q-0002, CJ, 654321098766', 'cancel'), question: '입력한 2건의 등록 송장을 취소하고 출고대기로 되돌립니다. 계속할까요?', button: '2건 송장 취소' },
    {
      screen: 'order-dispatch',
      act: async () => {
        await expect.poll(() => orders.inDispatch('E2E-Q-0002')).toBe(true);
        await orders.tickOnly(['E2E-Q-0001', 'E2E-Q-0002']);
        await orders.closeSoldOut();
      },
      question: '선택한 2건의 주문을 품절 미출고로 종결합니다. 종결된 주문은 발주 목록에서 빠집니다. 계속할까요?',
      button: '2건 품절종결',
    },
  ];
  for (const c of cases) {
    await orders.open(c.screen);
    for (const answer of /** @type {const} */ (['button', 'escape'])) {
      await c.act();
      await expect(orders.confirmDialog, c.screen).toContainText(c.question);
      await expect(orders.confirmDialog.locator('.btn-danger')).toHaveText(c.button);
      // The safe answer has the keyboard first.
      await expect(orders.confirmDialog.getByRole('button', { name: '취소', exact: true })).toBeFocused();
      if (answer === 'button') await orders.answerConfirmation(false);
      else await page.keyboard.press('Escape');
      await expect(orders.confirmDialog).toHaveCount(0);
    }
  }
  await expect.poll(() => orders.inDispatch('E2E-Q-0001')).toBe(true);
  expect(await sent()).toBe(before.sent);
  expect(await states()).toBe(before.states);
  expect(writes).toEqual([]);
});
