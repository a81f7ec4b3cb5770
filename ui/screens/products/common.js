// What the product screens share: who acts, the local lists they keep, the warehouse list.
import { page, erp } from '../../core/state.js';

/** The acting user's id for the cloud's records, else the team name. */
export function actorId() {
  const staff = page.currentStaff;
  return (staff && (staff.user_id || staff.username)) || '영업팀';
}

/**
 * A list of the local state, created when absent.
 * @param {string} key
 * @returns {any[]}
 */
export function localList(key) {
  if (!Array.isArray(erp.state[key])) erp.state[key] = [];
  return erp.state[key];
}

/**
 * An object of the local state, created when absent.
 * @param {string} key
 * @returns {Record<string, any>}
 */
export function localObject(key) {
  const v = erp.state[key];
  if (!v || typeof v !== 'object' || Array.isArray(v)) erp.state[key] = {};
  return erp.state[key];
}

/** @returns {{warehouse_code: string, warehouse_name: string}[]} */
export function warehouses() {
  return Array.isArray(erp.state.warehouses) ? erp.state.warehouses : [];
}
