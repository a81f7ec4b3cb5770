// The footer's update line and the update toast, driven by the host's updater status route.
import { getLocalJson, postLocal } from '../core/api.js';
import { byId, onAction, setText, setVisible } from '../core/dom.js';
import { updateLineView, updateToastView } from '../core/home_rules.js';
import { page } from '../core/state.js';

const LINE_DELAY_MS = 1200;
// The toast's own text (index.html), shown again when there is no refusal to tell.
const TOAST_OFFER_TEXT = '신규 버전이 감지되었습니다. 무중단 자체 교체 업데이트가 가능합니다.';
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

/**
 * The footer's line says what the host's updater knows: latest, a newer version ready,
 * downloading, failed, or that the host did not answer.
 * @param {any} status the updater status, null when the host did not answer
 */
function showUpdateLine(status) {
  const line = updateLineView(status, page.clientSysInfo.version || '2.2.0');
  setText('updateStatusText', line.text);
}

/** @param {{line?: boolean}} [options] line: also write the footer's update line */
export async function readUpdaterStatus({ line = false } = {}) {
  const status = await getLocalJson('/api/local/updater/status');
  if (line) showUpdateLine(status);
  const view = updateToastView(status, page.clientSysInfo.version);
  if (view.visible && (toast.applying || view.version !== toast.dismissedVersion)) {
    const box = byId('updateToast');
    if (box) box.dataset.version = view.version;
    setVisible(box, true);
    const bar = byId('toastBar');
    if (bar) bar.style.width = `${view.percent}%`;
    // Why the host would not install (folder, signature, script): the user can act on it.
    setText('toastDesc', view.error || TOAST_OFFER_TEXT);
  }
}

function schedulePoll() {
  clearTimeout(toast.timer);
  toast.timer = setTimeout(async () => {
    await readUpdaterStatus({ line: true });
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
  setTimeout(() => void readUpdaterStatus({ line: true }), LINE_DELAY_MS);
  // The host checks the cloud by itself; the button reads what it found, now.
  onAction('click', 'check-update', () => void readUpdaterStatus({ line: true }));
  onAction('click', 'close-update-toast', () => {
    toast.dismissedVersion = byId('updateToast')?.dataset.version ?? '';
    setVisible('updateToast', false);
  });
  onAction('click', 'apply-update', applyUpdate);
  void readUpdaterStatus();
  schedulePoll();
}
