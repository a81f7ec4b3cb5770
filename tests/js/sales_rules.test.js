// Sales screen rules: date presets, the forecast, the fallback tally, KPI texts and CSV rows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fallbackTally, forecastBadge, forecastRow, kpiTextsFromRows, kpiTextsFromTotals, reportCsvRows, reportEndpoint,
  salesClipboardCsv, salesCsvName, salesCsvRows, salesDatePresets, summaryEndpoint,
} from '../../ui/core/sales_rules.js';

const noWarehouse = () => '';

test('forecast: rate, days to sell-out and badge', () => {
  const cases = [
    { name: '30 sold, 10 in stock', sold: 30, stock: 10, rate: '75.0', days: 10, badge: { text: 'D-10일', kind: 'success' } },
    { name: '30 sold, 7 in stock: red from 7 days', sold: 30, stock: 7, rate: '81.1', days: 7, badge: { text: 'D-7일', kind: 'danger' } },
    { name: '0 sold', sold: 0, stock: 5, rate: '0.0', days: 999, badge: null },
    { name: '1 sold, 40,000 in stock', sold: 1, stock: 40000, rate: '0.0', days: 1200000, badge: null },
    { name: '0 sold, 0 in stock', sold: 0, stock: 0, rate: '0.0', days: 999, badge: null },
    { name: 'absent figures count as 0', sold: undefined, stock: undefined, rate: '0.0', days: 999, badge: null },
    { name: 'sold out', sold: 12, stock: 0, rate: '100.0', days: 0, badge: { text: 'D-0일', kind: 'danger' } },
  ];
  for (const c of cases) {
    const row = forecastRow({ gid: 'G1', total_sold_qty: c.sold, total_stock: c.stock }, noWarehouse);
    assert.equal(row.rateText, c.rate, c.name);
    assert.equal(row.days, c.days, c.name);
    assert.deepEqual(forecastBadge(row.days), c.badge, c.name);
  }
});

test('forecast: prices, brand and warehouse fallbacks', () => {
  const seen = [];
  const wh = (/** @type {string[]} */ ...args) => { seen.push(args); return args[2] === '스파오' ? 'WTO' : ''; };
  const cases = [
    { name: 'average price', item: { gid: 'A', brand: '스파오', origin_price: 20000, min_real_price: 17000 }, base: 20000, ending: 17000, brand: '스파오', warehouse: 'WTO' },
    { name: 'no average: the base price', item: { gid: 'B', brand: '미쏘', origin_price: 20000 }, base: 20000, ending: 20000, brand: '미쏘', warehouse: '미지정' },
    { name: 'nothing', item: { gid: 'C' }, base: 0, ending: 0, brand: '-', warehouse: '미지정' },
  ];
  for (const c of cases) {
    const row = forecastRow(c.item, wh);
    assert.deepEqual([row.basePrice, row.endingPrice, row.brand, row.warehouse], [c.base, c.ending, c.brand, c.warehouse], c.name);
  }
  assert.deepEqual(seen[0], ['A', '', '스파오'], 'the warehouse rules get the code, no model and the brand');
  assert.deepEqual(seen[2], ['C', '', ''], 'no brand: an empty one, not "-"');
});

test('fallback tally from the order list', () => {
  const orders = [
    { order_time: '2026-12-16 09:00:00', mall_name: '쿠팡', total_amount: 10000, items: [{ quantity: 2 }] },
    { order_time: '2026-12-16 10:00:00', mall_name: '쿠팡', total_amount: 5000, settle_amount: 6000 },
    { order_time: '2026-12-15 23:59:59', mall_name: '쿠팡', total_amount: '3000', settle_amount: 0, items: [] },
    { mall_name: '11번가', total_amount: 10000, settle_amount: 9000, items: [{}] },
    { order_time: '2026-12-16 11:00:00', mall_name: '11번가' },
  ];
  const rows = fallbackTally(orders, '2026-12-17');
  assert.deepEqual(rows.map((r) => [r.sale_date, r.mall_name, r.brand, r.order_count, r.sold_qty]), [
    ['2026-12-16', '쿠팡', '통합브랜드', 2, 3],
    ['2026-12-15', '쿠팡', '통합브랜드', 1, 1],
    ['2026-12-17', '11번가', '통합브랜드', 1, 1],
    ['2026-12-16', '11번가', '통합브랜드', 1, 1],
  ], 'groups per day and mall in order of first occurrence; an order without time takes the preset day');
  const [both, zeroSettle, noTime, empty] = rows;
  // 10,000 without settlement: list 11,200, settlement 8,800, fee 1,200; a settlement above the amount adds no fee.
  assert.deepEqual([both.list_selling_amount, both.customer_paid_amount, both.settle_amount, both.mall_fee_amount],
    [11200 + 5600, 15000, 8800 + 6000, 1200]);
  assert.deepEqual([zeroSettle.list_selling_amount, zeroSettle.settle_amount, zeroSettle.mall_fee_amount], [3360, 2640, 360],
    'a settlement of 0 counts as absent');
  assert.deepEqual([noTime.settle_amount, noTime.mall_fee_amount], [9000, 1000]);
  assert.deepEqual([empty.customer_paid_amount, empty.list_selling_amount, empty.settle_amount], [0, 0, 0]);
  assert.ok(rows.every((r) => r.claim_count === 0));
  assert.deepEqual(kpiTextsFromRows(rows), ['₩31,360', '₩28,000', '₩2,560', '₩26,440']);
  assert.deepEqual(kpiTextsFromRows([]), ['₩0', '₩0', '₩0', '₩0']);
});

test('KPI texts from the summary totals', () => {
  assert.deepEqual(
    kpiTextsFromTotals({ list_selling_amount: 1234567.5, customer_paid_amount: 1000, mall_fee_amount: 0.4, settle_amount: 999.6, claim_count: 3 }),
    ['₩1,234,568', '₩1,000', '₩0', '₩1,000 (3건)']);
  assert.deepEqual(kpiTextsFromTotals(undefined), ['₩0', '₩0', '₩0', '₩0 (0건)']);
});

test('dates are local calendar days', () => {
  const before = process.env.TZ;
  // 2026-12-16 08:30 in Korea is still the 15th in UTC.
  const now = new Date('2026-12-15T23:30:00Z');
  const presets = salesDatePresets(now);
  const local = (/** @type {Date} */ d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  assert.equal(presets.to, local(now));
  assert.equal(presets.from, local(new Date(now.getTime() - 30 * 86400000)));
  assert.equal(before, process.env.TZ);
});

test('queries encode typed values only', () => {
  assert.equal(summaryEndpoint({ from: '2026-11-16', to: '2026-12-16', brand: ' 스파오&x ', mall: '쿠팡 몰', status: 'ALL' }),
    '/api/v1/erp/sales/summary?date_from=2026-11-16&date_to=2026-12-16&brand=%EC%8A%A4%ED%8C%8C%EC%98%A4%26x&mall=%EC%BF%A0%ED%8C%A1%20%EB%AA%B0&status=ALL');
  assert.equal(summaryEndpoint({ from: '', to: '', brand: '', mall: '', status: 'NEW' }),
    '/api/v1/erp/sales/summary?date_from=&date_to=&brand=&mall=&status=NEW');
  assert.equal(reportEndpoint(' a/b '), '/api/v1/products/omnichannel?page=1&limit=50&sort=best&keyword=a%2Fb');
});

test('CSV rows of both screens', () => {
  const row = {
    sale_date: '2026-12-16', mall_name: '쿠팡', brand: '스파오', order_count: 2, sold_qty: 3, list_selling_amount: 11200.4,
    customer_paid_amount: 10000, mall_fee_amount: 1199.5, settle_amount: 8800.5, claim_count: undefined,
  };
  assert.deepEqual(salesCsvRows([/** @type {any} */ (row)]), [['2026-12-16', '쿠팡', '스파오', 2, 3, 11200, 10000, 1200, 8801, 0]]);
  assert.equal(salesCsvName('2026-12-16'), '일매출리포트_2026-12-16.csv');
  const clip = salesClipboardCsv([/** @type {any} */ (row)]);
  assert.ok(clip.startsWith('"일자","쇼핑몰"'), 'no byte order mark on the clipboard');
  assert.equal(clip.split('\r\n').length, 2);
  const f = forecastRow({ gid: 'G1', brand: 'B', gname: 'N', origin_price: 100, total_sold_qty: 0, total_stock: 3 }, noWarehouse);
  assert.deepEqual(reportCsvRows([f]), [['G1', 'B', '미지정', 'N', 100, 100, 0, 3, '0.0', 999]]);
});
