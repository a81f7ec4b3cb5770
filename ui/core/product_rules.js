// Rules of the product master and listing screens: bundle deals and their option byte limit,
// listing templates, pasted price and bulk edit lines, the listing job body and the warehouse a
// product search row shows. Pure: no page, no cloud.
import { calcByteLen } from './helpers.js';
import { lineFields, pastedIdList, pastedLines } from './pasted.js';

export const OPTION_MAX_BYTES = 25;

/** The malls of the listing job, in screen order. */
export const LISTING_MALLS = Object.freeze([
  '쿠팡', '스마트스토어', '11번가', 'G마켓2.0', '옥션2.0', '롯데ON', 'SSG(신세계)', 'CJ온스타일', '하프클럽',
  '패션플러스', '지그재그(포스티)', 'LF몰', '티딜',
]);

/**
 * A base-10 integer of an input's text, or `fallback` when it is not a number (parseInt's reading:
 * leading digits count, "12abc" is 12).
 * @param {unknown} text
 * @param {number} fallback
 * @returns {number}
 */
export function intOr(text, fallback) {
  const n = parseInt(String(text ?? ''), 10);
  return Number.isNaN(n) ? fallback : n;
}

/** Like intOr, but 0 also gives the fallback. */
const nonZeroIntOr = (/** @type {unknown} */ text, /** @type {number} */ fallback) => intOr(text, 0) || fallback;

/**
 * @typedef {{option_text: string, target_gid: string, delta_price: number}} BundleItem
 * @typedef {{deal_code: string, deal_title: string, guide_price: number, stock_ratio_pct: number,
 *   target_malls: string, items: BundleItem[], version_no: number}} Bundle
 */

/**
 * The first option name (trimmed) over the byte limit, or null.
 * @param {{option_text: string}[]} rows
 * @returns {string|null}
 */
export function overLimitOption(rows) {
  for (const row of rows) {
    const name = String(row.option_text ?? '').trim();
    if (calcByteLen(name) > OPTION_MAX_BYTES) return name;
  }
  return null;
}

/**
 * The bundle record of the inputs and its place in the saved list. `error` is the notice when an
 * option name is over the limit (nothing is saved then).
 * @param {{dealCode: string, title: string, price: string, ratio: string, malls: string,
 *   rows: {option_text: string, target_gid: string, delta_price: string}[]}} input
 * @param {Bundle[]} saved the current `bundles` list (not changed)
 * @param {number} nowMs
 * @returns {{error: string} | {bundle: Bundle, bundles: Bundle[], payload: Record<string, unknown>}}
 */
export function saveBundle(input, saved, nowMs) {
  const over = overLimitOption(input.rows);
  if (over !== null) return { error: `옵션명 [${over}]이 25바이트를 초과했습니다! 수정 후 저장하세요.` };
  const dealCode = input.dealCode.trim() || `DL-${String(nowMs).slice(-6)}`;
  const items = input.rows
    .map((r) => ({ option_text: String(r.option_text ?? '').trim(), target_gid: String(r.target_gid ?? '').trim(), delta_price: intOr(r.delta_price, 0) }))
    .filter((r) => r.option_text !== '');
  const list = Array.isArray(saved) ? saved.slice() : [];
  const at = list.findIndex((b) => b && b.deal_code === dealCode);
  /** @type {Bundle} */
  const bundle = {
    deal_code: dealCode,
    deal_title: input.title.trim() || '신규 기획전 묶음딜',
    guide_price: intOr(input.price, 0),
    stock_ratio_pct: nonZeroIntOr(input.ratio, 70),
    target_malls: input.malls.trim(),
    items,
    version_no: at >= 0 ? (Number(list[at].version_no) || 1) + 1 : 1,
  };
  if (at >= 0) {
    list[at] = { ...list[at], deal_title: bundle.deal_title, guide_price: bundle.guide_price, stock_ratio_pct: bundle.stock_ratio_pct, target_malls: bundle.target_malls, items, version_no: bundle.version_no };
  } else {
    list.unshift(bundle);
  }
  const { version_no: _version, ...payload } = bundle;
  return { bundle, bundles: list, payload };
}

/**
 * The listing template record of the inputs.
 * @param {{name: string, cat: string, ship: string, free: string, day: string, seeThrough: string,
 *   thickness: string, kc: string, lowestUrl: string}} input
 * @param {number} nowMs
 */
export function templateRecord(input, nowMs) {
  return {
    param_id: nowMs,
    template_name: input.name.trim() || '신규 통합 파라메타',
    category_std: input.cat.trim(),
    notice_type: '의류 표준',
    shipping_fee: nonZeroIntOr(input.ship, 3000),
    free_ship_min: nonZeroIntOr(input.free, 30000),
    trans_day: nonZeroIntOr(input.day, 2),
    extra: {
      see_through: input.seeThrough.trim() || '비침없음',
      thickness: input.thickness.trim() || '보통',
      kc_cert: input.kc.trim(),
      lowest_url: input.lowestUrl.trim(),
    },
  };
}

/**
 * Pasted price lines "code, mall (or ALL), price": rows with a code and a price above 0.
 * @param {string} text
 * @returns {{gid: string, mall_name: string, price: number}[]}
 */
export function parsePriceLines(text) {
  return pastedLines(text)
    .map((line) => {
      const f = lineFields(line);
      return { gid: f[0] ?? '', mall_name: f[1] ?? 'ALL', price: intOr(f[2], 0) };
    })
    .filter((r) => r.gid !== '' && r.price > 0);
}

/**
 * The body of a pasted product line (brand, model, name, warehouse, list, selling and cost price,
 * detail image), or null for a line of fewer than three fields.
 * @param {string} line
 * @param {(text: string) => string} escapeAttr escapes the image address for the markup
 */
export function productLineBody(line, escapeAttr) {
  const f = lineFields(line);
  if (f.length < 3) return null;
  return {
    gbrand: f[0],
    gmodel: f[1],
    gname: f[2],
    warehouse_code: f[3] || 'KJ',
    price_retail: intOr(f[4], 0),
    price_selling: intOr(f[5], 0),
    price_cost: intOr(f[6], 0),
    full_desc_html: f[7] ? `<img src="${escapeAttr(f[7])}">` : '',
  };
}

/**
 * Bulk edit lines "code, thumbnail URL, detail image URL, price". A line is read when it has a
 * code and at least one change; an address must be http(s), a price a whole number. Returns the
 * rows to send and the lines that could not be read, with the reason.
 * @param {string} text
 */
export function parseBulkEditLines(text) {
  /** @type {{gid: string, thumbnail_url: string, detail_image_url: string, price_selling: number}[]} */
  const rows = [];
  /** @type {{line: number, text: string, reason: string}[]} */
  const bad = [];
  const isWeb = (/** @type {string} */ u) => /^https?:\/\/\S+$/i.test(u);
  pastedLines(text).forEach((line, i) => {
    // Blank fields keep their place here: "code,,detail,price" leaves the thumbnail as it is.
    const f = line.split(/\t|,/).map((x) => x.trim());
    const [gid = '', thumb = '', detail = '', priceText = ''] = f;
    let reason = '';
    const price = priceText === '' ? 0 : Number(priceText.replace(/[₩,원\s]/g, ''));
    if (!gid) reason = '상품코드 없음';
    else if (thumb && !isWeb(thumb)) reason = '썸네일 주소가 http(s) 주소가 아님';
    else if (detail && !isWeb(detail)) reason = '상세이미지 주소가 http(s) 주소가 아님';
    else if (!Number.isInteger(price) || price < 0) reason = '판매가가 숫자가 아님';
    else if (!thumb && !detail && price === 0) reason = '변경할 항목 없음';
    if (reason) bad.push({ line: i + 1, text: line, reason });
    else rows.push({ gid, thumbnail_url: thumb, detail_image_url: detail, price_selling: price });
  });
  return { rows, bad };
}

/**
 * The listing job body: the chosen malls, the codes (their count, or 10 when none was entered), the
 * chosen template and each chosen mall's discount.
 * @param {{malls: {name: string, discount: string}[], gidsText: string, template: Record<string, unknown>|null, actor: string}} input
 */
export function listingJobBody({ malls, gidsText, template, actor }) {
  const gids = pastedIdList(gidsText);
  /** @type {Record<string, number>} */
  const discounts = {};
  for (const m of malls) {
    const pct = Number(m.discount);
    discounts[m.name] = Number.isFinite(pct) ? pct : 0;
  }
  return {
    job_type: 'REG_GOODS',
    malls: malls.map((m) => m.name),
    item_count: gids.length || 10,
    actor,
    gids,
    param_id: template ? template.param_id : null,
    template,
    discounts,
  };
}

/**
 * The warehouse a product search row shows: the local override, the cloud's code, else the rules.
 * @param {{gid?: string, gmodel?: string, gbrand?: string, warehouse_code?: string}} item
 * @param {Record<string, string>} overrides
 * @param {(gid: string, model: string, brand: string) => string} infer
 */
export function resolvedWarehouse(item, overrides, infer) {
  const gid = String(item.gid ?? '');
  return (overrides && overrides[gid]) || item.warehouse_code || infer(gid, String(item.gmodel ?? ''), String(item.gbrand ?? ''));
}

/**
 * The rows a product search shows: each entry with its resolved warehouse, only those of the
 * filter unless it is "ALL".
 * @param {any[]} items
 * @param {string} filter
 * @param {Record<string, string>} overrides
 * @param {(gid: string, model: string, brand: string) => string} infer
 */
export function searchRows(items, filter, overrides, infer) {
  const rows = items.map((item) => ({ ...item, warehouse: resolvedWarehouse(item, overrides, infer) }));
  return filter === 'ALL' ? rows : rows.filter((r) => r.warehouse === filter);
}

/**
 * Change alerts for the design team, one per changed field the cloud reported.
 * @param {{gid: string, gname: string, gbrand: string, changed_field: string, old_value: string, new_value: string}[]} changes
 * @param {string} changedBy
 * @param {number} firstId the id of the first new alert
 * @param {string} createdAt
 */
export function changeAlertsOf(changes, changedBy, firstId, createdAt) {
  return changes.map((c, i) => ({
    alert_id: firstId + i,
    gid: c.gid,
    gname: c.gname,
    brand: c.gbrand,
    changed_field: c.changed_field,
    old_value: c.old_value,
    new_value: c.new_value,
    changed_by: changedBy,
    is_checked: false,
    created_at: createdAt,
  }));
}
