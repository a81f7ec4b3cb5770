// The settings screens' rules: mall account saves, warehouses, the sheet link, and staff accounts
// with their presets and grants; no DOM, no network, no hashing (callers pass the hash).
import { DEPT_PRESETS, ERP_MENU_CATALOG } from './menu.js';

export const MALL_REQUIRED_TEXT = '쇼핑몰명, 플랫폼명, 셀러 ID는 필수입니다.';

/**
 * The mall save body from the form fields (trimmed), or the error text.
 * @param {{name: string, platform: string, sellerId: string, apiKey: string}} f
 * @returns {{body: {m_name: string, scm_name: string, mid: string, mapikey: string, m_stock_type: number}}|{error: string}}
 */
export function mallSaveBody({ name, platform, sellerId, apiKey }) {
  const body = { m_name: name.trim(), scm_name: platform.trim(), mid: sellerId.trim(), mapikey: apiKey.trim(), m_stock_type: 1 };
  if (!body.m_name || !body.scm_name || !body.mid) return { error: MALL_REQUIRED_TEXT };
  return { body };
}

export const WAREHOUSE_REQUIRED_TEXT = '물류처 코드와 명칭을 입력해 주세요.';

/**
 * A new warehouse record from the form (code upper-cased), or the error text.
 * @param {{code: string, name: string, system: string}} f
 * @returns {{record: {warehouse_code: string, warehouse_name: string, system_name: string, sync_type: string,
 *   cutoff_time: string, suffix_rule: string}}|{error: string}}
 */
export function newWarehouse({ code, name, system }) {
  const record = {
    warehouse_code: code.trim().toUpperCase(),
    warehouse_name: name.trim(),
    system_name: system.trim() || '수동/엑셀',
    sync_type: 'MANUAL_EXCEL',
    cutoff_time: '10:30',
    suffix_rule: '',
  };
  if (!record.warehouse_code || !record.warehouse_name) return { error: WAREHOUSE_REQUIRED_TEXT };
  return { record };
}

export const DEFAULT_SHEET_TAB = '일매출_자동취합';

/**
 * The sheet link as kept on this workstation (never the key) and as sent to the cloud.
 * @param {{url: string, tab: string, keyText: string}} f
 */
export function sheetLink({ url, tab, keyText }) {
  const sheet_url = url.trim();
  const tab_name = tab.trim() || DEFAULT_SHEET_TAB;
  return {
    local: { sheet_url, tab_name, service_account_json: '' },
    body: { sheet_url, tab_name, service_account_json: keyText.trim() },
  };
}

export const ALL_MENU_IDS = Object.freeze(ERP_MENU_CATALOG.map((m) => m.id));

/**
 * The boxes a preset ticks: every id for "ALL", the department's preset, none for anything else.
 * @param {string} key
 * @returns {readonly string[]}
 */
export function presetMenuIds(key) {
  if (key === 'ALL') return ALL_MENU_IDS;
  if (key === 'SALES' || key === 'CS' || key === 'DESIGN') return DEPT_PRESETS[key];
  return [];
}

/**
 * The grant list of the ticked boxes: "ALL" when every catalogue menu is ticked.
 * @param {readonly string[]} ticked ids in box order
 * @returns {string[]}
 */
export function grantList(ticked) {
  const set = new Set(ticked);
  return ALL_MENU_IDS.every((id) => set.has(id)) ? ['ALL'] : [...ticked];
}

/** @param {string} department */
export const roleForDepartment = (department) => (department === 'ADMIN' ? 'TENANT_ADMIN' : 'STAFF');

/**
 * The boxes an account's grants tick.
 * @param {unknown} allowed
 * @returns {readonly string[]}
 */
export function tickedForGrants(allowed) {
  if (!Array.isArray(allowed)) return [];
  return allowed.includes('ALL') ? ALL_MENU_IDS : allowed.filter((id) => typeof id === 'string');
}

/**
 * The grant count badge text of an account.
 * @param {unknown} allowed
 */
export function grantCountText(allowed) {
  const list = Array.isArray(allowed) ? allowed : [];
  return list.includes('ALL') ? '전체 메뉴' : `${list.length}개 메뉴`;
}

/**
 * The editor title while an account is open.
 * @param {{display_name?: unknown, user_id?: unknown}} account
 */
export const editingTitle = (account) => `👑 [${account.display_name ?? ''} (${account.user_id ?? ''})] 메뉴 권한 편집 중`;

export const STAFF_ID_REQUIRED_TEXT = '직원 로그인 아이디를 입력해 주세요.';
export const STAFF_MENU_REQUIRED_TEXT = '최소 1개 이상의 메뉴 권한을 체크해 주세요.';
export const ADMIN_ONLY_TEXT = '최고관리자만 접근 가능한 화면입니다.';

/**
 * @typedef {{userId: string, password: string, displayName: string, department: string, ticked: string[]}} StaffForm
 */

/**
 * The staff form read as the save uses it, or the error text.
 * @param {StaffForm} f
 * @returns {{form: StaffForm}|{error: string}}
 */
export function readStaffForm(f) {
  const userId = f.userId.trim();
  if (!userId) return { error: STAFF_ID_REQUIRED_TEXT };
  if (f.ticked.length === 0) return { error: STAFF_MENU_REQUIRED_TEXT };
  return { form: { userId, password: f.password.trim(), displayName: f.displayName.trim() || userId, department: f.department, ticked: f.ticked } };
}

/**
 * Applies a checked staff form to the accounts (in place): the existing account of the id is
 * updated (its hash only when a password was given), or a new one is appended. `passwordHash` is
 * the hash of the entered password, or null when none was entered: an account then keeps its hash,
 * and a new one gets none, so it opens locally only as the login's default-password rule allows.
 * @param {Record<string, any>[]} staffUsers
 * @param {StaffForm} form from readStaffForm
 * @param {string|null} passwordHash
 * @returns {{account: Record<string, any>, created: boolean, body: Record<string, any>}}
 */
export function applyStaffSave(staffUsers, form, passwordHash) {
  const role = roleForDepartment(form.department);
  const allowed = grantList(form.ticked);
  let account = staffUsers.find((u) => u && u.user_id === form.userId);
  const created = !account;
  if (account) {
    Object.assign(account, { display_name: form.displayName, department: form.department, role, allowed_menus: allowed });
    if (passwordHash) account.password_hash = passwordHash;
  } else {
    account = { user_id: form.userId };
    if (passwordHash) account.password_hash = passwordHash;
    Object.assign(account, { display_name: form.displayName, department: form.department, role, can_edit: true, allowed_menus: allowed });
    staffUsers.push(account);
  }
  const body = {
    user_id: form.userId,
    password: form.password,
    display_name: form.displayName,
    department: form.department,
    company_name: '(주)오르벡스',
    role,
    can_edit: true,
    allowed_menus: allowed,
  };
  return { account, created, body };
}

/**
 * The notice after an account save.
 * @param {StaffForm} form
 */
export const staffSavedText = (form) =>
  `[${form.displayName} (${form.userId})] 계정의 메뉴 배분 권한(${form.ticked.length}개 화면)이 저장되었습니다.`;

/** @param {number} n */
export const previewText = (n) =>
  `체크된 ${n}개 메뉴 기준으로 좌측 메뉴 트리가 실시간 전환되었습니다. (상단 [미리보기 해제]로 복귀 가능)`;
