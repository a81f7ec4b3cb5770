// The notices shown in the top bar, kept so one that hid after its 4.5 s can be read again: the
// newest first, at most NOTICE_HISTORY_LIMIT of them. No DOM.

export const NOTICE_HISTORY_LIMIT = 20;

/** @typedef {{text: string, isError: boolean, at: string}} NoticeEntry */

/**
 * The history with one more notice at its head, the oldest dropped past the limit.
 * @param {readonly NoticeEntry[]} history
 * @param {NoticeEntry} entry
 * @param {number} [limit]
 * @returns {NoticeEntry[]}
 */
export function withNotice(history, entry, limit = NOTICE_HISTORY_LIMIT) {
  return [entry, ...history].slice(0, Math.max(0, limit));
}

/**
 * The clock time of a notice, "HH:MM:SS" in local time.
 * @param {Date} when
 * @returns {string}
 */
export function noticeClock(when) {
  const two = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return `${two(when.getHours())}:${two(when.getMinutes())}:${two(when.getSeconds())}`;
}
