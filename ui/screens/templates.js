// Markup of the shell and home screen as pure functions: every outside text goes through escapeHtml,
// buttons carry data-action for the page's one delegated listener.
import { escapeHtml as e } from '../core/helpers.js';

/** @typedef {import('../core/menu.js').MenuEntry} MenuEntry */

/**
 * @param {{category: string, entries: MenuEntry[]}[]} groups
 * @param {string} activeId
 * @returns {string}
 */
export function menuTreeHtml(groups, activeId) {
  return groups.map(({ category, entries }) => `
    <div class="menu-group">
      <div class="menu-group-head"><span>${e(category)}</span><span class="menu-group-count">${entries.length}</span></div>
      ${entries.map((m) => `
      <button type="button" class="menu-item${m.id === activeId ? ' active' : ''}" data-action="open-menu" data-menu-id="${e(m.id)}" title="${e(m.title)}">
        <span class="menu-item-title">${e(m.title)}</span>${m.isNew ? '<span class="badge badge-success badge-new">신규</span>' : ''}
      </button>`).join('')}
    </div>`).join('');
}

export const ORDER_TABLE_LIMIT = 30;

/** @param {unknown} status */
function statusBadge(status) {
  if (status === 'SHIPPED') return '<span class="badge badge-success">배송완료</span>';
  if (status === 'TEST_COLLECTED') return '<span class="badge badge-warning">가상수집</span>';
  return '<span class="badge badge-primary">신규</span>';
}

/**
 * Body rows of the home screen's order table: the first 30 orders as received.
 * @param {Record<string, any>[]} orders
 * @returns {string}
 */
export function orderRowsHtml(orders) {
  if (orders.length === 0) return '<tr><td colspan="6" class="empty-row">금일 처리할 주문이 없습니다.</td></tr>';
  return orders.slice(0, ORDER_TABLE_LIMIT).map((o) => {
    const item = Array.isArray(o.items) && o.items.length > 0 ? o.items[0] : null;
    const name = item ? (item.product_name || item.product_code) : '일반';
    const option = item ? (item.option_name || '기본') : '';
    const qty = item ? item.quantity : 1;
    return `<tr>
      <td><strong>${e(o.order_id)}</strong></td>
      <td><span class="badge badge-dept">${e(o.mall_name)}</span></td>
      <td><strong>${e(name)}</strong>${item ? `<br><small class="muted">${e(option)}</small>` : ''} (<strong>${e(qty)}개</strong>)</td>
      <td>${e(o.receiver_name)}</td>
      <td>${statusBadge(o.order_status)}</td>
      <td><button type="button" class="btn btn-small" data-action="quick-fill" data-order-id="${e(o.order_id)}">스캔창 선택</button></td>
    </tr>`;
  }).join('');
}

/**
 * @param {boolean} ok
 * @param {string} clock "HH:MM:SS"
 * @param {string} text
 * @returns {string}
 */
export function historyItemHtml(ok, clock, text) {
  return `<div class="history-item"><span class="badge ${ok ? 'badge-success' : 'badge-danger'}">${ok ? 'OK' : 'FAIL'}</span> <small class="muted">${e(clock)}</small> ${e(text)}</div>`;
}

/**
 * @param {string[]} lines
 * @returns {string}
 */
export function terminalHtml(lines) {
  return lines.map((line) => `<div class="terminal-line">${e(line)}</div>`).join('');
}

/**
 * The live accounts' results under the collector's counters.
 * @param {{name: string, ok: boolean, text: string}[]} lines
 */
export function liveMallsHtml(lines) {
  return lines
    .map((l) => `<li class="${l.ok ? 'live-ok' : 'live-failed'}"><strong>${e(l.name)}</strong> <span>${e(l.text)}</span></li>`)
    .join('');
}

export const LOADING_HTML = '<div class="glass-panel"><p class="muted">화면을 불러오는 중...</p></div>';

/**
 * The panel shown when a screen's renderer failed.
 * @param {string} title
 * @param {unknown} err
 * @returns {string}
 */
export function screenErrorHtml(title, err) {
  const message = err instanceof Error ? err.message : String(err);
  return `<div class="glass-panel screen-error" data-screen-error>
    <h2>⚠️ ${e(title)}</h2>
    <p>화면을 그리는 중 오류가 발생했습니다. 메뉴를 다시 열어 보세요.</p>
    <p class="muted small">${e(message)}</p>
  </div>`;
}
