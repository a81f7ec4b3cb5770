// The workstation side of the page, loaded while the login view waits (shell.js): entering and
// leaving the workstation, and the wiring of the home screen, the update line and the sidebar.
import { setText, setVisible, onAction } from '../core/dom.js';
import { isSuperOrAdmin, loginIdOf, openingMenu } from '../core/menu.js';
import { browserStores, clearSession, storeSession } from '../core/login.js';
import { page } from '../core/state.js';
import { dropPrefetchedDashboard, initBarcodeScanner, initWorkerController, prefetchDashboard } from './home.js';
import { initCutTextTitles } from './cut_text.js';
import { initNoticeHistory } from './notice_history.js';
import { changeMode } from './run_mode.js';
import { getEffectiveAllowedMenus, initSidebarControls, switchErpMenu } from './sidebar.js';
import { initUpdater } from './updater.js';

/**
 * @param {Record<string, any>} user
 * @param {string} token
 * @param {boolean} [keep] whether the session survives closing the window
 */
export async function enterWorkstation(user, token, keep = true) {
  page.currentStaff = user;
  storeSession(browserStores(), token, user, keep);
  const opening = openingMenu(getEffectiveAllowedMenus());
  if (opening === 'home-worker') prefetchDashboard();
  else dropPrefetchedDashboard();
  await changeMode(page.currentAppMode);
  setVisible('viewLogin', false);
  setVisible('viewWorkstation', true);

  const admin = isSuperOrAdmin(user);
  setText('staffDeptBadge', user.department || (admin ? '최고관리자' : '실무부서'));
  const shownName = user.display_name || loginIdOf(user) || '직원';
  setText('staffNameDisplay', `🏢 ${user.company_name || '(주)오르벡스'} [${shownName}]`);
  setVisible('staffProfile', true);
  setVisible('adminRolePreviewBar', admin);

  // Opening the menu draws the menu tree with it.
  switchErpMenu(opening);
  initWorkerController();
}

function logout() {
  clearSession(browserStores());
  page.currentStaff = null;
  page.previewOverrideMenus = null;
  setVisible('staffProfile', false);
  setVisible('btnResetPreviewPerm', false);
  setVisible('viewWorkstation', false);
  setVisible('viewLogin', true);
}

let wired = false;

export { dropPrefetchedDashboard, prefetchDashboard };

/** Wires the workstation's parts once, as its modules arrive. */
export function initWorkstation() {
  if (wired) return;
  wired = true;
  onAction('click', 'logout', () => logout());
  initBarcodeScanner();
  initUpdater();
  initSidebarControls();
  initNoticeHistory();
  initCutTextTitles();
}
