// Markup pieces every screen uses, as pure functions: every outside text goes through escapeHtml.
import { escapeHtml as e } from '../../core/helpers.js';
import { safeUrl } from '../../core/urls.js';

/** @typedef {'primary'|'success'|'warning'|'danger'|'dept'} BadgeKind */

/**
 * @param {unknown} text
 * @param {BadgeKind} [kind]
 * @param {string} [title] shown on hover and read with the badge, e.g. the meaning of a code
 * @returns {string}
 */
export function badgeHtml(text, kind = 'primary', title = '') {
  return `<span class="badge badge-${kind}"${title ? ` title="${e(title)}"` : ''}>${e(text)}</span>`;
}

/**
 * The single row of an empty table.
 * @param {number} colspan
 * @param {string} text
 * @param {string} [extraClass] e.g. "text-success"
 * @returns {string}
 */
export function emptyRowHtml(colspan, text, extraClass = '') {
  return `<tr><td colspan="${colspan}" class="empty-row${extraClass ? ` ${e(extraClass)}` : ''}">${e(text)}</td></tr>`;
}

/**
 * Table body rows, or the single "no rows" row when there are none.
 * @template T
 * @param {T[]} items
 * @param {(item: T, index: number) => string} rowHtml
 * @param {{colspan: number, emptyText: string, emptyClass?: string}} empty
 * @returns {string}
 */
export function tableBodyHtml(items, rowHtml, empty) {
  if (items.length === 0) return emptyRowHtml(empty.colspan, empty.emptyText, empty.emptyClass);
  return items.map(rowHtml).join('');
}

/** The table heights app.css has classes for (scroll-NNN). */
export const SCROLL_HEIGHTS = Object.freeze([240, 360, 440, 500, 520, 540, 560, 640]);

/**
 * A table in a panel that scrolls inside itself; the body carries `bodyId`.
 * @param {{headers: string[], bodyId: string, maxHeight?: number, loadingText?: string, checkAllGroup?: string,
 *   virtual?: boolean}} t
 *   `maxHeight`: one of SCROLL_HEIGHTS (px); `virtual`: for lists of thousands of rows, drawn by
 *   kit/virtual_rows.js (see virtualTableHtml)
 * @returns {string}
 */
export function tableHtml({ headers, bodyId, maxHeight = 540, loadingText = '불러오는 중...', checkAllGroup, virtual = false }) {
  const cols = headers.length + (checkAllGroup ? 1 : 0);
  const checkAll = checkAllGroup ? `<th class="col-check">${checkAllHtml(checkAllGroup)}</th>` : '';
  // Heights come from classes: the page's CSP allows no style attributes.
  const height = SCROLL_HEIGHTS.includes(maxHeight) ? maxHeight : 540;
  const head = `<tr>${checkAll}${headers.map((h) => `<th>${e(h)}</th>`).join('')}</tr>`;
  if (virtual) return virtualTableHtml(head, cols, bodyId, height, loadingText);
  // Focusable so the keyboard can scroll a table whose rows hold nothing else to focus.
  return `<div class="table-wrap screen-table scroll-${height}" tabindex="0">
    <table class="data-table"><thead>${head}</thead>
    <tbody id="${e(bodyId)}">${emptyRowHtml(cols, loadingText)}</tbody></table></div>`;
}

/**
 * A long table: the header in a table of its own that stays on top, and the body element
 * (`bodyId`) where kit/virtual_rows.js draws the rows near the view, in a table of their own that
 * takes the header's column widths.
 * @param {string} head the header row
 * @param {number} cols
 * @param {string} bodyId
 * @param {number} height
 * @param {string} loadingText
 * @returns {string}
 */
function virtualTableHtml(head, cols, bodyId, height, loadingText) {
  const colgroup = `<colgroup>${'<col>'.repeat(cols)}</colgroup>`;
  return `<div class="table-wrap screen-table scroll-${height} virtual-table" tabindex="0">
    <table class="data-table virtual-head">${colgroup}<thead>${head}</thead></table>
    <div id="${e(bodyId)}" class="virtual-body"><table class="data-table"><tbody>${emptyRowHtml(cols, loadingText)}</tbody></table></div></div>`;
}

/**
 * The check-all box of a group; it sets every box of the group to its own state.
 * @param {string} group
 * @returns {string}
 */
export function checkAllHtml(group) {
  return `<input type="checkbox" class="check-all" data-change="kit-check-all" data-check-group="${e(group)}" checked aria-label="전체 선택">`;
}

/**
 * A row's check box of a group, carrying its value.
 * @param {string} group
 * @param {unknown} value
 * @param {boolean} [checked]
 * @returns {string}
 */
export function rowCheckHtml(group, value, checked = true) {
  return `<input type="checkbox" data-check-item="${e(group)}" value="${e(value)}" aria-label="${e(value)} 선택"${checked ? ' checked' : ''}>`;
}

/**
 * A link when the address is http(s) or one of the page's own paths; the address as text otherwise.
 * @param {unknown} url
 * @param {unknown} [label] the link text, the address by default
 * @returns {string}
 */
export function linkHtml(url, label) {
  const safe = safeUrl(url);
  const text = label === undefined ? url : label;
  if (!safe) return `<span class="unsafe-url">${e(text)}</span>`;
  return `<a href="${e(safe)}" target="_blank" rel="noopener noreferrer">${e(text)}</a>`;
}

/**
 * An image when the address is http(s) or one of the page's own paths; the address as text otherwise.
 * @param {unknown} url
 * @param {string} alt
 * @param {string} [className]
 * @returns {string}
 */
export function imageHtml(url, alt, className = '') {
  const safe = safeUrl(url);
  if (!safe) return `<span class="unsafe-url">${e(url)}</span>`;
  return `<img src="${e(safe)}" alt="${e(alt)}"${className ? ` class="${e(className)}"` : ''} loading="lazy">`;
}
