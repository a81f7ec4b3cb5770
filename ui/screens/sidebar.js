// The sidebar and workspace switch: menu tree with counts and quick search, the administrator's
// preview bar, and opening a menu.
import { byId, onAction, setText, setVisible, showNotice } from '../core/dom.js';
import { effectiveMenus, firstMatch, menuEntry, menuGroups, menuKeyTarget, previewListFor } from '../core/menu.js';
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
  // A new screen starts at its top, and the keyboard starts at its heading, not back at the page.
  const body = byId('workspaceBody');
  if (body) body.scrollTop = 0;
  focusScreenHeading();
}

/** Moves the keyboard to the open screen's heading (also the skip link's target). */
export function focusScreenHeading() {
  byId('activeMenuTitle')?.focus({ preventScroll: true });
}

/** @returns {HTMLElement[]} */
const menuButtons = () => [...document.querySelectorAll('#erpMenuTree [data-action="open-menu"]')].map((el) => /** @type {HTMLElement} */ (el));

/**
 * Arrow keys walk the search field and the listed entries; Enter in the field opens the first match.
 * @param {KeyboardEvent} event
 */
function menuKeys(event) {
  const target = event.target instanceof HTMLElement ? event.target : null;
  if (!target || event.isComposing) return;
  const inField = target.id === 'menuQuickSearch';
  if (inField && event.key === 'Enter') {
    event.preventDefault();
    const first = firstMatch(menuGroups(getEffectiveAllowedMenus(), searchText()));
    if (first) switchErpMenu(first);
    return;
  }
  const buttons = menuButtons();
  const index = inField ? -1 : buttons.indexOf(target);
  if (!inField && index < 0) return;
  const next = menuKeyTarget(buttons.length, index, event.key);
  if (next === null) return;
  event.preventDefault();
  (next < 0 ? byId('menuQuickSearch') : buttons[next])?.focus();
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
  onAction('click', 'skip-to-screen', (_el, event) => {
    event.preventDefault();
    focusScreenHeading();
  });
  byId('menuQuickSearch')?.addEventListener('keydown', menuKeys);
  byId('erpMenuTree')?.addEventListener('keydown', menuKeys);
}
