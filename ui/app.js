// Entry module of the page: wires the login view first, then loads the stored state and the
// workstation's modules behind it, and puts the page-global functions on window for the screens that
// call them by name (the workstation's own are added when its modules arrive, screens/workstation.js).
//
// Only what the login view needs is imported here: every module of this graph is fetched and run
// before the form works, so the workstation's modules stay out of it.
import { getAuthHeaders, inferWhClient, loadLocalErpState, localStateReady, saveLocalErpState, applySettings, page, erp } from './core/state.js';
import { onCloudReachability, safeCloudFetch, setCloudBaseUrl } from './core/api.js';
import { CONFIG } from './core/config.js';
import { downloadCSV, installDelegation, setVisible, showNotice } from './core/dom.js';
import { calcByteLen, comma, escapeHtml } from './core/helpers.js';
import { isSuperOrAdmin } from './core/menu.js';
import {
  initAppModeSelector, initAuth, initClientVersion, loadWorkstation, restoreSession, showCloudHost, syncModeToWorker,
  updateModeVisuals, warmWorkstationFonts, wireLoginForm,
} from './screens/shell.js';

Object.assign(window, {
  getAuthHeaders, safeCloudFetch, loadLocalErpState, saveLocalErpState, showNotice, escapeHtml, comma, calcByteLen,
  inferWhClient, downloadCSV, isSuperOrAdmin, initClientVersion, initAppModeSelector, syncModeToWorker,
  updateModeVisuals, initAuth, brimvaultPage: page, brimvaultErp: erp,
});

function markReady() {
  document.documentElement.dataset.ready = 'true';
  performance.mark('brimvault:ready');
}

// The form works before the stored state and the host facts are in: a login waits for the state
// itself (shell.js). Without a kept session the page is marked ready as soon as the form is wired,
// and what the form does not need is started after the mark; a kept session is restored once the
// state and the workstation are in, and the mark follows it.
function start() {
  applySettings(CONFIG);
  setCloudBaseUrl(CONFIG.cloudBaseUrl);
  // Shown while the cloud does not answer; the next answer of any kind takes it away.
  onCloudReachability((reachable) => setVisible('cloudLinkBadge', !reachable));
  installDelegation();
  initAppModeSelector();
  const kept = wireLoginForm();
  if (!kept) markReady();
  showCloudHost();
  void localStateReady();
  void initClientVersion();
  // A failed load shows with the next login, which waits for it.
  loadWorkstation().catch(() => {});
  if (!kept) {
    warmWorkstationFonts();
    return;
  }
  restoreSession(kept)
    .catch(() => {})
    .finally(() => {
      markReady();
      warmWorkstationFonts();
    });
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start);
} else {
  start();
}
