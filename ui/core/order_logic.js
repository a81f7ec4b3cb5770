// The order record as this workstation shows it: local status, memo and warehouse laid over the
// cloud's order, and the filters of the order lists. No DOM, no clock of its own.

/**
 * @typedef {{product_code?: string, product_name?: string, option_name?: string, quantity?: number}} OrderItem
 * @typedef {{order_id: string, mall_order_id?: string, mall_name?: string, order_time?: string,
 *   receiver_name?: string, receiver_phone?: string, receiver_addr?: string, tracking_number?: string,
 *   total_amount?: number, order_status?: string, order_memo?: string, items?: OrderItem[]}} Order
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
