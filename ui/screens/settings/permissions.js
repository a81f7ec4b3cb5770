// Staff accounts, department presets and menu grants, with a preview of a grant's menu tree
// (최고관리자 직원 계정 · 메뉴 권한 배분). Administrators only; the cloud refuses others as well.
// The plain password exists only in the request to the cloud; the account keeps its hash.
import { byId, onAction, setText, setVisible, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { ERP_MENU_CATALOG, isSuperOrAdmin } from '../../core/menu.js';
import { hashPassword } from '../../core/login.js';
import {
  ADMIN_ONLY_TEXT, applyStaffSave, editingTitle, grantCountText, presetMenuIds, previewText, readStaffForm, staffSavedText,
  tickedForGrants,
} from '../../core/settings_rules.js';
import { erp, page } from '../../core/state.js';
import { renderMenuTree } from '../sidebar.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, rowCheckHtml, tableBodyHtml } from '../kit/html.js';
import { checkedValues, drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { settingsTableHtml, supportBundleLinkHtml } from './common.js';

const MENU_GROUP = 'pm-menu';
const DEFAULT_TITLE = '👑 직원 메뉴 권한 상세 배분';
const NEW_TITLE = '👑 신규 직원 계정 생성 및 메뉴 배분';
const PRESETS = [['SALES', '영업 기본세트'], ['CS', 'CS 기본세트'], ['DESIGN', '디자인 기본세트'], ['ALL', '전체선택']];
const DEPARTMENTS = [['SALES', '영업팀 (SALES)'], ['CS', 'CS팀 (CS)'], ['DESIGN', '디자인팀 (DESIGN)'], ['ADMIN', '최고관리자 (ADMIN)']];

/** @type {() => boolean} */
let live = () => false;

/** @returns {Record<string, any>[]} */
function staffList() {
  if (!Array.isArray(erp.state.staffUsers)) erp.state.staffUsers = [];
  return erp.state.staffUsers;
}

const isAdmin = () => isSuperOrAdmin(page.currentStaff);

/** One box per menu, grouped by category in catalogue order. */
function checkboxGridHtml() {
  /** @type {Map<string, string[]>} */
  const groups = new Map();
  for (const m of ERP_MENU_CATALOG) {
    const boxes = groups.get(m.category) ?? [];
    boxes.push(`<label>${rowCheckHtml(MENU_GROUP, m.id, false)}<span>${e(m.title)}</span></label>`);
    groups.set(m.category, boxes);
  }
  return [...groups].map(([category, boxes]) => `<div class="perm-group"><h4>${e(category)}</h4>${boxes.join('')}</div>`).join('');
}

/** @param {HTMLElement} host */
export function renderSettingPermissions(host) {
  live = screenGuard(host);
  if (!isAdmin()) {
    host.innerHTML = `<div class="screen" data-screen="setting-permissions"><div class="glass-panel"><p class="admin-only">${e(ADMIN_ONLY_TEXT)}</p></div></div>`;
    return;
  }
  host.innerHTML = `<div class="screen settings-columns" data-screen="setting-permissions">
    <div class="glass-panel">
      <div class="panel-head"><h2>👥 임직원 계정 목록 (클릭하여 메뉴 배분 수정)</h2>
        <span class="head-actions">${supportBundleLinkHtml()}
        <button type="button" id="btnNewStaffForm" class="btn btn-small" data-action="pm-new">+ 신규 직원 추가</button></span></div>
      <p class="help-text">영업팀 · CS팀 · 디자인팀 직원을 등록하고 각 직원에게 노출될 실행 파일 메뉴를 자유롭게 배분합니다.</p>
      ${settingsTableHtml({ headers: ['아이디', '이름/직책', '부서', '배분 메뉴수', '관리'], bodyId: 'permUsersTbody', heightClass: 'scroll-500' })}
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2 id="permEditorTitle">${e(DEFAULT_TITLE)}</h2></div>
      <div class="preset-row">${PRESETS.map(([key, label]) => `<button type="button" class="btn btn-tiny" data-action="pm-preset" data-preset="${key}">${e(label)}</button>`).join('')}</div>
      <div class="staff-form">
        <input id="pmUserId" aria-label="로그인 아이디" class="field" placeholder="로그인 아이디 (예: sales_kim)" autocomplete="off">
        <input id="pmPass" aria-label="비밀번호" class="field" type="password" placeholder="비밀번호 (변경시 입력)" autocomplete="new-password">
        <input id="pmName" aria-label="부서/성명" class="field" placeholder="부서/성명 (예: 디자인팀/정하윤)">
        <select id="pmDept" aria-label="부서" class="field">${DEPARTMENTS.map(([v, t]) => `<option value="${v}">${e(t)}</option>`).join('')}</select>
      </div>
      <div id="permCheckboxesHost" class="perm-grid">${checkboxGridHtml()}</div>
      <div class="perm-buttons">
        <button type="button" id="btnSaveStaffPerm" class="btn btn-primary" data-action="pm-save">💾 계정 및 메뉴 배분 권한 즉시 저장</button>
        <button type="button" id="btnPreviewSelectedStaff" class="btn" data-action="pm-preview">👁️ 이 직원의 화면 미리보기</button>
      </div>
    </div>
  </div>`;
  drawAccounts();
  if (staffList().length > 2) selectStaffForEdit(2);
}

function drawAccounts() {
  drawInto(live, 'permUsersTbody', tableBodyHtml(staffList(), (u, i) => `<tr>
      <td><strong>${e(u?.user_id)}</strong></td>
      <td>${e(u?.display_name)}</td>
      <td>${badgeHtml(u?.department, 'dept')}</td>
      <td>${badgeHtml(grantCountText(u?.allowed_menus), 'primary')}</td>
      <td><button type="button" class="btn btn-tiny" data-action="pm-edit" data-index="${i}">권한수정</button></td>
    </tr>`, { colspan: 5, emptyText: '등록된 직원 계정이 없습니다.' }));
}

/** @param {readonly string[]} ids exactly these boxes are ticked */
function tickBoxes(ids) {
  const want = new Set(ids);
  for (const box of /** @type {NodeListOf<HTMLInputElement>} */ (document.querySelectorAll(`input[data-check-item="${MENU_GROUP}"]`))) {
    box.checked = want.has(box.value);
  }
}

/** @param {string} id @param {string} value */
function setField(id, value) {
  const el = /** @type {HTMLInputElement|HTMLSelectElement|null} */ (byId(id));
  if (el) el.value = value;
}

/**
 * Ticks the boxes of a preset: every menu for "ALL", a department's preset, none for other keys.
 * @param {string} key
 */
export function applyDeptPresetToForm(key) {
  if (!isAdmin()) return;
  tickBoxes(presetMenuIds(key));
}

/**
 * Opens an account of the list in the editor; an index with no account does nothing.
 * @param {number} index
 */
export function selectStaffForEdit(index) {
  if (!isAdmin()) return;
  const account = staffList()[index];
  if (!account) return;
  setField('pmUserId', String(account.user_id ?? ''));
  setField('pmPass', '');
  setField('pmName', String(account.display_name ?? ''));
  const dept = /** @type {HTMLSelectElement|null} */ (byId('pmDept'));
  if (dept) {
    dept.value = String(account.department || 'SALES');
    if (dept.value === '') dept.value = 'SALES';
  }
  tickBoxes(tickedForGrants(account.allowed_menus));
  setText('permEditorTitle', editingTitle(account));
}

function newStaffForm() {
  for (const id of ['pmUserId', 'pmPass', 'pmName']) setField(id, '');
  setField('pmDept', 'SALES');
  applyDeptPresetToForm('SALES');
  setText('permEditorTitle', NEW_TITLE);
}

async function saveStaff() {
  if (!isAdmin()) {
    showNotice(ADMIN_ONLY_TEXT, true);
    return;
  }
  const read = readStaffForm({
    userId: fieldValue('pmUserId'), password: fieldValue('pmPass'), displayName: fieldValue('pmName'),
    department: fieldValue('pmDept') || 'SALES', ticked: checkedValues(MENU_GROUP),
  });
  if ('error' in read) {
    showNotice(read.error, true);
    return;
  }
  const { form } = read;
  const hash = form.password ? await hashPassword(form.password) : null;
  const { body } = applyStaffSave(staffList(), form, hash);
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite('/api/v1/erp/admin/users', body);
  setField('pmPass', '');
  drawAccounts();
  renderMenuTree();
  noticeStep({ what: `[${form.displayName} (${form.userId})] 계정 저장`, successText: staffSavedText(form), cloud, localSaved, keptLocal: true });
}

function previewTicked() {
  if (!isAdmin()) return;
  const ticked = checkedValues(MENU_GROUP);
  if (ticked.length === 0) {
    showNotice('미리보기할 메뉴를 1개 이상 체크하세요.', true);
    return;
  }
  page.previewOverrideMenus = ticked;
  setVisible('btnResetPreviewPerm', true);
  renderMenuTree();
  showNotice(previewText(ticked.length));
}

onAction('click', 'pm-new', () => newStaffForm());
onAction('click', 'pm-preset', (el) => applyDeptPresetToForm(el.dataset.preset ?? ''));
onAction('click', 'pm-edit', (el) => selectStaffForEdit(Number(el.dataset.index)));
onAction('click', 'pm-save', () => saveStaff());
onAction('click', 'pm-preview', () => previewTicked());
