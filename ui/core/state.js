// The page-wide variables, the build's settings and the local ERP state with its load and save.
import { buildAuthHeaders, getLocalJson, postLocal } from './api.js';
import { defaultErpState, mendErpState, mergeErpState } from './erp_state.js';
import { inferWarehouse } from './helpers.js';
import { hashPassword } from './password.js';
import { browserStores, storedToken } from './session.js';

/**
 * @typedef {{cloudBaseUrl: string, imageHostBaseUrl: string, defaultStaffPassword: string,
 *   quickLogin: {admin: {userId: string, password: string}|null, company: {userId: string, password: string}|null}}} PageConfig
 */

/** @type {PageConfig} */
export const settings = {
  cloudBaseUrl: '',
  imageHostBaseUrl: '',
  defaultStaffPassword: '',
  quickLogin: { admin: null, company: null },
};

/** @param {PageConfig} config */
export function applySettings(config) {
  Object.assign(settings, config);
}

/** The page-wide variables; they live as long as the page and are never persisted. */
export const page = {
  /** @type {Record<string, any>|null} */
  currentStaff: null,
  /** @type {readonly string[]|null} */
  previewOverrideMenus: null,
  currentAppMode: 'TEST',
  activeMenuId: 'home-worker',
  clientSysInfo: { hostname: 'WINDOWS-PC', os: 'windows/amd64', version: '2.2.0' },
};

/** The workstation's local ERP state (`localErpState`). */
export const erp = {
  /** @type {Record<string, any>} */
  state: defaultErpState(),
};

export const ERP_STATE_PATH = '/api/local/erp-state';

/** Loads the stored document over the defaults once at start; mended content is saved at once. */
export async function loadLocalErpState() {
  const loaded = await getLocalJson(ERP_STATE_PATH);
  const merged = mergeErpState(defaultErpState(), loaded);
  if (!merged.loaded) return;
  erp.state = merged.state;
  if (await mendErpState(erp.state, (pw) => hashPassword(pw))) await saveLocalErpState();
}

/** Writes the whole document; the answer is not read and a failure is ignored. */
export async function saveLocalErpState() {
  await postLocal(ERP_STATE_PATH, erp.state);
}

/**
 * Headers of a cloud write: JSON, the bearer token and the run mode, then `extra`.
 * @param {Record<string, string>} [extra]
 */
export function getAuthHeaders(extra = {}) {
  return buildAuthHeaders(storedToken(browserStores()), page.currentAppMode, extra);
}

/**
 * @param {string} gid
 * @param {string} model
 * @param {string} brand
 */
export function inferWhClient(gid, model, brand) {
  const overrides = erp.state.warehouseOverrides;
  return inferWarehouse(gid, model, brand, overrides && typeof overrides === 'object' ? overrides : {});
}
