// The home screen: collector panel (status poll, countdown, interval, trigger, log), day figures,
// barcode invoice scan and the order table.
import { cloudJson, getLocalJson, postLocal, postLocalForAnswer, safeCloudFetch } from '../core/api.js';
import { byId, onAction, setText, showNotice } from '../core/dom.js';
import { clockText } from '../core/helpers.js';
import {
  countdownTick, intervalChangeOutcome, liveMallLines, scanSuccessText, workerLostView, workerPanelView,
} from '../core/home_rules.js';
import { getAuthHeaders, page } from '../core/state.js';
import { historyItemHtml, liveMallsHtml, orderRowsHtml, terminalHtml } from './templates.js';

const POLL_MS = 3000;
const TICK_MS = 1000;
const TRIGGER_LOCK_MS = 1500;

const panel = {
  intervalMin: 10,
  secondsLeft: 0,
  /** @type {ReturnType<typeof setInterval>|undefined} */
  countdownTimer: undefined,
  /** @type {ReturnType<typeof setInterval>|undefined} */
  pollTimer: undefined,
  // The status route did not answer: the countdown stops until it answers again.
  lost: false,
};

/** @param {'running'|'paused'|'lost'} look */
function showBadge(look) {
  const badge = byId('workerStatusText')?.parentElement;
  if (!badge) return;
  badge.classList.toggle('badge-success', look === 'running');
  badge.classList.toggle('badge-warning', look === 'paused');
  badge.classList.toggle('badge-danger', look === 'lost');
  badge.dataset.look = look;
}

export async function fetchWorkerStatus() {
  const status = await getLocalJson('/api/local/worker/status');
  if (!status || typeof status !== 'object') {
    // Not the page's built-in "가동 중" and a countdown running on: the collector may be gone.
    const lost = workerLostView();
    panel.lost = true;
    setText('workerStatusText', lost.statusText);
    setText('workerCountdown', lost.countdown);
    showBadge('lost');
    return;
  }
  panel.lost = false;
  const view = workerPanelView(status);
  panel.intervalMin = view.intervalMin;
  panel.secondsLeft = view.secondsLeft;
  setText('workerStatusText', view.statusText);
  showBadge(view.badge === 'paused' ? 'paused' : 'running');
  setText('workerLastSync', view.lastSync);
  const last = byId('workerLastSync');
  if (last) last.title = view.lastError;
  setText('workerOrdersTotal', view.orders);
  setText('workerCSTotal', view.cs);
  setText('workerReturnsTotal', view.returns);
  setText('workerRefundsTotal', view.refunds);
  const pending = byId('workerPending');
  if (pending) {
    pending.hidden = view.pending === '';
    pending.textContent = view.pending;
  }
  const live = byId('workerLiveMalls');
  if (live) {
    const lines = liveMallLines(status);
    live.hidden = lines.length === 0;
    live.innerHTML = liveMallsHtml(lines);
  }
  const terminal = byId('workerTerminal');
  if (terminal && view.logs) {
    terminal.innerHTML = terminalHtml(view.logs);
    terminal.scrollTop = terminal.scrollHeight;
  }
}

function tickCountdown() {
  if (!byId('workerCountdown') || panel.lost) return;
  const next = countdownTick(panel.intervalMin, panel.secondsLeft);
  panel.secondsLeft = next.secondsLeft;
  if (next.text !== null) setText('workerCountdown', next.text);
}

/** @param {HTMLElement} button */
async function triggerSync(button) {
  if (!(button instanceof HTMLButtonElement)) return;
  button.disabled = true;
  await postLocal('/api/local/worker/trigger');
  setTimeout(() => {
    button.disabled = false;
    void fetchWorkerStatus();
  }, TRIGGER_LOCK_MS);
}

/** @param {HTMLElement} button */
async function setWorkerInterval(button) {
  const answer = await postLocalForAnswer('/api/local/worker/interval', { interval_min: Number(button.dataset.minutes) });
  const outcome = intervalChangeOutcome(answer);
  // The buttons show the interval the host took, never just the click.
  if (outcome.ok) {
    for (const b of document.querySelectorAll('[data-action="set-interval"]')) b.classList.toggle('active', b === button);
  } else {
    showNotice(outcome.text, true);
  }
  await fetchWorkerStatus();
}

/** Called at each login: the handlers replace earlier ones and the timers restart, never double. */
export function initWorkerController() {
  onAction('click', 'trigger-sync', triggerSync);
  onAction('click', 'set-interval', setWorkerInterval);
  clearInterval(panel.countdownTimer);
  panel.countdownTimer = setInterval(tickCountdown, TICK_MS);
  void fetchWorkerStatus();
  clearInterval(panel.pollTimer);
  panel.pollTimer = setInterval(() => void fetchWorkerStatus(), POLL_MS);
}

/**
 * @param {string} text
 * @param {boolean} ok
 */
export function addHistoryItem(text, ok) {
  const box = byId('scanHistoryBox');
  if (box) box.insertAdjacentHTML('afterbegin', historyItemHtml(ok, clockText(new Date()), text));
}

/** @param {Record<string, any>[]} orders */
export function renderClientOrders(orders) {
  const body = byId('cOrdersTbody');
  if (body) body.innerHTML = orderRowsHtml(orders);
}

const readDashboard = () =>
  Promise.all([safeCloudFetch('/api/v1/dashboard/stats'), safeCloudFetch('/api/v1/orders?status=ALL')]);

/** @type {ReturnType<typeof readDashboard>|null} */
let earlyReads = null;

/**
 * Sends the dashboard's two cloud reads now, for the next `loadDashboardData` to draw, unless reads
 * sent earlier still wait for it: a login starts them alongside its own cloud call (they need no
 * token), a kept session alongside the collector's mode call.
 */
export function prefetchDashboard() {
  if (earlyReads) return;
  earlyReads = readDashboard();
  // Handled by the load that takes them; until then a failure is not an unhandled rejection.
  earlyReads.catch(() => {});
}

/** Forgets reads sent ahead for a home screen that is not opened (a failed login, another first menu). */
export function dropPrefetchedDashboard() {
  earlyReads = null;
}

export async function loadDashboardData() {
  const reads = earlyReads ?? readDashboard();
  earlyReads = null;
  let answers;
  try {
    answers = await reads;
  } catch {
    return;
  }
  const [stats, orders] = answers;
  if (stats.ok) {
    const s = await stats.json().catch(() => null);
    if (s && typeof s === 'object') {
      setText('cOrdersCount', String(s.today_orders ?? 0));
      setText('cDispatchedCount', String(s.today_dispatches ?? 0));
      setText('cPendingCSCount', String(s.pending_cs ?? 0));
    }
  }
  if (orders.ok) {
    const o = await orders.json().catch(() => null);
    if (o && typeof o === 'object') renderClientOrders(Array.isArray(o.orders) ? o.orders : []);
  }
  // For the front-end benchmark: when the home screen first has its figures and orders.
  if (performance.getEntriesByName('brimvault:home-drawn').length === 0) performance.mark('brimvault:home-drawn');
}

/** @param {string} orderId */
export function quickFillOrder(orderId) {
  const order = /** @type {HTMLInputElement|null} */ (byId('scanOrderId'));
  if (order) order.value = orderId;
  byId('scanTracking')?.focus();
}

const fieldValue = (/** @type {string} */ id) => /** @type {HTMLInputElement|null} */ (byId(id))?.value.trim() ?? '';

async function submitScan() {
  const tracking = fieldValue('scanTracking');
  const orderId = fieldValue('scanOrderId');
  const courier = /** @type {HTMLSelectElement|null} */ (byId('scanCourier'))?.value ?? 'CJ';
  if (!tracking || !orderId) return;
  const mode = page.currentAppMode;
  try {
    const answer = await cloudJson('/api/v1/invoices/batch', {
      method: 'POST',
      headers: getAuthHeaders(),
      body: JSON.stringify({ mode, invoices: [{ order_id: orderId, courier_code: courier, tracking_number: tracking }] }),
    });
    if (!answer.ok) throw new Error(answer.data?.error || '송장 처리 실패');
    addHistoryItem(scanSuccessText(mode, tracking, orderId), true);
    for (const id of ['scanTracking', 'scanOrderId']) {
      const input = /** @type {HTMLInputElement|null} */ (byId(id));
      if (input) input.value = '';
    }
    byId('scanTracking')?.focus();
    void loadDashboardData();
  } catch (err) {
    addHistoryItem(`전송 실패 [${orderId}]: ${err instanceof Error ? err.message : String(err)}`, false);
  }
}

export function initBarcodeScanner() {
  onAction('submit', 'barcode-scan', () => submitScan());
  onAction('click', 'refresh-orders', () => loadDashboardData());
  onAction('click', 'quick-fill', (el) => quickFillOrder(el.dataset.orderId ?? ''));
}
