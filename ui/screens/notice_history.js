// The top bar's notice history: the last notices in a panel under its button, so a message that hid
// after its 4.5 s can be read again. The list itself is kept by core/dom.js.
import { byId, onAction, recentNotices } from '../core/dom.js';
import { escapeHtml as e } from '../core/helpers.js';

/** @param {import('../core/notice_log.js').NoticeEntry[]} notices */
export function noticeHistoryHtml(notices) {
  if (notices.length === 0) return '<li class="muted">알림이 없습니다.</li>';
  return notices.map((n) => `<li class="${n.isError ? 'notice-error-line' : 'notice-ok-line'}"><small class="muted">${e(n.at)}</small> ${e(n.text)}</li>`).join('');
}

function drawHistory() {
  const list = byId('noticeHistoryList');
  if (list) list.innerHTML = noticeHistoryHtml(recentNotices());
}

/** @param {boolean} open */
function setOpen(open) {
  const panel = byId('noticeHistory');
  const button = byId('btnNoticeHistory');
  if (!panel || !button) return;
  if (open) drawHistory();
  panel.hidden = !open;
  button.setAttribute('aria-expanded', String(open));
}

export function initNoticeHistory() {
  onAction('click', 'notice-history', () => setOpen(byId('noticeHistory')?.hidden ?? false));
  // An open list follows the notices as they come.
  document.addEventListener('brimvault:notice', () => {
    if (byId('noticeHistory')?.hidden === false) drawHistory();
  });
  // Escape closes it and gives the keyboard back to its button; a click elsewhere closes it.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || byId('noticeHistory')?.hidden !== false) return;
    setOpen(false);
    byId('btnNoticeHistory')?.focus();
  });
  document.addEventListener('click', (event) => {
    const wrap = document.querySelector('.notice-history-wrap');
    if (wrap && event.target instanceof Node && !wrap.contains(event.target)) setOpen(false);
  });
}
