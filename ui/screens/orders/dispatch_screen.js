// Dispatch (미발주 추출·품절종결 & 물류별 발주): orders not yet passed to a warehouse, sold-out closing
// and order confirmation with the warehouse order sheet.
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import {
  ORDER_SHEET_HEADERS, bulkActionQuestion, dispatchMatcher, firstItem, orderSheetName, orderSheetRows,
} from '../../core/order_rules.js';
import { erp } from '../../core/state.js';
import { askFirst } from '../kit/confirm.js';
import { badgeHtml, rowCheckHtml, tableHtml } from '../kit/html.js';
import { downloadCsv, fieldValue, screenGuard } from '../kit/screen.js';
import { drawVirtualRows } from '../kit/virtual_rows.js';
import { latestOnly } from '../../core/latest_only.js';
import { loadOrderSource, statusActionStep } from './common.js';

const HEADERS = ['주문번호', '쇼핑몰', '물류처코드', '수령인', '상품/옵션', '수량', '주문일시', '발주상태'];
const GROUP = 'dp';

/** @typedef {import('../../core/order_rules.js').ResolvedOrder} ResolvedOrder */
/** @typedef {import('../kit/virtual_rows.js').VirtualRows<ResolvedOrder>} DispatchRows */

/** @type {DispatchRows} */
const NO_ROWS = { rows: [], done: Promise.resolve(), tickedKeys: () => [] };

/** @type {{live: () => boolean, list: DispatchRows}} */
const screen = { live: () => false, list: NO_ROWS };

const nextLoad = latestOnly();

/** @param {HTMLElement} host */
export async function renderOrderDispatch(host) {
  screen.live = screenGuard(host);
  screen.list = NO_ROWS;
  const warehouses = Array.isArray(erp.state.warehouses) ? erp.state.warehouses : [];
  host.innerHTML = `<div class="screen" data-screen="order-dispatch">
    <div class="screen-toolbar">
      <div class="toolbar-group">
        <select id="dpWh" data-enter="dp-extract" aria-label="발주 대상 물류처" class="field field-inline">
          <option value="ALL">발주 대상 물류처 전체 (9곳)</option>
          ${warehouses.map((w) => `<option value="${e(w.warehouse_code)}">${e(w.warehouse_code)} - ${e(w.warehouse_name)} (${e(w.cutoff_time)} 마감)</option>`).join('')}
        </select>
        <button type="button" class="btn btn-primary" data-action="dp-extract">🔍 순수 미발주 결제건 자동 추출</button>
      </div>
      <div class="toolbar-group">
        <button type="button" class="btn btn-danger" data-action="dp-soldout">🚫 선택건 [품절 미출고 종결] 처리 (익일 발주 제외)</button>
        <button type="button" class="btn btn-success" data-action="dp-confirm">📤 선택건 물류별 발주 확정 &amp; 발주서 생성</button>
        <button type="button" class="btn" data-action="dp-confirm-import" title="발주 확정과 함께, 숫자를 수식 없이 그대로 담은 발주서를 만듭니다 (창고 시스템 업로드용)">📤 발주 확정 &amp; 창고 시스템용 CSV</button>
      </div>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>🏭 오전 10:30 마감 물류처별 미발주 자동 추출 및 품절종결 관리 (CS 1순위)</h2>${badgeHtml('기발주건 · 품절종결건 100% 자동 제외 (수동 대조 불필요)', 'success')}</div>
      ${tableHtml({ headers: HEADERS, bodyId: 'dpBody', maxHeight: 540, checkAllGroup: GROUP, virtual: true })}
    </div>
  </div>`;
  await loadDispatch();
}

async function loadDispatch() {
  // A new extraction stops the picking of the one before at its next slice.
  const guard = nextLoad(screen.live);
  const source = await loadOrderSource();
  if (source === null || !guard()) return;
  const matches = dispatchMatcher(fieldValue('dpWh') || 'ALL');
  // Orders are resolved and tested a slice at a time as they arrive; the list holds every order
  // found, drawn or not, and the ticks of all of them (every row ticked to begin with).
  const pick = (/** @type {import('../../core/order_rules.js').Order} */ raw) => {
    const o = source.resolve(raw);
    return matches(o) ? o : null;
  };
  const drawing = drawVirtualRows(guard, 'dpBody', source.orders, pick, (o) => {
    const it = firstItem(o);
    const goods = `${it?.product_name || it?.product_code || '-'} (${it?.option_name || '기본'})`;
    return `<tr data-order-id="${e(o.order_id)}">
      <td>${rowCheckHtml(GROUP, o.order_id)}</td>
      <td class="nowrap"><strong>${e(o.order_id)}</strong></td>
      <td>${e(o.mall_name)}</td>
      <td>${badgeHtml(o.warehouse, 'primary')}</td>
      <td>${e(o.receiver_name)}</td>
      <td>${e(goods)}</td>
      <td><strong>${e(it?.quantity ?? 1)}</strong></td>
      <td class="nowrap">${e(o.order_time)}</td>
      <td>${badgeHtml('미발주 신규', 'warning')}</td>
    </tr>`;
  }, { colspan: HEADERS.length + 1, emptyText: '미발주 대기 주문이 없습니다. (품절종결 및 기발주건 자동 제외됨)', emptyClass: 'text-success' }, { group: GROUP, keyOf: (o) => String(o.order_id) });
  const before = screen.list;
  screen.list = drawing;
  await drawing.done;
  // A broken answer: the body shows the list before again, and the actions act on it.
  if (source.orders.failed && screen.list === drawing) screen.list = before;
}

/**
 * The list the actions act on, once every order of its answer is picked (a list whose answer
 * turns out broken gives way to the one shown before it, a stopped one to the newer load's).
 * @returns {Promise<DispatchRows>}
 */
async function completeList() {
  for (;;) {
    const list = screen.list;
    await list.done;
    if (list === screen.list) return list;
  }
}

async function closeSoldOut() {
  const ids = (await completeList()).tickedKeys();
  if (ids.length === 0) {
    showNotice('품절종결 처리할 주문을 체크하세요.', true);
    return;
  }
  if (!(await askFirst(bulkActionQuestion('SOLDOUT_CLOSE', ids.length)))) return;
  await statusActionStep({
    action: 'SOLDOUT_CLOSE', ids, localStatus: 'SOLDOUT_CLOSED', what: '품절종결',
    successText: `${ids.length}건이 [품절종결] 처리되어 내일 아침 신규 발주 목록에 다시 섞이지 않습니다.`,
  });
  await loadDispatch();
}

/** @param {import('../../core/helpers.js').CsvForm} form */
async function confirmDispatch(form) {
  const list = await completeList();
  const ids = list.tickedKeys();
  if (ids.length === 0) {
    showNotice('발주 처리할 주문을 선택하세요.', true);
    return;
  }
  const warehouse = fieldValue('dpWh') || 'ALL';
  downloadCsv(orderSheetName(warehouse, new Date()), [...ORDER_SHEET_HEADERS], orderSheetRows(list.rows, ids), form);
  await statusActionStep({
    action: 'DISPATCH_CONFIRM', ids, localStatus: 'DISPATCHED', what: '발주 확정', extra: { warehouse_code: warehouse },
    successText: `${ids.length}건 발주 확정 및 물류처 발주서 파일 생성이 완료되었습니다.`,
  });
  await loadDispatch();
}

onAction('click', 'dp-extract', () => loadDispatch());
onAction('click', 'dp-soldout', () => closeSoldOut());
onAction('click', 'dp-confirm', () => confirmDispatch('excel'));
onAction('click', 'dp-confirm-import', () => confirmDispatch('import'));
