// Entry module of the page: wires the login view first, then loads the stored state and the
// workstation's modules behind it. It only composes: the modules it starts do the work, and each
// imports what it uses, so nothing is put on `window`.
//
// Only what the login view needs is imported here: every module of this graph is fetched and run
// before the form works, so the workstation's modules stay out of it.
import { applySettings, localStateReady } from './core/state.js';
import { onCloudReachability, setCloudBaseUrl } from './core/api.js';
import { CONFIG } from './core/config.js';
import { installDelegation, setVisible } from './core/dom.js';
import { initAppModeSelector } from './screens/run_mode.js';
import {
  initClientVersion, loadWorkstation, restoreSession, showCloudHost, warmWorkstationFonts, wireLoginForm,
} from './screens/shell.js';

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
