// The run mode on the page: the mode cards of the login view, the header badge and banner, and
// asking the collector for a mode. Both the login view and the workstation use it, so it is a
// module of its own on the start path rather than part of either.
import { postLocalForAnswer } from '../core/api.js';
import { byId, onAction, showNotice } from '../core/dom.js';
import { page } from '../core/state.js';

/**
 * Asks the collector for a mode; the outcome says which mode it now has (see modeChangeOutcome).
 * @param {string} mode
 */
export async function syncModeToWorker(mode) {
  // The outcome's texts live with the collector panel's (core/home_rules.js), which the workstation
  // loads; asked for here rather than imported, it is one module fewer before the login form works.
  const [{ modeChangeOutcome }, answer] = await Promise.all([
    import('../core/home_rules.js'),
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
