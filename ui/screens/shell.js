// The page shell on the start path: host facts, the login form and the session restore (the run
// mode is screens/run_mode.js).
// Entering and leaving the workstation live in workstation.js, which loads while the login view
// waits, so the form works before the workstation's modules have arrived.
import { cloudJson, getLocalJson } from '../core/api.js';
import { byId, onAction, setText } from '../core/dom.js';
import { handOverLoginForm } from '../core/form_guard.js';
import { hostOf } from '../core/helpers.js';
import { browserStores, decideLogin, loginFormError, storedSession, USER_KEY, verifyPassword } from '../core/login.js';
import { erp, localStateReady, page, settings } from '../core/state.js';

// The workstation's modules that the login view does not load, relative to this file. They are
// asked for together when the workstation starts loading, so their import chain costs one round
// trip instead of one per level (a test keeps this list equal to workstation.js's imports).
const WORKSTATION_MODULES = Object.freeze([
  './workstation.js', './home.js', './sidebar.js', './dispatch.js', './templates.js', './updater.js', './notice_history.js', './cut_text.js',
  '../core/home_rules.js',
]);

/** @type {Promise<typeof import('./workstation.js')>|null} */
let workstationLoad = null;

/**
 * Loads the workstation's modules once (they wire their parts as they arrive); later calls wait for
 * the same load.
 */
export function loadWorkstation() {
  if (workstationLoad) return workstationLoad;
  for (const rel of WORKSTATION_MODULES) {
    const link = document.createElement('link');
    link.rel = 'modulepreload';
    link.href = new URL(rel, import.meta.url).pathname;
    document.head.append(link);
  }
  workstationLoad = import('./workstation.js').then((module) => {
    module.initWorkstation();
    return module;
  });
  return workstationLoad;
}

export async function initClientVersion() {
  const info = await getLocalJson('/api/local/version');
  if (!info || typeof info !== 'object') return;
  if (info.version) setText('versionBadge', `v${info.version}`);
  page.clientSysInfo = {
    hostname: info.hostname || 'DESKTOP-CLIENT',
    os: info.os || 'windows/amd64',
    version: info.version || '2.2.0',
  };
  setText('clientHostname', String(info.hostname ?? ''));
}

const input = (/** @type {string} */ id) => /** @type {HTMLInputElement|null} */ (byId(id));

/** @param {string} message */
function showLoginError(message) {
  const box = byId('cLoginError');
  if (!box) return;
  box.textContent = message;
  box.hidden = false;
}

async function submitLogin() {
  const errorBox = byId('cLoginError');
  if (errorBox) errorBox.hidden = true;
  const id = input('cUser')?.value.trim() ?? '';
  const password = input('cPass')?.value.trim() ?? '';
  const formError = loginFormError(password);
  if (formError) {
    showLoginError(formError);
    return;
  }
  const chosen = /** @type {HTMLInputElement|null} */ (document.querySelector('input[name="appMode"]:checked'));
  page.currentAppMode = chosen?.value === 'PROD' ? 'PROD' : 'TEST';
  const submit = /** @type {HTMLButtonElement|null} */ (byId('btnLoginSubmit'));
  if (submit) submit.disabled = true;
  performance.mark('brimvault:login-submit');
  // The home screen's two reads need no token: they travel with the login call instead of after it,
  // and are dropped when the login fails or the user opens another menu first.
  const workstation = loadWorkstation();
  workstation.then((m) => m.prefetchDashboard()).catch(() => {});
  try {
    // The cloud call goes out at once; the stored document (the local accounts) and the
    // workstation's modules are usually in by the time it answers.
    const answer = await cloudJson('/api/v1/auth/login', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: id, password }),
    });
    await localStateReady();
    const grant = await decideLogin({
      answer,
      staffUsers: Array.isArray(erp.state.staffUsers) ? erp.state.staffUsers : [],
      id,
      password,
      defaultStaffPassword: settings.defaultStaffPassword,
      verify: verifyPassword,
      nowMs: Date.now(),
    });
    const { enterWorkstation } = await workstation;
    await enterWorkstation(grant.user, grant.token, input('rememberMe')?.checked ?? true);
  } catch (err) {
    workstation.then((m) => m.dropPrefetchedDashboard()).catch(() => {});
    showLoginError(err instanceof Error ? err.message : String(err));
  } finally {
    if (submit) submit.disabled = false;
  }
}

/** @param {'admin' | 'company'} which */
function quickLogin(which) {
  const preset = settings.quickLogin[which];
  if (!preset) return;
  const user = input('cUser');
  const pass = input('cPass');
  if (user) user.value = preset.userId;
  if (pass) pass.value = preset.password;
}

/**
 * Wires the login form and the quick-login buttons. Gives the kept session to restore, or null when
 * there is none: the form then works from here on, and a submit held by the form guard runs now.
 * @returns {{token: string, user: Record<string, any>}|null}
 */
export function wireLoginForm() {
  onAction('submit', 'login', () => submitLogin());
  onAction('click', 'quick-login', (el) => quickLogin(el.dataset.preset === 'company' ? 'company' : 'admin'));
  const kept = storedSession(browserStores());
  if (!kept) handOverLoginForm(() => void submitLogin());
  return kept;
}

/**
 * Restores a kept session once the stored document and the workstation's modules are in, then
 * hands the form over; also when the restore fails, so the login view never keeps holding submits.
 * @param {{token: string, user: Record<string, any>}} kept
 */
export async function restoreSession(kept) {
  try {
    await localStateReady();
    const { enterWorkstation } = await loadWorkstation();
    await enterWorkstation(kept.user, kept.token, browserStores().local.getItem(USER_KEY) !== null);
  } finally {
    handOverLoginForm(() => void submitLogin());
  }
}

/** Wires the login form and restores a kept session; resolves once the form works or the session is in. */
export async function initAuth() {
  const kept = wireLoginForm();
  if (kept) await restoreSession(kept);
}

/** The footer names the cloud server the build talks to. */
export function showCloudHost() {
  setText('cloudHostName', hostOf(settings.cloudBaseUrl) || '-');
}

// Faces the workstation draws with that the login view does not: counters and menu counts.
const WORKSTATION_FACES = Object.freeze(['500 1em Inter', '800 1em Inter']);

/**
 * Fetches the workstation's own faces while the login view waits for the user, so the home screen
 * is laid out once with them rather than again when they arrive after it is shown.
 */
export function warmWorkstationFonts() {
  for (const face of WORKSTATION_FACES) document.fonts.load(face).catch(() => {});
}
