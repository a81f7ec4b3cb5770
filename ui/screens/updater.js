// The footer's update line and the update toast, driven by the host's updater status route.
import { getLocalJson, postLocal } from '../core/api.js';
import { byId, onAction, setText, setVisible } from '../core/dom.js';
import { updateToastView } from '../core/home_logic.js';
import { page } from '../core/state.js';

const LINE_DELAY_MS = 1200;
// The host checks the cloud once a minute; reading its finding every few seconds costs nothing.
const IDLE_POLL_MS = 5000;
// While the host downloads, the bar follows it closely.
const INSTALL_POLL_MS = 500;

const toast = {
  dismissedVersion: '',
  applying: false,
  /** @type {ReturnType<typeof setTimeout>|undefined} */
  timer: undefined,
};

function showUpdateLine() {
  setText('updateStatusText', `현재 최신 통합 버전(v${page.clientSysInfo.version || '2.2.0'}) 실행 중`);
}

export async function readUpdaterStatus() {
  const status = await getLocalJson('/api/local/updater/status');
  const view = updateToastView(status, page.clientSysInfo.version);
  if (view.visible && (toast.applying || view.version !== toast.dismissedVersion)) {
    const box = byId('updateToast');
    if (box) box.dataset.version = view.version;
    setVisible(box, true);
    const bar = byId('toastBar');
    if (bar) bar.style.width = `${view.percent}%`;
  }
}

function schedulePoll() {
  clearTimeout(toast.timer);
  toast.timer = setTimeout(async () => {
    await readUpdaterStatus();
    schedulePoll();
  }, toast.applying ? INSTALL_POLL_MS : IDLE_POLL_MS);
}

/** @param {HTMLElement} button */
async function applyUpdate(button) {
  if (!(button instanceof HTMLButtonElement)) return;
  button.disabled = true;
  button.textContent = '⏳ 자체 교체 중...';
  toast.applying = true;
  schedulePoll();
  await postLocal('/api/local/updater/apply');
}

export function initUpdater() {
  setTimeout(showUpdateLine, LINE_DELAY_MS);
  onAction('click', 'check-update', () => {
    showUpdateLine();
    void readUpdaterStatus();
  });
  onAction('click', 'close-update-toast', () => {
    toast.dismissedVersion = byId('updateToast')?.dataset.version ?? '';
    setVisible('updateToast', false);
  });
  onAction('click', 'apply-update', applyUpdate);
  void readUpdaterStatus();
  schedulePoll();
}
