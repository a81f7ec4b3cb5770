// The sidebar and workspace switch: menu tree with counts and quick search, the administrator's
// preview bar, and opening a menu.
import { byId, onAction, setText, setVisible, showNotice } from '../core/dom.js';
import { effectiveMenus, menuEntry, menuGroups, previewListFor } from '../core/menu.js';
import { erp, page } from '../core/state.js';
import { renderDynamicScreen } from './dispatch.js';
import { loadDashboardData } from './home.js';
import { menuTreeHtml } from './templates.js';

/** @returns {string[]} */
export function getEffectiveAllowedMenus() {
  const staffUsers = Array.isArray(erp.state.staffUsers) ? erp.state.staffUsers : [];
  return effectiveMenus({ staff: page.currentStaff, preview: page.previewOverrideMenus, staffUsers });
}

/** @param {string} [filterText] */
export function renderMenuTree(filterText = '') {
  const allowed = getEffectiveAllowedMenus();
  setText('cAllowedMenuCount', `${allowed.length}개 메뉴`);
  const tree = byId('erpMenuTree');
  if (tree) tree.innerHTML = menuTreeHtml(menuGroups(allowed, filterText), page.activeMenuId);
}

const searchText = () => /** @type {HTMLInputElement|null} */ (byId('menuQuickSearch'))?.value.trim() ?? '';

/** @param {string} menuId */
export function switchErpMenu(menuId) {
  page.activeMenuId = menuId;
  const entry = menuEntry(menuId);
  setText('activeMenuCategory', entry.category);
  setText('activeMenuTitle', entry.title);
  setText('activeMenuDeptBadge', entry.dept);
  renderMenuTree(searchText());
  const home = menuId === 'home-worker';
  setVisible('screen-home-worker', home);
  const host = byId('dynamicErpScreenHost');
  setVisible(host, !home);
  if (home) {
    void loadDashboardData();
  } else if (host) {
    void renderDynamicScreen(menuId, host);
  }
}

/** @param {string} key "ALL", "SALES", "CS" or "DESIGN" */
function previewDepartment(key) {
  page.previewOverrideMenus = previewListFor(key);
  const on = page.previewOverrideMenus !== null;
  setVisible('btnResetPreviewPerm', on);
  showNotice(on ? `[${key}] 부서 직원에게 보이는 메뉴 화면으로 미리보기 중입니다.` : '최고관리자 전체 메뉴 보기로 복귀했습니다.');
  renderMenuTree();
  const allowed = getEffectiveAllowedMenus();
  if (!allowed.includes(page.activeMenuId) && allowed.length > 0) switchErpMenu(allowed[0]);
}

export function resetPreview() {
  page.previewOverrideMenus = null;
  setVisible('btnResetPreviewPerm', false);
  renderMenuTree();
  showNotice('미리보기가 해제되었습니다.');
}

export function initSidebarControls() {
  onAction('input', 'menu-search', () => renderMenuTree(searchText()));
  onAction('click', 'preview', (el) => previewDepartment(el.dataset.previewKey ?? 'ALL'));
  onAction('click', 'reset-preview', () => resetPreview());
  onAction('click', 'open-menu', (el) => switchErpMenu(el.dataset.menuId ?? 'home-worker'));
}
