// The page shell on the start path: host facts, run mode, the login form and the session restore.
// Entering and leaving the workstation live in workstation.js, which loads while the login view
// waits, so the form works before the workstation's modules have arrived.
import { cloudJson, getLocalJson, postLocalForAnswer } from '../core/api.js';
import { byId, onAction, setText, showNotice } from '../core/dom.js';
import { handOverLoginForm } from '../core/form_guard.js';
import { hostOf } from '../core/helpers.js';
import { browserStores, decideLogin, loginFormError, storedSession, USER_KEY, verifyPassword } from '../core/login.js';
import { erp, localStateReady, page, settings } from '../core/state.js';

// The workstation's modules that the login view does not load, relative to this file. They are
// asked for together when the workstation starts loading, so their import chain costs one round
// trip instead of one per level (a test keeps this list equal to workstation.js's imports).
const WORKSTATION_MODULES = Object.freeze([
  './workstation.js', './home.js', './sidebar.js', './dispatch.js', './templates.js', './updater.js', './notice_history.js', './cut_text.js',
  '../core/home_logic.js',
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

/**
 * Asks the collector for a mode; the outcome says which mode it now has (see modeChangeOutcome).
 * @param {string} mode
 */
export async function syncModeToWorker(mode) {
  // The outcome's texts live with the collector panel's (core/home_logic.js), which the workstation
  // loads; asked for here rather than imported, it is one module fewer before the login form works.
  const [{ modeChangeOutcome }, answer] = await Promise.all([
    import('../core/home_logic.js'),
    postLocalForAnswer('/api/local/worker/mode', { mode }),
  ]);
  return modeChangeOutcome(mode, answer);
}

/**
 * Shows the mode the host took: the badge and banner follow its answer, never the ask. Without an
 * answer they stay as they were. Gives whether the host took the mode asked for.
 * @param {string} mode
 * @param {{notifySuccess?: boolean}} [options]
 */
export async function changeMode(mode, { notifySuccess = false } = {}) {
  const outcome = await syncModeToWorker(mode);
  if (outcome.mode) {
    page.currentAppMode = outcome.mode;
    markModeCards(outcome.mode);
    updateModeVisuals(outcome.mode);
  }
  if (!outcome.ok) showNotice(outcome.text, true);
  else if (notifySuccess) showNotice(outcome.text);
  return outcome.ok;
}

const BANNER_TEST =
  '🛡️ <strong>[가상 테스트 모드 가동 중]</strong> 주문·CS·반품·환불 수집 모니터링만 수행하며, ' +
  '<strong>실제 재고 차감 및 쇼핑몰 상태 변경은 100% 차단</strong>되어 안전합니다.';
const BANNER_PROD =
  '⚠️ <strong>[실서버 운영 모드 가동 중]</strong> 쇼핑몰 재고 연동 차감 및 송장/품절 처리 결과가 실서버에 실제 반영됩니다.';

/** @param {string} mode */
export function updateModeVisuals(mode) {
  const test = mode === 'TEST';
  const badge = byId('headerModeBadge');
  if (badge) {
    badge.textContent = test
      ? '🟡 [가상 테스트 모드] 안전 수집 중 • 재고 변동 차단됨'
      : '🔴 [실서버 운영 모드] 실시간 상용 연동 가동 중 (재고 반영)';
    badge.classList.toggle('badge-warning', test);
    badge.classList.toggle('badge-danger', !test);
  }
  const banner = byId('activeModeBanner');
  if (banner) {
    banner.innerHTML = test ? BANNER_TEST : BANNER_PROD;
    banner.classList.toggle('mode-banner-test', test);
    banner.classList.toggle('mode-banner-prod', !test);
  }
}

/** @param {string} mode */
function markModeCards(mode) {
  byId('modeCardTest')?.classList.toggle('active', mode === 'TEST');
  byId('modeCardProd')?.classList.toggle('active', mode === 'PROD');
}

export function initAppModeSelector() {
  // A card chosen before this ran is already checked: the cards and the page's mode follow it.
  const chosen = /** @type {HTMLInputElement|null} */ (document.querySelector('input[name="appMode"]:checked'));
  if (chosen?.value === 'PROD') {
    page.currentAppMode = 'PROD';
    markModeCards('PROD');
  }
  onAction('change', 'choose-mode', (el) => {
    const mode = /** @type {HTMLInputElement} */ (el).value === 'PROD' ? 'PROD' : 'TEST';
    // The choice applies to this page's own cloud calls; the collector's mode follows its answer.
    page.currentAppMode = mode;
    markModeCards(mode);
    void changeMode(mode);
  });
  onAction('click', 'switch-mode', () => {
    void changeMode(page.currentAppMode === 'TEST' ? 'PROD' : 'TEST', { notifySuccess: true });
  });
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
