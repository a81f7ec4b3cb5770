// What the home screen shows, computed from the worker status, the clock tick and the updater status;
// no DOM, no clock of its own.
import { twoDigits } from './helpers.js';

/**
 * @typedef {{state?: string, interval_min?: number, next_in_sec?: number, last_sync_at?: string,
 *   orders_count?: number, cs_count?: number, returns_count?: number, refunds_count?: number,
 *   logs?: string[], last_error?: string, last_cycle_malls?: MallResult[], pending_orders?: number}} WorkerStatus
 * @typedef {{m_name?: string, adapter?: string, live?: boolean, fetch_ok?: boolean, orders?: number,
 *   error?: string}} MallResult
 */

export const WORKER_PAUSED_TEXT = '일시 정지됨 (수동 실행만 가능)';
export const WORKER_LOST_TEXT = '연결 끊김 (로컬 워커 응답 없음)';
export const LAST_CYCLE_FAILED = '⚠️ 최근 수집 실패';

/**
 * The collector panel's texts for one status answer; `logs` is null when the terminal should keep
 * what it shows. `badge` is the status badge's look: 'running', 'paused' or 'lost'.
 * @param {WorkerStatus} status
 */
export function workerPanelView(status) {
  const count = (/** @type {unknown} */ n) => `${n ?? 0}건`;
  const intervalMin = Number(status.interval_min ?? 0);
  const paused = !(intervalMin > 0);
  let statusText = `가동 중 (${status.interval_min}분 주기)`;
  if (status.state === 'RUNNING') statusText = '통신 진행 중...';
  else if (paused) statusText = WORKER_PAUSED_TEXT;
  const last = status.last_sync_at ? String(status.last_sync_at) : '-';
  const lastError = typeof status.last_error === 'string' ? status.last_error : '';
  return {
    intervalMin,
    secondsLeft: Number(status.next_in_sec ?? 0),
    statusText,
    badge: paused && status.state !== 'RUNNING' ? 'paused' : 'running',
    lastSync: lastError ? `${last} · ${LAST_CYCLE_FAILED}` : last,
    lastError,
    orders: count(status.orders_count),
    cs: count(status.cs_count),
    returns: count(status.returns_count),
    refunds: count(status.refunds_count),
    logs: Array.isArray(status.logs) && status.logs.length > 0 ? status.logs.map(String) : null,
    // Collected orders the cloud has not taken yet: shown only while there are some.
    pending: Number(status.pending_orders ?? 0) > 0 ? `미전송 주문 ${Number(status.pending_orders)}건` : '',
  };
}

/**
 * The accounts the last cycle collected from the marketplace itself (with this PC's keys), one line
 * each: the orders it read, or why it read none and what to do. Simulated accounts are not listed.
 * @param {WorkerStatus} status
 * @returns {{name: string, ok: boolean, text: string}[]}
 */
export function liveMallLines(status) {
  const results = Array.isArray(status.last_cycle_malls) ? status.last_cycle_malls : [];
  return results
    .filter((r) => r && typeof r === 'object' && r.live === true)
    .map((r) => {
      const name = String(r.m_name ?? '');
      if (r.fetch_ok === true) return { name, ok: true, text: `실연동 주문 ${Number(r.orders ?? 0)}건 수집` };
      return { name, ok: false, text: `⚠️ ${String(r.error ?? '') || '수집 실패'}` };
    });
}

/**
 * One tick of the countdown: the seconds left afterwards and the text to show (null: leave it).
 * @param {number} intervalMin
 * @param {number} secondsLeft
 * @returns {{secondsLeft: number, text: string|null}}
 */
export function countdownTick(intervalMin, secondsLeft) {
  if (intervalMin <= 0) return { secondsLeft, text: '일시정지' };
  if (secondsLeft <= 0) return { secondsLeft, text: null };
  const left = secondsLeft - 1;
  return { secondsLeft: left, text: `${twoDigits(Math.floor(left / 60))}분 ${twoDigits(left % 60)}초 후` };
}

/**
 * The history line of a successful scan.
 * @param {string} mode
 * @param {string} tracking
 * @param {string} orderId
 */
export function scanSuccessText(mode, tracking, orderId) {
  return `[${mode === 'PROD' ? '실서버' : '테스트'}] 송장 [${tracking}] -> 주문 [${orderId}] 완료`;
}

/**
 * @typedef {{update_available?: boolean, latest_version?: string, updating?: boolean, phase?: string,
 *   download?: {received_bytes?: number, expected_bytes?: number}|null, error?: string|null}} UpdaterStatus
 */

/**
 * The update toast for one updater status: shown while a newer version is on offer, its bar at the
 * share of the download received so far, and the host's reason when it refused to install
 * (`error`: "" when there is none).
 * @param {UpdaterStatus|null} status
 * @param {string} currentVersion
 * @returns {{visible: boolean, percent: number, version: string, error: string}}
 */
export function updateToastView(status, currentVersion) {
  if (!status || !status.update_available || !status.latest_version || status.latest_version === currentVersion) {
    return { visible: false, percent: 0, version: '', error: '' };
  }
  const error = typeof status.error === 'string' ? status.error : '';
  let percent = 0;
  const dl = status.download;
  if (status.phase === 'verifying' || status.phase === 'restarting') percent = 100;
  else if (dl && Number(dl.expected_bytes) > 0) {
    percent = Math.min(100, Math.max(0, Math.floor((Number(dl.received_bytes ?? 0) * 100) / Number(dl.expected_bytes))));
  }
  return { visible: true, percent, version: String(status.latest_version), error };
}

/** The panel when the status route did not answer: no figures are guessed. */
export function workerLostView() {
  return { statusText: WORKER_LOST_TEXT, badge: 'lost', countdown: '-' };
}

/**
 * The footer's update line for one updater status (null: the host did not answer).
 * @param {UpdaterStatus & {checked?: boolean}|null} status
 * @param {string} currentVersion
 * @returns {{text: string, isError: boolean}}
 */
export function updateLineView(status, currentVersion) {
  if (!status || typeof status !== 'object') {
    return { text: '업데이트 상태를 확인할 수 없습니다 (로컬 호스트 응답 없음)', isError: true };
  }
  const latest = String(status.latest_version ?? '');
  if (status.phase === 'failed') return { text: `신규 버전(v${latest}) 업데이트 실패 - 다시 시도해 주세요`, isError: true };
  if (status.updating) {
    const view = updateToastView(status, currentVersion);
    if (status.phase === 'downloading') return { text: `신규 버전(v${latest}) 다운로드 중... ${view.percent}%`, isError: false };
    return { text: `신규 버전(v${latest}) 설치 준비 중...`, isError: false };
  }
  if (status.update_available && latest && latest !== currentVersion) {
    return { text: `신규 버전(v${latest}) 업데이트 준비됨`, isError: false };
  }
  if (!status.checked) return { text: `업데이트 서버 확인 전 (현재 v${currentVersion})`, isError: false };
  return { text: `현재 최신 통합 버전(v${currentVersion}) 실행 중`, isError: false };
}

export const MODE_UNANSWERED_TEXT = '로컬 수집 워커가 응답하지 않아 운영 모드를 전환하지 못했습니다.';

/**
 * What a mode change came to, from the host's answer (null: no answer). `mode` is the mode the
 * host now has (null when unknown); `ok` only when it took the mode that was asked for.
 * @param {string} asked
 * @param {{ok: boolean, data: any}|null} answer
 * @returns {{mode: 'TEST'|'PROD'|null, ok: boolean, text: string}}
 */
export function modeChangeOutcome(asked, answer) {
  if (!answer) return { mode: null, ok: false, text: MODE_UNANSWERED_TEXT };
  const taken = answer.data && typeof answer.data === 'object' ? answer.data.mode : undefined;
  const mode = taken === 'TEST' || taken === 'PROD' ? taken : null;
  if (answer.ok && answer.data?.success === true && mode === asked) {
    return { mode, ok: true, text: mode === 'TEST' ? '가상 테스트 안전 모드로 전환되었습니다.' : '실서버 상용 연동 모드로 전환되었습니다.' };
  }
  const now = mode === 'PROD' ? '실서버 운영 모드' : mode === 'TEST' ? '가상 테스트 모드' : '알 수 없음';
  return { mode, ok: false, text: `로컬 수집 워커가 운영 모드 전환을 거부했습니다. (현재: ${now})` };
}

/**
 * What an interval change came to (null: no answer).
 * @param {{ok: boolean, data: any}|null} answer
 * @returns {{ok: boolean, text: string}}
 */
export function intervalChangeOutcome(answer) {
  if (!answer) return { ok: false, text: '로컬 수집 워커가 응답하지 않아 수집 주기를 변경하지 못했습니다.' };
  if (answer.ok && answer.data?.success === true) return { ok: true, text: '' };
  return { ok: false, text: '로컬 수집 워커가 수집 주기 변경을 거부했습니다.' };
}
