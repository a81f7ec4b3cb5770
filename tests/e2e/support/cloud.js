// The development cloud's test-control routes and the product's local routes, for test set-up.
import { CLOUD_URL, PAGE_URL } from './env.js';

/** @param {import('@playwright/test').APIRequestContext} request @param {Record<string, unknown>} fault */
export async function plantFault(request, fault) {
  const res = await request.post(`${CLOUD_URL}/__devcloud/faults`, { data: fault });
  if (!res.ok()) throw new Error(`fault not planted: ${res.status()} ${await res.text()}`);
}

/** @param {import('@playwright/test').APIRequestContext} request */
export async function clearFaults(request) {
  await request.delete(`${CLOUD_URL}/__devcloud/faults`);
}

/**
 * Replaces the workstation's stored state ("{}" brings back the defaults at the next page load).
 * @param {import('@playwright/test').APIRequestContext} request
 * @param {Record<string, unknown>} state
 */
export async function putLocalState(request, state) {
  const res = await request.post(`${PAGE_URL}/api/local/erp-state`, { data: state });
  if (!res.ok()) throw new Error(`state not stored: ${res.status()}`);
}

/** @param {import('@playwright/test').APIRequestContext} request */
export async function readLocalState(request) {
  return (await request.get(`${PAGE_URL}/api/local/erp-state`)).json();
}

/** @param {import('@playwright/test').APIRequestContext} request */
export async function workerStatus(request) {
  return (await request.get(`${PAGE_URL}/api/local/worker/status`)).json();
}
