// The order record as this workstation shows it: local status, memo and warehouse laid over the
// cloud's order, and the filters of the order lists. No DOM, no clock of its own.

/**
 * @typedef {{product_code?: string, product_name?: string, option_name?: string, quantity?: number, is_gift?: boolean}} OrderItem
 * @typedef {{order_id: string, mall_order_id?: string, mall_name?: string, order_time?: string,
 *   receiver_name?: string, receiver_phone?: string, receiver_addr?: string, tracking_number?: string,
 *   total_amount?: number, order_status?: string, order_memo?: string, items?: OrderItem[],
 *   mall_upload_state?: string, mall_upload_message?: string}} Order
 * @typedef {Order & {status: string, memo: string, warehouse: string}} ResolvedOrder
 * @typedef {(gid: string, model: string, brand: string) => string} WarehouseOf
 */

/**
 * The order with its resolved status (local override first), memo (a non-empty local memo first) and
 * warehouse (from the first item's code; "KJ" when no rule gives one).
 * @param {Order} order
 * @param {{orderStates?: Record<string, string>, orderMemos?: Record<string, string>}} local
 * @param {WarehouseOf} warehouseOf
 * @returns {ResolvedOrder}
 */
export function resolveOrder(order, local, warehouseOf) {
  const id = order.order_id;
  const states = local.orderStates ?? {};
  const memos = local.orderMemos ?? {};
  const status = Object.hasOwn(states, id) && states[id] ? states[id] : (order.order_status ?? '');
  const memo = Object.hasOwn(memos, id) && memos[id] ? memos[id] : (order.order_memo || '');
  const first = firstItem(order);
  const warehouse = warehouseOf(first?.product_code ?? '', '', '') || 'KJ';
  return { ...order, status, memo, warehouse };
}

/**
 * @param {Order} order
 * @returns {OrderItem|null}
 */
export function firstItem(order) {
  return Array.isArray(order.items) && order.items.length > 0 ? order.items[0] : null;
}

/**
 * The order list of an answer; anything that is no list gives none.
 * @param {any} data
 * @param {string} key
 * @returns {any[]}
 */
export function listOf(data, key) {
  return data && typeof data === 'object' && Array.isArray(data[key]) ? data[key] : [];
}

/** Statuses that keep an order out of the dispatch list. */
export const NOT_FOR_DISPATCH = Object.freeze(['SHIPPED', 'CANCELLED', 'SOLDOUT_CLOSED', 'DISPATCHED']);

/**
 * Orders matching the search: the keyword (trimmed, any case) in the order id, the mall's order
 * number, the receiver's name or phone or the tracking number; the status choice against the
 * resolved status ("ALL" keeps every order).
 * @param {ResolvedOrder[]} orders
 * @param {string} keyword
 * @param {string} status
 * @returns {ResolvedOrder[]}
 */
export function searchOrders(orders, keyword, status) {
  return orders.filter(searchMatcher(keyword, status));
}

/**
 * The search's test of one order (see searchOrders), for lists filtered a slice at a time.
 * @param {string} keyword
 * @param {string} status
 * @returns {(order: ResolvedOrder) => boolean}
 */
export function searchMatcher(keyword, status) {
  const kw = keyword.trim().toLowerCase();
  return (o) => {
    if (status !== 'ALL' && o.status !== status) return false;
    if (!kw) return true;
    return [o.order_id, o.mall_order_id, o.receiver_name, o.receiver_phone, o.tracking_number]
      .some((field) => String(field ?? '').toLowerCase().includes(kw));
  };
}

/**
 * @param {unknown} code
 * @param {unknown} qty
 */
const giftLine = (code, qty) => ({ text: `[사은품] ${code ?? ''} (₩0 합포장 × ${qty ?? ''})`, gift: true });

/**
 * The goods cell's lines: the order's own items, then the gift lines the cloud holds (added on any
 * workstation), then this workstation's recorded gift lines that the cloud does not hold yet (a
 * gift whose write was refused). A recorded line and a cloud line of the same order and gift code
 * are one gift: each cloud line stands for one recorded line, so a gift never shows twice.
 * @param {Order} order
 * @param {{order_id: string, gift_gid: string, qty: number}[]} giftLogs
 * @returns {{text: string, gift: boolean}[]}
 */
export function goodsLines(order, giftLogs) {
  const items = Array.isArray(order.items) ? order.items : [];
  const lines = items.filter((it) => !it.is_gift).map((it) => ({
    text: `${it.product_name || it.product_code || ''} (${it.option_name || '기본'} × ${it.quantity ?? ''})`,
    gift: false,
  }));
  /** @type {Map<string, number>} */
  const inCloud = new Map();
  for (const it of items.filter((i) => i.is_gift)) {
    lines.push(giftLine(it.product_code, it.quantity));
    const code = String(it.product_code ?? '');
    inCloud.set(code, (inCloud.get(code) ?? 0) + 1);
  }
  for (const g of giftLogs) {
    if (!g || g.order_id !== order.order_id) continue;
    const code = String(g.gift_gid ?? '');
    const unclaimed = inCloud.get(code) ?? 0;
    if (unclaimed > 0) {
      inCloud.set(code, unclaimed - 1);
      continue;
    }
    lines.push(giftLine(g.gift_gid, g.qty));
  }
  return lines;
}

/**
 * Memo rows of the pasted text: first field the order id, the further fields joined by blanks.
 * @param {string[][]} rows fields of each line
 * @returns {{order_id: string, memo: string}[]}
 */
export function memoRows(rows) {
  return rows.map(([id, ...rest]) => ({ order_id: id, memo: rest.join(' ').trim() })).filter((r) => r.order_id);
}

/**
 * The gift call's body from the form, or null when ids or the gift code are missing.
 * @param {string[]} orderIds
 * @param {string} gid
 * @param {string} option
 * @param {string} qtyText
 * @param {string} mode
 */
export function giftRequest(orderIds, gid, option, qtyText, mode) {
  const giftGid = gid.trim();
  if (orderIds.length === 0 || !giftGid) return null;
  const parsed = Number.parseInt(qtyText, 10);
  const quantity = Number.isNaN(parsed) || parsed === 0 ? 1 : parsed;
  return { order_ids: orderIds, gift_gid: giftGid, gift_option: option.trim(), quantity, mode };
}

/**
 * The notice after the cloud took a gift call: what it added, and the order ids it did not know
 * (`not_found`), named, so the count never includes an order that got no gift.
 * @param {{order_ids: string[], gift_gid: string, quantity: number}} req
 * @param {any} data the cloud's answer
 * @returns {{text: string, isError: boolean}}
 */
export function giftDoneNotice(req, data) {
  const missing = Array.isArray(data?.not_found) ? data.not_found.map(String) : [];
  const added = typeof data?.added === 'number' ? data.added : req.order_ids.length - missing.length;
  const text = `${added}건의 주문에 사은품 [${req.gift_gid} × ${req.quantity}개 (₩0 합포장)] 일괄 추가가 완료되었습니다!`;
  if (missing.length === 0) return { text, isError: false };
  return { text: `${text} 클라우드에 없는 주문번호 ${missing.length}건에는 추가하지 못했습니다: ${missing.join(', ')}`, isError: true };
}

/**
 * @typedef {{mode?: string, mall_name?: string, mall_code?: string, target?: string, saved_at?: string}} MatchRule
 */

/**
 * The saved matching rules of one mode as the screen lists them: the cloud's, then the rules kept on
 * this workstation that the cloud does not hold (a refused save), marked `localOnly`. Without the
 * cloud's list (null) the workstation's rules are all there is to show, unmarked.
 * @param {MatchRule[]|null} cloudRules
 * @param {MatchRule[]} localRules
 * @param {string} mode
 * @returns {(MatchRule & {localOnly: boolean})[]}
 */
export function listedMatchRules(cloudRules, localRules, mode) {
  const mine = localRules.filter((r) => r && r.mode === mode);
  if (cloudRules === null) return mine.map((r) => ({ ...r, localOnly: false }));
  const key = (/** @type {MatchRule} */ r) => JSON.stringify([r.mall_name ?? '', r.mall_code ?? '', r.target ?? '']);
  const held = new Set(cloudRules.map(key));
  return [
    ...cloudRules.map((r) => ({ ...r, localOnly: false })),
    ...mine.filter((r) => !held.has(key(r))).map((r) => ({ ...r, localOnly: true })),
  ];
}

/**
 * The dispatch list: orders not yet passed on, of the chosen warehouse ("ALL" or "" for every one).
 * @param {ResolvedOrder[]} orders
 * @param {string} warehouse
 * @returns {ResolvedOrder[]}
 */
export function dispatchList(orders, warehouse) {
  return orders.filter(dispatchMatcher(warehouse));
}

/**
 * The dispatch list's test of one order (see dispatchList), for lists filtered a slice at a time.
 * @param {string} warehouse
 * @returns {(order: ResolvedOrder) => boolean}
 */
export function dispatchMatcher(warehouse) {
  return (o) => !NOT_FOR_DISPATCH.includes(o.status) && (!warehouse || warehouse === 'ALL' || o.warehouse === warehouse);
}

export const ORDER_SHEET_HEADERS = Object.freeze(['물류처코드', '주문번호', '쇼핑몰', '수령인', '연락처', '주소', '상품코드', '상품명', '옵션', '수량']);

/**
 * Lines of the warehouse order sheet: the ticked orders of the list, in list order, first item only.
 * @param {ResolvedOrder[]} list
 * @param {string[]} ids
 * @returns {unknown[][]}
 */
export function orderSheetRows(list, ids) {
  const ticked = new Set(ids);
  return list.filter((o) => ticked.has(o.order_id)).map((o) => {
    const it = firstItem(o);
    return [o.warehouse, o.order_id, o.mall_name, o.receiver_name, o.receiver_phone, o.receiver_addr,
      it?.product_code, it?.product_name, it?.option_name, it?.quantity ?? 1];
  });
}

/**
 * "YYYY-MM-DD" of the local calendar day: a sheet made at 08:00 in Korea carries that day.
 * @param {Date} now
 * @returns {string}
 */
export function localDateText(now) {
  const p = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

/**
 * @param {string} warehouse the choice's value, "ALL" included
 * @param {Date} now
 */
export function orderSheetName(warehouse, now) {
  return `물류발주서_${warehouse || 'ALL'}_${localDateText(now)}.csv`;
}

/**
 * Invoice entries of the pasted lines: order id, courier ("CJ" when missing), tracking number ("").
 * @param {string[][]} rows
 */
export function invoiceEntries(rows) {
  return rows.filter((f) => f[0]).map((f) => ({ order_id: f[0], courier_code: f[1] || 'CJ', tracking_number: f[2] || '' }));
}

/**
 * Return rows of the pasted lines: order id, type ("RETURN_PICKUP" when missing), reason.
 * @param {string[][]} rows
 */
export function returnRows(rows) {
  return rows.filter((f) => f[0]).map((f) => ({
    order_id: f[0], claim_type: f[1] || 'RETURN_PICKUP', claim_reason: f[2] || '고객변심 회수',
  }));
}

/**
 * "YYYY-MM" of the calendar month before the local date.
 * @param {Date} now
 */
export function previousMonth(now) {
  const d = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}

/**
 * Claims requested in the month "YYYY-MM" (their `requested_at` begins with it).
 * @template {{requested_at?: string}} C
 * @param {C[]} claims
 * @param {string} month
 * @returns {C[]}
 */
export function claimsInMonth(claims, month) {
  return claims.filter((c) => String(c.requested_at ?? '').startsWith(`${month}-`));
}

export const BOARD_HEADERS = Object.freeze(['접수번호', '주문번호', '쇼핑몰', '고객명', '유형', '내용', '처리상태', '접수일시']);

/**
 * @param {string} type "CS" or "QNA"
 * @param {string} month "YYYY-MM"
 */
export function boardFileName(type, month) {
  return `${type}_월별마감보고_${month.replace('-', '')}.csv`;
}

/**
 * The orders the cloud refused, from the `failed` list of its answer, as one text for a notice.
 * @param {any} data
 * @returns {string}
 */
export function refusedOrdersText(data) {
  const failed = data && Array.isArray(data.failed) ? data.failed : [];
  return failed.map((/** @type {any} */ f) => `${f.order_id}: ${f.error}`).join(', ');
}

/**
 * Where an order's tracking number stands with its marketplace, for the order lists: nothing for an
 * order whose number was never to be sent, else a short label, a badge tone and the marketplace's
 * words (the reason of a refusal, or why it waits).
 * @param {Order} order
 * @returns {{label: string, tone: string, detail: string}|null}
 */
export function mallUploadNote(order) {
  const detail = order.mall_upload_message ?? '';
  switch (order.mall_upload_state) {
    case 'SENT': return { label: '마켓 전송 완료', tone: 'success', detail: '' };
    case 'PENDING': return { label: '마켓 전송 대기', tone: 'warning', detail };
    case 'FAILED': return { label: '마켓 전송 실패', tone: 'danger', detail };
    default: return null;
  }
}

/** At most this many waiting or refused uploads are listed on the invoice screen. */
export const UPLOADS_LISTED = 200;

/**
 * The orders whose tracking number still waits for its marketplace or was refused by it, newest
 * first as the cloud lists them, at most UPLOADS_LISTED.
 * @param {Order[]} orders
 * @returns {Order[]}
 */
export function uploadsToCheck(orders) {
  return orders.filter((o) => o.mall_upload_state === 'PENDING' || o.mall_upload_state === 'FAILED').slice(0, UPLOADS_LISTED);
}

/** @typedef {'SOLDOUT_CLOSE'|'CANCEL_ORDER'|'WITHDRAW_CANCEL'|'CANCEL_INVOICE'} ConfirmedAction */

/**
 * The question a bulk order action asks in the page's dialog before it runs, naming the count and
 * what happens, and the label of the button that goes ahead; null for an action that asks nothing.
 * Closing, cancelling or restoring orders changes what the warehouses ship, so those ask first.
 * @param {string} action the status action sent to the cloud
 * @param {number} count orders it acts on
 * @returns {{text: string, confirmLabel: string}|null}
 */
export function bulkActionQuestion(action, count) {
  switch (action) {
    case 'SOLDOUT_CLOSE':
      return { text: `선택한 ${count}건의 주문을 품절 미출고로 종결합니다. 종결된 주문은 발주 목록에서 빠집니다. 계속할까요?`, confirmLabel: `${count}건 품절종결` };
    case 'CANCEL_ORDER':
      return { text: `입력한 ${count}건의 주문을 취소 확정하고 물류 출고를 막습니다. 계속할까요?`, confirmLabel: `${count}건 주문 취소 확정` };
    case 'WITHDRAW_CANCEL':
      return { text: `입력한 ${count}건의 주문을 취소 철회하여 정상 주문(결제완료)으로 되돌립니다. 계속할까요?`, confirmLabel: `${count}건 취소 철회` };
    case 'CANCEL_INVOICE':
      return { text: `입력한 ${count}건의 등록 송장을 취소하고 출고대기로 되돌립니다. 계속할까요?`, confirmLabel: `${count}건 송장 취소` };
    default:
      return null;
  }
}

/** The Korean meaning of the status codes the screens show as they come (orders, claims, transfer jobs,
 * design requests). */
export const STATUS_MEANINGS = Object.freeze(/** @type {Record<string, string>} */ ({
  NEW: '결제완료(미출고)',
  DISPATCHED: '발주확정',
  SHIPPED: '배송완료',
  SOLDOUT_CLOSED: '품절종결',
  CANCELLED: '취소',
  TEST_COLLECTED: '가상수집',
  REQUESTED: '요청됨',
  RECEIVED: '접수',
  IN_PROGRESS: '작업중',
  QUEUED: '대기',
  RUNNING: '진행 중',
  COMPLETED: '완료',
  FAILED: '실패',
}));

/**
 * The Korean meaning of a status code, "" for a code without one.
 * @param {unknown} code
 * @returns {string}
 */
export function statusMeaning(code) {
  return Object.hasOwn(STATUS_MEANINGS, String(code)) ? STATUS_MEANINGS[String(code)] : '';
}

/**
 * A date and time ("2026-12-17 09:12:33") as its two words, so a narrow column can show them on
 * two lines without cutting either; a text without a blank stays one part.
 * @param {unknown} text
 * @returns {string[]}
 */
export function dateTimeParts(text) {
  const value = String(text ?? '').trim();
  const blank = value.search(/\s/);
  return blank < 0 ? [value] : [value.slice(0, blank), value.slice(blank).trim()];
}
