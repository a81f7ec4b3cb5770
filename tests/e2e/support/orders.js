// Orders for the order-screen tests: handed over to the development cloud the way the collector does,
// one item each, with ids no seeded order has.
import { CLOUD_URL } from './env.js';

/**
 * @param {import('@playwright/test').APIRequestContext} request
 * @param {{id: string, receiver?: string, code?: string, phone?: string}[]} orders
 */
export async function handOverOrders(request, orders) {
  const body = {
    mode: 'PROD',
    orders: orders.map((o) => ({
      buyer_name: o.receiver ?? '김검증', mall_name: '쿠팡_오르벡스본점', mall_order_id: `M-${o.id}`, option_name: '블랙/M',
      order_id: o.id, order_time: '2026-12-16 09:05:07', product_code: o.code ?? 'E2E-ITEM-T', product_name: 'E2E 검증 상품',
      quantity: 1, receiver_addr: '서울특별시 강남구 테헤란로 152', receiver_name: o.receiver ?? '김검증',
      receiver_phone: o.phone ?? '010-1234-5678', total_amount: 19900, unit_price: 19900,
    })),
  };
  const res = await request.post(`${CLOUD_URL}/api/v1/orders`, { data: body, headers: { 'X-Orbex-Mode': 'PROD' } });
  if (res.status() !== 200) throw new Error(`orders not handed over: ${res.status()} ${await res.text()}`);
}

/** @param {import('@playwright/test').APIRequestContext} request */
export async function cloudOrders(request) {
  return /** @type {Record<string, any>[]} */ ((await (await request.get(`${CLOUD_URL}/api/v1/orders?status=ALL`)).json()).orders);
}

/** @param {import('@playwright/test').APIRequestContext} request */
export async function received(request) {
  return (await request.get(`${CLOUD_URL}/__devcloud/received`)).json();
}

/**
 * The lines of a downloaded CSV file, without its byte order mark.
 * @param {import('@playwright/test').Download} download
 */
export async function downloadedLines(download) {
  const { readFile } = await import('node:fs/promises');
  const text = await readFile(/** @type {string} */ (await download.path()), 'utf8');
  if (!text.startsWith('\uFEFF')) throw new Error('no byte order mark');
  return text.slice(1).split('\r\n');
}
