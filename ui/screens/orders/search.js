// Order search (주문 초고속 검색) with local memos, gift lines and status overrides, and the bulk memo panel.
import { byId, onAction } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { dateTimeParts, goodsLines, mallUploadNote, memoRows, searchMatcher, statusMeaning } from '../../core/order_rules.js';
import { pastedRows } from '../../core/pasted.js';
import { erp } from '../../core/state.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, tableHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { drawVirtualRows } from '../kit/virtual_rows.js';
import { latestOnly } from '../../core/latest_only.js';
import { loadOrderSource, objectOr } from './common.js';

const HEADERS = ['주문번호', '쇼핑몰', '주문일시', '수령인/연락처', '상품·옵션 (사은품 포함)', '물류처', '결제액', '운송장', '상태', '메모'];
const STATUSES = [['ALL', '주문상태 전체'], ['NEW', '결제완료(미출고)'], ['SHIPPED', '배송완료'], ['SOLDOUT_CLOSED', '품절종결'], ['CANCELLED', '취소']];

/** @type {() => boolean} */
let live = () => false;

const nextLoad = latestOnly();

/** @param {HTMLElement} host */
export async function renderOrderSearch(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="order-search">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="osKw" data-enter="os-search" aria-label="주문 검색어" class="field field-inline w-280" placeholder="주문번호 / 성함 / 전화번호 / 운송장번호 멀티검색">
          <select id="osStatus" data-enter="os-search" aria-label="주문상태" class="field field-inline">${STATUSES.map(([v, t]) => `<option value="${v}">${t}</option>`).join('')}</select>
          <button type="button" class="btn btn-primary" data-action="os-search">⚡ 초고속 검색 (2주 이전 주문 즉시조회)</button>
        </div>
        <div class="toolbar-group">
          <button type="button" class="btn" data-action="os-toggle-memo">📝 엑셀 주문메모 일괄 삽입 열기</button>
        </div>
      </div>
      <div id="memoBulkPanel" class="sub-panel" hidden>
        <h3>📝 엑셀 복사·붙여넣기 주문 메모 일괄 삽입</h3>
        <p class="help-text"><code>주문번호 [탭/콤마] 메모내용</code> 형식으로 여러 줄을 붙여넣으세요.</p>
        <textarea id="memoBulkText" class="field" rows="4" placeholder="20261124-0001, 고객 요청 금요일 출고 희망&#10;20261124-0002, 품절 안내 완료"></textarea>
        <button type="button" class="btn btn-primary" data-action="os-save-memos">일괄 메모 저장</button>
      </div>
    </div>
    <div class="glass-panel">${tableHtml({ headers: HEADERS, bodyId: 'osBody', maxHeight: 540, virtual: true })}</div>
  </div>`;
  await loadOrders();
}

async function loadOrders() {
  // A new search stops the picking of the one before at its next slice.
  const guard = nextLoad(live);
  const source = await loadOrderSource();
  if (source === null || !guard()) return;
  const matches = searchMatcher(fieldValue('osKw'), fieldValue('osStatus') || 'ALL');
  const gifts = Array.isArray(erp.state.giftLogs) ? erp.state.giftLogs : [];
  // Orders are resolved and tested a slice at a time as they arrive; the rows near the view are
  // drawn, and a broken answer puts back the rows shown before.
  const pick = (/** @type {import('../../core/order_rules.js').Order} */ raw) => {
    const o = source.resolve(raw);
    return matches(o) ? o : null;
  };
  await drawVirtualRows(guard, 'osBody', source.orders, pick, (o) => {
    const lines = goodsLines(o, gifts);
    const goods = lines.length === 0 ? '-' : lines.map((l) => `<div${l.gift ? ' class="text-accent"' : ''}>${e(l.text)}</div>`).join('');
    return `<tr data-order-id="${e(o.order_id)}">
      <td class="nowrap"><strong>${e(o.order_id)}</strong></td>
      <td class="nowrap">${badgeHtml(o.mall_name, 'dept')}</td>
      <td class="order-time">${dateTimeParts(o.order_time).map((part) => `<span class="line-nowrap">${e(part)}</span>`).join('')}</td>
      <td>${e(o.receiver_name)}<small class="muted line-nowrap">${e(o.receiver_phone)}</small></td>
      <td class="goods-cell">${goods}</td>
      <td class="nowrap">${badgeHtml(o.warehouse, 'primary')}</td>
      <td class="nowrap">₩${e(comma(o.total_amount))}</td>
      <td><span class="line-nowrap">${e(o.tracking_number || '-')}</span>${uploadNoteHtml(o)}</td>
      <td class="nowrap">${badgeHtml(o.status, o.status === 'SOLDOUT_CLOSED' ? 'danger' : 'success', statusMeaning(o.status))}</td>
      <td class="memo-cell">${e(o.memo)}</td>
    </tr>`;
  }, { colspan: HEADERS.length, emptyText: '조회된 주문이 없습니다.' }).done;
}

/**
 * The tracking number's standing with the marketplace under it, the marketplace's words as its title.
 * @param {import('../../core/order_rules.js').Order} o
 */
function uploadNoteHtml(o) {
  const note = mallUploadNote(o);
  if (!note) return '';
  const badge = badgeHtml(note.label, /** @type {import('../kit/html.js').BadgeKind} */ (note.tone));
  const detail = note.detail ? `<small class="muted upload-detail">${e(note.detail)}</small>` : '';
  return `<span class="line-nowrap"${note.detail ? ` title="${e(note.detail)}"` : ''}>${badge}</span>${detail}`;
}

async function saveMemos() {
  const rows = memoRows(pastedRows(fieldValue('memoBulkText')));
  const memos = objectOr(erp.state.orderMemos);
  for (const r of rows) memos[r.order_id] = r.memo;
  erp.state.orderMemos = memos;
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite('/api/v1/erp/orders/memo-bulk', { rows });
  noticeStep({
    what: '주문 메모 일괄 삽입', successText: `${rows.length}건의 주문 메모가 일괄 삽입되었습니다.`, cloud, localSaved, keptLocal: true,
  });
  await loadOrders();
}

onAction('click', 'os-search', () => loadOrders());
onAction('click', 'os-save-memos', () => saveMemos());
onAction('click', 'os-toggle-memo', () => {
  const panel = byId('memoBulkPanel');
  if (panel) panel.hidden = !panel.hidden;
});
