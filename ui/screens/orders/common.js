// What the order screens share: the resolved order list and the status actions with their notice.
import { pastedIdList } from '../../core/pasted.js';
import { refusedOrdersText, resolveOrder } from '../../core/order_rules.js';
import { erp, page } from '../../core/state.js';
import { cloudWrite, noticeStep, openLongCloudList, saveLocalState } from '../kit/cloud.js';
import { inferWhClient } from '../kit/warehouse.js';

/** @template T @typedef {import('../kit/growing_list.js').GrowingList<T>} GrowingList */

export const ORDERS_PATH = '/api/v1/orders?status=ALL';
export const STATUS_ACTION_PATH = '/api/v1/erp/orders/status-action';

/**
 * The cloud's orders as they come and the way to resolve one for this workstation (local status,
 * memo and warehouse as they stood when the answer's status came), so a long list is resolved a
 * slice at a time while the rest still arrives; null with no answer, a complete empty list for a
 * refused read. The list fails when the answer turns out cut short or not JSON.
 * @returns {Promise<{orders: GrowingList<import('../../core/order_rules.js').Order>,
 *   resolve: (order: import('../../core/order_rules.js').Order) => import('../../core/order_rules.js').ResolvedOrder}|null>}
 */
export async function loadOrderSource() {
  // 20,000 orders are a 13 MB answer: parsed a piece at a time as it arrives.
  const orders = await openLongCloudList(ORDERS_PATH, 'orders');
  if (orders === null) return null;
  const local = { orderStates: objectOr(erp.state.orderStates), orderMemos: objectOr(erp.state.orderMemos) };
  return { orders, resolve: (o) => resolveOrder(o, local, inferWhClient) };
}

/**
 * @param {unknown} value
 * @returns {Record<string, string>}
 */
export function objectOr(value) {
  return value && typeof value === 'object' && !Array.isArray(value) ? /** @type {Record<string, string>} */ (value) : {};
}

/**
 * A status action: the local override first (kept whatever the cloud says), the local save, then
 * the cloud write awaited, and the notice that tells what happened to each.
 * @param {{action: string, ids: string[], localStatus: string, what: string, successText: string,
 *   extra?: Record<string, unknown>}} step
 * @returns {Promise<boolean>} whether both succeeded
 */
export async function statusActionStep({ action, ids, localStatus, what, successText, extra = {} }) {
  const states = objectOr(erp.state.orderStates);
  for (const id of ids) states[id] = localStatus;
  erp.state.orderStates = states;
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite(STATUS_ACTION_PATH, { action, order_ids: ids, ...extra });
  const refused = refusedOrdersText(cloud.data);
  const withRefused = refused && !cloud.ok ? { ...cloud, error: `${cloud.error} [${refused}]`.trim() } : cloud;
  return noticeStep({ what, successText, cloud: withRefused, localSaved, keptLocal: true });
}

/** @param {string} text */
export const idsOf = (text) => pastedIdList(text);

/** The logged-in user's id for the records, else the team name. */
export function actorName() {
  const staff = page.currentStaff;
  return (staff && (staff.user_id || staff.username)) || 'CS팀';
}
