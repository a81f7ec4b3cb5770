// Rules of the stock screens, without the page: list queries, the warehouse filter, the forced
// sell-out's job record, the assortment (main size) rules and check, and the option stock input.
import { num } from './sales_rules.js';

/** Products the assortment check examines out of the (at most 25) in stock. */
export const ASSORT_SAMPLE = 12;

/**
 * @param {string} keyword
 * @param {string} stockChoice "ALL", "IN_STOCK" or "OUT_OF_STOCK"
 * @returns {string}
 */
export function stockListEndpoint(keyword, stockChoice) {
  const filter = stockChoice === 'ALL' ? '' : stockChoice;
  return `/api/v1/products/manage/list?page=1&limit=60&keyword=${encodeURIComponent(keyword.trim())}&stock_filter=${filter}`;
}

/**
 * @param {string} keyword the search word of a rule
 * @returns {string}
 */
export function assortListEndpoint(keyword) {
  return `/api/v1/products/manage/list?page=1&limit=25&stock_filter=IN_STOCK&keyword=${encodeURIComponent(keyword)}`;
}

/** @param {string} gid */
export const detailEndpoint = (gid) => `/api/v1/products/manage/detail?gid=${encodeURIComponent(gid)}`;

/** @typedef {(gid: string, model: string, brand: string) => string} WarehouseOf */

/**
 * The items of the stock list with their warehouse (the one on file, else the inferred one), kept
 * to the chosen warehouse unless "ALL".
 * @param {any[]} items
 * @param {string} warehouse
 * @param {WarehouseOf} warehouseOf
 * @returns {any[]}
 */
export function stockRows(items, warehouse, warehouseOf) {
  const rows = items.map((it) => ({
    ...it,
    warehouse: String(it?.warehouse_code || warehouseOf(String(it?.gid ?? ''), String(it?.gmodel ?? ''), String(it?.gbrand ?? '')) || ''),
  }));
  return warehouse && warehouse !== 'ALL' ? rows.filter((r) => r.warehouse === warehouse) : rows;
}

/**
 * @param {any} item
 * @returns {boolean}
 */
export const isSoldOut = (item) => num(item?.stock) <= 0 || item?.state === 'N';

/**
 * The transfer-queue record of a forced sell-out.
 * @param {string[]} gids
 * @param {string} actor the user's id, else "영업팀"
 * @param {Date} now
 * @param {{ok: boolean, reason?: string, test?: boolean}} [result] how the cloud answered: a refusal is
 *   recorded as such, and a TEST-mode request as one that changed no stock
 */
export function soldOutJob(gids, actor, now, result = { ok: true }) {
  return {
    job_id: now.getTime(),
    job_type: 'STOCK_SOLDOUT',
    mall_name: '전 쇼핑몰 일괄',
    item_count: gids.length,
    status: result.ok ? 'COMPLETED' : 'FAILED',
    auth_channel: 'OPEN_API',
    message: `${gids.join(', ')} ${soldOutOutcomeText(result)}`,
    created_by: actor,
    created_at: now.toLocaleString(),
  };
}

/** @param {{ok: boolean, reason?: string, test?: boolean}} result */
function soldOutOutcomeText(result) {
  if (!result.ok) return `전몰 재고 0 강제품절 실패: ${result.reason ?? ''}`;
  return result.test ? '전몰 재고 0 강제품절 요청 (TEST 모드: 재고 변경 없음)' : '전몰 재고 0 강제품절 완료';
}

/** @param {number} count */
export const soldOutDoneText = (count) => `${count}개 상품의 EC 재고 및 전 쇼핑몰 노출재고를 0(품절)으로 일괄 반영했습니다.`;
/** @param {number} count */
export const soldOutTestText = (count) =>
  `TEST 모드: ${count}개 상품의 전몰 강제품절 요청이 기록되었습니다. 재고는 바뀌지 않았습니다 (PROD 모드에서만 반영).`;
/**
 * The notice after the cloud took a forced sell-out: the products it changed (`updated`), and the
 * codes it did not know (`not_found`), named, so the count never includes a product left as it was.
 * @param {string[]} gids the codes sent
 * @param {any} data the cloud's answer
 * @param {boolean} test whether the cloud only recorded the request (TEST mode)
 * @returns {{text: string, isError: boolean}}
 */
export function soldOutDoneNotice(gids, data, test) {
  const missing = Array.isArray(data?.not_found) ? data.not_found.map(String) : [];
  const updated = typeof data?.updated === 'number' ? data.updated : gids.length - missing.length;
  const text = test ? soldOutTestText(updated) : soldOutDoneText(updated);
  if (missing.length > 0) {
    return { text: `${text} 원장에 없는 상품코드 ${missing.length}개는 처리하지 못했습니다: ${missing.join(', ')}`, isError: true };
  }
  if (updated < gids.length) {
    return { text: `${text} ${gids.length - updated}개 상품은 클라우드가 처리하지 않았습니다.`, isError: true };
  }
  return { text, isError: false };
}

/** @param {number} count */
export const soldOutConfirmText = (count) =>
  `선택한 ${count}개 상품의 재고를 전 쇼핑몰에서 0(품절)으로 바꿉니다. 계속할까요?`;

/**
 * Comma-separated parts, trimmed, empty ones dropped.
 * @param {unknown} text
 * @returns {string[]}
 */
export function commaParts(text) {
  return String(text ?? '').split(',').map((s) => s.trim()).filter(Boolean);
}

/**
 * The search word of a rule: the first comma-separated keyword, trimmed ("" when none).
 * @param {unknown} keywordFilter
 * @returns {string}
 */
export function firstKeyword(keywordFilter) {
  return String(keywordFilter ?? '').split(',')[0].trim();
}

/**
 * The main sizes a product lacks: a size is there when the options whose text contains it (upper
 * case, as a substring) hold stock above 0 in sum.
 * @param {any[]} options
 * @param {string[]} sizes
 * @returns {string[]} in the order of `sizes`
 */
export function missingSizes(options, sizes) {
  return sizes.filter((size) => {
    const wanted = size.toUpperCase();
    const total = options
      .filter((o) => String(o?.goption ?? '').toUpperCase().includes(wanted))
      .reduce((acc, o) => acc + num(o?.stock), 0);
    return total <= 0;
  });
}

/**
 * A new assortment rule from the four inputs, or the error text.
 * @param {{gender: string, category: string, keywords: string, sizes: string}} input
 * @param {Date} now
 * @returns {{rule: Record<string, unknown>}|{error: string}}
 */
export function newAssortRule(input, now) {
  const category = input.category.trim();
  const sizes = input.sizes.trim();
  if (!category || !sizes) return { error: '복종명과 필수 사이즈 구간을 입력해 주세요.' };
  return {
    rule: {
      rule_id: now.getTime(),
      gender: input.gender.trim() || '공용',
      category_name: category,
      keyword_filter: input.keywords.trim(),
      main_sizes: sizes,
      min_qty_per_size: 1,
    },
  };
}

/**
 * The option stock input as a whole number, or null: a typo must not become a stock of 0.
 * Negative figures pass.
 * @param {string} text
 * @returns {number|null}
 */
export function parseStockInput(text) {
  const t = String(text).trim();
  if (!/^[+-]?\d+$/.test(t)) return null;
  const n = Number(t);
  return Number.isSafeInteger(n) ? n : null;
}

/** @param {string} text */
export const stockInputRefusedText = (text) =>
  `재고 수량은 정수로 입력해 주세요: "${text}" — 아무것도 저장하지 않았습니다.`;
/**
 * @param {string} goid
 * @param {number} stock
 */
export const optionStockDoneText = (goid, stock) => `옵션(${goid}) 재고가 ${stock}개로 반영되었습니다.`;
/**
 * @param {string} goid
 * @param {number} stock
 */
export const optionStockTestText = (goid, stock) =>
  `TEST 모드: 옵션(${goid}) 재고 ${stock}개 변경이 기록되었습니다. 실재고는 바뀌지 않았습니다 (PROD 모드에서만 반영).`;

/** The cloud's list of stock lines that have not reached their marketplace yet. */
export const STOCK_PUSHES_ENDPOINT = '/api/v1/erp/stock/mall-pushes';

/**
 * How a stock line that has not reached its marketplace shows: waiting for the collecting PC, or
 * refused, with the marketplace's answer as the PC reported it.
 * @param {{state?: string, message?: string, attempts?: number}} push
 * @returns {{label: string, tone: 'warning'|'danger', detail: string}}
 */
export function stockPushNote(push) {
  const detail = push.message ?? '';
  if (push.state === 'FAILED') {
    const tries = num(push.attempts);
    return { label: tries > 1 ? `마켓 반영 실패 (${tries}회)` : '마켓 반영 실패', tone: 'danger', detail };
  }
  return { label: '마켓 반영 대기', tone: 'warning', detail };
}

/**
 * What the line asks of its marketplace.
 * @param {{sold_out?: boolean, quantity?: number}} push
 * @returns {string}
 */
export const stockPushWhat = (push) => (push.sold_out ? '판매중지 (품절)' : `재고 ${num(push.quantity).toLocaleString('ko-KR')}개`);
