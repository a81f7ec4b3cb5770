// Markup builders: escaping of outside text, the 30-row limit and the delegated actions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { historyItemHtml, menuTreeHtml, orderRowsHtml, terminalHtml } from '../../ui/screens/templates.js';
import { menuGroups } from '../../ui/core/menu.js';

const HOSTILE = '<img src=x onerror=alert(1)>"\'';

test('outside text never becomes markup', () => {
  const cases = [
    { name: 'order row', html: orderRowsHtml([{ order_id: HOSTILE, mall_name: HOSTILE, receiver_name: HOSTILE, order_status: 'NEW', items: [{ product_name: HOSTILE, option_name: HOSTILE, quantity: HOSTILE }] }]) },
    { name: 'history line', html: historyItemHtml(false, '12:00:00', HOSTILE) },
    { name: 'terminal', html: terminalHtml([HOSTILE]) },
  ];
  for (const c of cases) {
    assert.ok(!c.html.includes('<img'), c.name);
    assert.ok(!/onerror=alert\(1\)>"/.test(c.html), c.name);
    assert.ok(c.html.includes('&lt;img src=x onerror=alert(1)&gt;&quot;&#039;'), c.name);
  }
});

test('order table rows', () => {
  const orders = Array.from({ length: 45 }, (_, i) => ({ order_id: `O${i}`, order_status: i === 0 ? 'TEST_COLLECTED' : 'SHIPPED', items: [] }));
  const html = orderRowsHtml(orders);
  assert.equal((html.match(/<tr>/g) ?? []).length, 30, '45 orders give 30 rows');
  assert.ok(html.includes('가상수집') && html.includes('배송완료'));
  assert.ok(html.includes('일반') && html.includes('(<strong>1개</strong>)'), 'no items: 일반 and quantity 1');
  assert.ok(html.includes('data-action="quick-fill" data-order-id="O0"'));
  assert.ok(orderRowsHtml([]).includes('금일 처리할 주문이 없습니다.'));
  const first = orderRowsHtml([{ order_id: 'A', order_status: 'PAID', items: [{ product_code: 'PC-1', quantity: 3 }] }]);
  assert.ok(first.includes('PC-1') && first.includes('기본') && first.includes('3개') && first.includes('신규'));
});

test('menu tree marks the active entry, counts groups and shows the new badge', () => {
  const html = menuTreeHtml(menuGroups(['home-worker', 'sales-daily', 'sales-product-report']), 'sales-daily');
  assert.ok(html.includes('class="menu-item active" data-action="open-menu" data-menu-id="sales-daily"'));
  assert.ok(html.includes('<span class="menu-group-count">2</span>'));
  assert.equal((html.match(/신규/g) ?? []).length, 1);
});
