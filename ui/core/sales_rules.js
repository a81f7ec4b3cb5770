// Rules of the sales screens, without the page: the summary's date presets, query and KPI texts,
// the tally built from the order list when the summary cannot be read, the sell-out forecast and
// the CSV rows of both screens.
import { buildCsv } from './helpers.js';
import { comma } from './helpers.js';
import { localDateText } from './order_rules.js';

const DAY_MS = 86_400_000;

/**
 * A value as a number; absent, empty or not a number gives 0.
 * @param {unknown} v
 * @returns {number}
 */
export function num(v) {
  const n = Number(v ?? 0);
  return Number.isFinite(n) ? n : 0;
}

/** @param {unknown} v */
const won = (v) => `₩${comma(Math.round(num(v)))}`;

/**
 * The preset dates of the sales summary as local calendar days: the day of `now` and the day 30
 * days earlier (a UTC day would hide the morning's orders east of Greenwich).
 * @param {Date} now
 * @returns {{from: string, to: string}}
 */
export function salesDatePresets(now) {
  return { from: localDateText(new Date(now.getTime() - 30 * DAY_MS)), to: localDateText(now) };
}

/**
 * @param {{from: string, to: string, brand: string, mall: string, status: string}} f
 * @returns {string}
 */
export function summaryEndpoint(f) {
  return `/api/v1/erp/sales/summary?date_from=${f.from}&date_to=${f.to}&brand=${encodeURIComponent(f.brand.trim())}`
    + `&mall=${encodeURIComponent(f.mall.trim())}&status=${f.status}`;
}

/**
 * @typedef {{sale_date: string, mall_name: string, brand: string, order_count: number, sold_qty: number,
 *   list_selling_amount: number, customer_paid_amount: number, mall_fee_amount: number, settle_amount: number,
 *   claim_count: number}} SalesRow
 */

/**
 * The four KPI texts from the summary's totals.
 * @param {Record<string, unknown>|undefined|null} totals
 * @returns {string[]}
 */
export function kpiTextsFromTotals(totals) {
  const t = totals ?? {};
  return [
    won(t.list_selling_amount), won(t.customer_paid_amount), won(t.mall_fee_amount),
    `${won(t.settle_amount)} (${num(t.claim_count)}건)`,
  ];
}

/**
 * The four KPI texts as sums over the rows (the fallback tally: no claim count).
 * @param {SalesRow[]} rows
 * @returns {string[]}
 */
export function kpiTextsFromRows(rows) {
  /** @param {keyof SalesRow} key */
  const sum = (key) => rows.reduce((acc, r) => acc + num(r[key]), 0);
  return [won(sum('list_selling_amount')), won(sum('customer_paid_amount')), won(sum('mall_fee_amount')), won(sum('settle_amount'))];
}

/**
 * Rows per day and mall built from the order list, in the order each group first occurs. The list
 * price is the paid amount plus 12 %, the settlement the order's own figure or the paid amount less
 * 12 %; no filter applies and every order counts.
 * @param {any[]} orders
 * @param {string} fallbackDay the day of an order without a time
 * @returns {SalesRow[]}
 */
export function fallbackTally(orders, fallbackDay) {
  /** @type {Map<string, SalesRow>} */
  const groups = new Map();
  for (const o of orders) {
    const day = typeof o?.order_time === 'string' && o.order_time ? o.order_time.slice(0, 10) : fallbackDay;
    const mall = String(o?.mall_name ?? '');
    const key = JSON.stringify([day, mall]);
    let g = groups.get(key);
    if (!g) {
      g = {
        sale_date: day, mall_name: mall, brand: '통합브랜드', order_count: 0, sold_qty: 0, list_selling_amount: 0,
        customer_paid_amount: 0, mall_fee_amount: 0, settle_amount: 0, claim_count: 0,
      };
      groups.set(key, g);
    }
    const paid = num(o?.total_amount);
    const list = Math.round(paid * 1.12);
    const ownSettle = num(o?.settle_amount);
    const settle = ownSettle !== 0 ? ownSettle : Math.round(paid * 0.88);
    const first = Array.isArray(o?.items) ? o.items[0] : undefined;
    const qty = first && first.quantity !== undefined && first.quantity !== null ? num(first.quantity) : 1;
    g.order_count += 1;
    g.sold_qty += qty;
    g.list_selling_amount += list;
    g.customer_paid_amount += paid;
    g.settle_amount += settle;
    g.mall_fee_amount += Math.max(0, paid - settle);
  }
  return [...groups.values()];
}

export const SALES_CSV_HEADERS = Object.freeze(['일자', '쇼핑몰', '브랜드', '주문건수', '판매수량', '판매가(쿠폰미적용)', '고객구매가(쿠폰적용)', '몰수수료', '정산예정액', '취소반품']);

/**
 * @param {SalesRow[]} rows
 * @returns {unknown[][]}
 */
export function salesCsvRows(rows) {
  return rows.map((r) => [
    r.sale_date, r.mall_name, r.brand, num(r.order_count), num(r.sold_qty), Math.round(num(r.list_selling_amount)),
    Math.round(num(r.customer_paid_amount)), Math.round(num(r.mall_fee_amount)), Math.round(num(r.settle_amount)),
    num(r.claim_count),
  ]);
}

/** @param {string} toDate the preset "to" date */
export const salesCsvName = (toDate) => `일매출리포트_${toDate}.csv`;

/**
 * The CSV text offered on the clipboard (no byte order mark: it is pasted, not opened).
 * @param {SalesRow[]} rows
 * @returns {string}
 */
export function salesClipboardCsv(rows) {
  return buildCsv([...SALES_CSV_HEADERS], salesCsvRows(rows)).replace(/^\uFEFF/, '');
}

/**
 * @param {string} keyword
 * @returns {string}
 */
export function reportEndpoint(keyword) {
  return `/api/v1/products/omnichannel?page=1&limit=50&sort=best&keyword=${encodeURIComponent(keyword.trim())}`;
}

/** Days to sell-out at or above this read as "판매대기" (waiting for sales). */
export const NO_FORECAST_DAYS = 999;

/**
 * @typedef {{gid: string, brand: string, warehouse: string, name: string, basePrice: number, endingPrice: number,
 *   sold: number, stock: number, rateText: string, days: number}} ForecastRow
 */

/**
 * One product's sell-through rate and days to sell-out at the pace of the last 30 days.
 * @param {any} item an entry of the omnichannel answer
 * @param {(gid: string, model: string, brand: string) => string} warehouseOf
 * @returns {ForecastRow}
 */
export function forecastRow(item, warehouseOf) {
  const sold = num(item?.total_sold_qty);
  const stock = num(item?.total_stock);
  const rateText = sold + stock === 0 ? '0.0' : ((sold / (sold + stock)) * 100).toFixed(1);
  const daily = sold / 30;
  const days = daily > 0 ? Math.round(stock / daily) : NO_FORECAST_DAYS;
  const gid = String(item?.gid ?? '');
  const brandRaw = item?.brand;
  return {
    gid,
    brand: brandRaw ? String(brandRaw) : '-',
    warehouse: warehouseOf(gid, '', brandRaw ? String(brandRaw) : '') || '미지정',
    name: String(item?.gname ?? ''),
    basePrice: num(item?.origin_price),
    endingPrice: num(item?.min_real_price) || num(item?.origin_price) || 0,
    sold,
    stock,
    rateText,
    days,
  };
}

/**
 * The forecast cell: null for "판매대기", else the badge text and colour.
 * @param {number} days
 * @returns {{text: string, kind: 'danger'|'success'}|null}
 */
export function forecastBadge(days) {
  if (days >= NO_FORECAST_DAYS) return null;
  return { text: `D-${days}일`, kind: days <= 7 ? 'danger' : 'success' };
}

export const REPORT_CSV_NAME = '자체상품별_판매소진리포트.csv';
export const REPORT_CSV_HEADERS = Object.freeze(['자체상품코드', '브랜드', '물류처', '상품명', '기준판매가', '평균엔딩가', '30일판매량', '현재고', '판매율(%)', '예상소진일']);

/**
 * @param {ForecastRow[]} rows
 * @returns {unknown[][]}
 */
export function reportCsvRows(rows) {
  return rows.map((r) => [r.gid, r.brand, r.warehouse, r.name, r.basePrice, r.endingPrice, r.sold, r.stock, r.rateText, r.days]);
}
