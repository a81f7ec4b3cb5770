// Entry module of the page: wires the modules together, starts the page in its fixed order and puts
// the page-global functions on window for the screens that call them by name.
import { getAuthHeaders, inferWhClient, loadLocalErpState, saveLocalErpState, applySettings, page, erp } from './core/state.js';
import { safeCloudFetch, setCloudBaseUrl } from './core/api.js';
import { CONFIG } from './core/config.js';
import { downloadCSV, installDelegation, showNotice } from './core/dom.js';
import { calcByteLen, comma, escapeHtml } from './core/helpers.js';
import { isSuperOrAdmin } from './core/menu.js';
import { renderDynamicScreen } from './screens/dispatch.js';
import {
  addHistoryItem, fetchWorkerStatus, initBarcodeScanner, initWorkerController, loadDashboardData, quickFillOrder,
  renderClientOrders,
} from './screens/home.js';
import {
  enterWorkstation, initAppModeSelector, initAuth, initClientVersion, showCloudHost, syncModeToWorker,
  updateModeVisuals, warmWorkstationFonts,
} from './screens/shell.js';
import { getEffectiveAllowedMenus, initSidebarControls, renderMenuTree, switchErpMenu } from './screens/sidebar.js';
import { initUpdater } from './screens/updater.js';

Object.assign(window, {
  getAuthHeaders, safeCloudFetch, loadLocalErpState, saveLocalErpState, showNotice, escapeHtml, comma, calcByteLen,
  inferWhClient, downloadCSV, isSuperOrAdmin, getEffectiveAllowedMenus, renderMenuTree, switchErpMenu,
  renderDynamicScreen, initSidebarControls, initClientVersion, initAppModeSelector, syncModeToWorker,
  updateModeVisuals, initAuth, enterWorkstation, initWorkerController, fetchWorkerStatus, initBarcodeScanner,
  addHistoryItem, loadDashboardData, renderClientOrders, quickFillOrder, initUpdater,
  brimvaultPage: page, brimvaultErp: erp,
});

async function start() {
  applySettings(CONFIG);
  setCloudBaseUrl(CONFIG.cloudBaseUrl);
  installDelegation();
  showCloudHost();
  await loadLocalErpState();
  void initClientVersion();
  initAppModeSelector();
  await initAuth();
  initBarcodeScanner();
  initUpdater();
  initSidebarControls();
  document.documentElement.dataset.ready = 'true';
  performance.mark('brimvault:ready');
  warmWorkstationFonts();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', () => void start());
} else {
  void start();
}
