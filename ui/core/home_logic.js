// What the home screen shows, computed from the worker status, the clock tick and the updater status;
// no DOM, no clock of its own.
import { twoDigits } from './helpers.js';

/**
 * @typedef {{state?: string, interval_min?: number, next_in_sec?: number, last_sync_at?: string,
 *   orders_count?: number, cs_count?: number, returns_count?: number, refunds_count?: number,
 *   logs?: string[]}} WorkerStatus
 */

/**
 * The collector panel's texts for one status answer; `logs` is null when the terminal should keep
 * what it shows.
 * @param {WorkerStatus} status
 */
export function workerPanelView(status) {
  const count = (/** @type {unknown} */ n) => `${n ?? 0}건`;
  return {
    intervalMin: Number(status.interval_min ?? 0),
    secondsLeft: Number(status.next_in_sec ?? 0),
    statusText: status.state === 'RUNNING' ? '통신 진행 중...' : `가동 중 (${status.interval_min}분 주기)`,
    lastSync: status.last_sync_at ? String(status.last_sync_at) : '-',
    orders: count(status.orders_count),
    cs: count(status.cs_count),
    returns: count(status.returns_count),
    refunds: count(status.refunds_count),
    logs: Array.isArray(status.logs) && status.logs.length > 0 ? status.logs.map(String) : null,
  };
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
 *   download?: {received_bytes?: number, expected_bytes?: number}|null}} UpdaterStatus
 */

/**
 * The update toast for one updater status: shown while a newer version is on offer, its bar at the
 * share of the download received so far.
 * @param {UpdaterStatus|null} status
 * @param {string} currentVersion
 * @returns {{visible: boolean, percent: number, version: string}}
 */
export function updateToastView(status, currentVersion) {
  if (!status || !status.update_available || !status.latest_version || status.latest_version === currentVersion) {
    return { visible: false, percent: 0, version: '' };
  }
  let percent = 0;
  const dl = status.download;
  if (status.phase === 'verifying' || status.phase === 'restarting') percent = 100;
  else if (dl && Number(dl.expected_bytes) > 0) {
    percent = Math.min(100, Math.max(0, Math.floor((Number(dl.received_bytes ?? 0) * 100) / Number(dl.expected_bytes))));
  }
  return { visible: true, percent, version: String(status.latest_version) };
}
