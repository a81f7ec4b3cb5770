// Small DOM helpers, the page's delegated event dispatch and the notice.
import { noticeClock, withNotice } from './notice_log.js';

/**
 * @param {string} id
 * @returns {HTMLElement|null}
 */
export const byId = (id) => document.getElementById(id);

/**
 * @param {string} id
 * @param {string} text
 */
export function setText(id, text) {
  const el = byId(id);
  if (el) el.textContent = text;
}

/**
 * @param {string|HTMLElement|null} target
 * @param {boolean} visible
 */
export function setVisible(target, visible) {
  const el = typeof target === 'string' ? byId(target) : target;
  if (el) el.hidden = !visible;
}

/** @typedef {(el: HTMLElement, event: Event) => void | Promise<void>} ActionHandler */

/** @type {Record<'click' | 'submit' | 'input' | 'change', Map<string, ActionHandler>>} */
const handlers = { click: new Map(), submit: new Map(), input: new Map(), change: new Map() };
const ATTRIBUTE = { click: 'data-action', submit: 'data-submit', input: 'data-input', change: 'data-change' };

/**
 * Registers (or replaces) the handler of a named action; clicks name it with data-action, forms
 * with data-submit, fields with data-input / data-change.
 * @param {'click' | 'submit' | 'input' | 'change'} type
 * @param {string} name
 * @param {ActionHandler} handler
 */
export function onAction(type, name, handler) {
  handlers[type].set(name, handler);
}

/** One listener per event type on the document dispatches every named action of the page. */
export function installDelegation() {
  for (const type of /** @type {const} */ (['click', 'submit', 'input', 'change'])) {
    document.addEventListener(type, (event) => {
      const origin = event.target instanceof Element ? event.target : null;
      const el = /** @type {HTMLElement|null} */ (origin?.closest(`[${ATTRIBUTE[type]}]`) ?? null);
      if (!el) return;
      const handler = handlers[type].get(el.getAttribute(ATTRIBUTE[type]) ?? '');
      if (type === 'submit') event.preventDefault();
      if (!handler) return;
      if (type === 'click' && el instanceof HTMLButtonElement && el.disabled) return;
      void handler(el, event);
    });
  }
  // Enter in a search or filter field runs its screen's search: the field names the click action
  // with data-enter. A composing input method keeps its Enter.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing || event.shiftKey || event.ctrlKey || event.altKey) return;
    const field = event.target instanceof HTMLElement ? event.target : null;
    const name = field?.dataset.enter;
    if (!field || !name || field instanceof HTMLTextAreaElement) return;
    const handler = handlers.click.get(name);
    if (!handler) return;
    event.preventDefault();
    void handler(field, event);
  });
}

let noticeTimer = /** @type {ReturnType<typeof setTimeout>|undefined} */ (undefined);
export const NOTICE_MS = 4500;
/** @type {import('./notice_log.js').NoticeEntry[]} */
let noticeHistory = [];

/** The latest notices, newest first (read again from the top bar). */
export const recentNotices = () => noticeHistory;

/**
 * Shows a notice in the workspace top bar; one hide timer serves the whole page.
 * @param {string} msg
 * @param {boolean} [isError]
 */
export function showNotice(msg, isError = false) {
  const el = byId('globalActionToast');
  if (!el) return;
  el.textContent = `${isError ? '⚠️ ' : '✓ '}${msg}`;
  el.classList.toggle('notice-error', isError);
  el.classList.toggle('notice-ok', !isError);
  el.hidden = false;
  noticeHistory = withNotice(noticeHistory, { text: el.textContent, isError, at: noticeClock(new Date()) });
  document.dispatchEvent(new CustomEvent('brimvault:notice'));
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => {
    el.hidden = true;
  }, NOTICE_MS);
}

/** Whether a notice is on screen now. */
export function noticeShowing() {
  const el = byId('globalActionToast');
  return Boolean(el && !el.hidden);
}
