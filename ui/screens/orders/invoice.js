// Invoices (운송장 등록·일괄수정·쇼핑몰 전송 통합): register and send, modify or cancel in one step.
import { byId, onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { bulkActionQuestion, invoiceEntries, mallUploadNote, refusedOrdersText, uploadsToCheck } from '../../core/order_rules.js';
import { pastedRows } from '../../core/pasted.js';
import { cloudWrite, noticeStep, readLongCloudList } from '../kit/cloud.js';
import { askFirst } from '../kit/confirm.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { ORDERS_PATH, actorName } from './common.js';

const UPLOAD_HEADERS = ['주문번호', '쇼핑몰', '운송장', '마켓 전송', '마켓의 답'];

/** @type {() => boolean} */
let live = () => false;

/** @type {Record<string, {action: string, what: string, notice: (n: number) => string}>} */
const BUTTONS = {
  'inv-register': { action: 'REGISTER_AND_SEND', what: '운송장 등록·쇼핑몰 전송', notice: (n) => `${n}건의 운송장 EC 등록 및 쇼핑몰 배송처리 전송이 원스텝으로 완료되었습니다!` },
  'inv-modify': { action: 'MODIFY_INVOICE', what: '운송장 일괄 수정', notice: (n) => `${n}건의 기등록 택배사/운송장 번호가 일괄 수정 및 재전송되었습니다.` },
  'inv-cancel': { action: 'CANCEL_INVOICE', what: '송장 일괄 취소', notice: (n) => `${n}건의 등록 송장이 취소되어 출고대기로 복원되었습니다.` },
};

/** @param {HTMLElement} host */
export async function renderOrderInvoice(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="order-invoice">
    <div class="glass-panel">
      <div class="panel-head"><h2>🚚 운송장 일괄 등록 + 쇼핑몰 배송처리 원스텝 통합 &amp; 기등록 송장 일괄수정/취소</h2>${badgeHtml('하루 7~9회 두 화면 이동 동선 완전 제거', 'success')}</div>
      <p class="help-text">물류처 회신 엑셀에서 <code>주문번호 [탭/콤마] 택배사(CJ/HANJIN/LOTTE/POST/LOGEN) [탭/콤마] 운송장번호</code>를 붙여넣으세요. 신규 송장 등록+쇼핑몰 전송은 물론 오등록된 송장의 일괄 덮어쓰기 수정·취소까지 한 화면에서 처리됩니다.</p>
      <textarea id="invBulkRows" aria-label="운송장 일괄 입력 행" class="field" rows="8" placeholder="20261124-0001, CJ, 654321098765&#10;20261124-0002, LOTTE, 402918273645"></textarea>
      <div class="toolbar-group button-row">
        <button type="button" class="btn btn-primary" data-action="inv-register">⚡ EC 운송장 등록 + 전 쇼핑몰 배송처리 원스텝 전송</button>
        <button type="button" class="btn btn-warning" data-action="inv-modify">✏️ 기등록 오등록 운송장/택배사 일괄 덮어쓰기 수정</button>
        <button type="button" class="btn btn-danger" data-action="inv-cancel">↩️ 입력한 주문번호의 등록 송장 일괄 취소</button>
      </div>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h3>📮 쇼핑몰 전송 대기·실패 송장</h3><button type="button" class="btn btn-small" data-action="inv-uploads-refresh">새로고침</button></div>
      <p class="help-text">쇼핑몰로 보낸 운송장은 수집 PC가 실서버 모드에서 마켓에 전송합니다. 아직 전송되지 않았거나 마켓이 거절한 송장만 보입니다.</p>
      ${tableHtml({ headers: UPLOAD_HEADERS, bodyId: 'invUploadBody', maxHeight: 360 })}
    </div>
  </div>`;
  await loadUploads();
}

/** The orders whose tracking number waits for its marketplace or was refused, with its words. */
async function loadUploads() {
  const orders = await readLongCloudList(ORDERS_PATH, 'orders');
  const body = byId('invUploadBody');
  if (!live() || !body) return;
  if (orders === null) {
    body.innerHTML = tableBodyHtml([], () => '', { colspan: UPLOAD_HEADERS.length, emptyText: '주문 목록을 불러오지 못했습니다.' });
    return;
  }
  body.innerHTML = tableBodyHtml(uploadsToCheck(orders), (o) => {
    const note = mallUploadNote(o);
    return `<tr data-order-id="${e(o.order_id)}">
      <td class="nowrap"><strong>${e(o.order_id)}</strong></td>
      <td>${badgeHtml(o.mall_name, 'dept')}</td>
      <td class="nowrap">${e(o.tracking_number || '-')}</td>
      <td>${note ? badgeHtml(note.label, /** @type {import('../kit/html.js').BadgeKind} */ (note.tone)) : ''}</td>
      <td>${e(note?.detail || '-')}</td>
    </tr>`;
  }, { colspan: UPLOAD_HEADERS.length, emptyText: '전송을 기다리거나 거절된 송장이 없습니다.' });
}

/** @param {string} name */
async function send(name) {
  const b = BUTTONS[name];
  const rows = pastedRows(fieldValue('invBulkRows'));
  if (rows.length === 0) {
    showNotice('처리할 주문번호/운송장 데이터를 입력해 주세요.', true);
    return;
  }
  const invoices = invoiceEntries(rows);
  if (!(await askFirst(bulkActionQuestion(b.action, invoices.length)))) return;
  const cloud = await cloudWrite('/api/v1/erp/invoices/onestep', { action: b.action, send_mall: true, invoices, actor: actorName() });
  const refused = refusedOrdersText(cloud.data);
  noticeStep({
    what: b.what, successText: b.notice(invoices.length),
    cloud: refused && !cloud.ok ? { ...cloud, error: `${cloud.error} [${refused}]`.trim() } : cloud,
  });
  await loadUploads();
}

for (const name of Object.keys(BUTTONS)) onAction('click', name, () => send(name));
onAction('click', 'inv-uploads-refresh', () => loadUploads());
