// Markup pieces every screen uses, as pure functions: every outside text goes through escapeHtml.
import { escapeHtml as e } from '../../core/helpers.js';
import { safeUrl } from '../../core/urls.js';

/** @typedef {'primary'|'success'|'warning'|'danger'|'dept'} BadgeKind */

/**
 * @param {unknown} text
 * @param {BadgeKind} [kind]
 * @returns {string}
 */
export function badgeHtml(text, kind = 'primary') {
  return `<span class="badge badge-${kind}">${e(text)}</span>`;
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
export const SCROLL_HEIGHTS = Object.freeze([240, 360, 440, 540, 640]);

/**
 * A table in a panel that scrolls inside itself; the body carries `bodyId`.
 * @param {{headers: string[], bodyId: string, maxHeight?: number, loadingText?: string, checkAllGroup?: string,
 *   sliced?: boolean}} t
 *   `maxHeight`: one of SCROLL_HEIGHTS (px); `sliced`: for lists of thousands of rows, drawn by
 *   kit/screen.js in blocks of their own (see slicedTableHtml)
 * @returns {string}
 */
export function tableHtml({ headers, bodyId, maxHeight = 540, loadingText = '불러오는 중...', checkAllGroup, sliced = false }) {
  const cols = headers.length + (checkAllGroup ? 1 : 0);
  const checkAll = checkAllGroup ? `<th class="col-check">${checkAllHtml(checkAllGroup)}</th>` : '';
  // Heights come from classes: the page's CSP allows no style attributes.
  const height = SCROLL_HEIGHTS.includes(maxHeight) ? maxHeight : 540;
  const head = `<tr>${checkAll}${headers.map((h) => `<th>${e(h)}</th>`).join('')}</tr>`;
  if (sliced) return slicedTableHtml(head, cols, bodyId, height, loadingText);
  return `<div class="table-wrap screen-table scroll-${height}">
    <table class="data-table"><thead>${head}</thead>
    <tbody id="${e(bodyId)}">${emptyRowHtml(cols, loadingText)}</tbody></table></div>`;
}

/**
 * A long table: the header in a table of its own that stays on top, and the body element
 * (`bodyId`) a stack of blocks, each a table of its own. A block added at the end is laid out on
 * its own and blocks out of view are not laid out at all, where one table of thousands of rows is
 * laid out whole again for every rows added. The drawing takes the column widths from its first
 * block and gives them to the header and every later block, so the columns stay aligned.
 * @param {string} head the header row
 * @param {number} cols
 * @param {string} bodyId
 * @param {number} height
 * @param {string} loadingText
 * @returns {string}
 */
function slicedTableHtml(head, cols, bodyId, height, loadingText) {
  const colgroup = `<colgroup>${'<col>'.repeat(cols)}</colgroup>`;
  return `<div class="table-wrap screen-table scroll-${height} sliced-table">
    <table class="data-table sliced-head">${colgroup}<thead>${head}</thead></table>
    <div id="${e(bodyId)}" class="sliced-body">${slicedBlockHtml(cols, emptyRowHtml(cols, loadingText))}</div></div>`;
}

/**
 * One block of a long table.
 * @param {number} cols
 * @param {string} rows
 * @param {string} [sizer] a header row that gives the columns their widths (first block only)
 * @returns {string}
 */
export function slicedBlockHtml(cols, rows, sizer = '') {
  return `<div class="sliced-block"><table class="data-table"><colgroup>${'<col>'.repeat(cols)}</colgroup>${sizer ? `<thead>${sizer}</thead>` : ''}<tbody>${rows}</tbody></table></div>`;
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
  return `<input type="checkbox" data-check-item="${e(group)}" value="${e(value)}"${checked ? ' checked' : ''}>`;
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
