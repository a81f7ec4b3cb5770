// Cancel and withdrawal (주문 취소 & 취소철회 정상복구).
import { onAction, showNotice } from '../../core/dom.js';
import { bulkActionQuestion } from '../../core/order_rules.js';
import { pastedIdList } from '../../core/pasted.js';
import { askFirst } from '../kit/confirm.js';
import { badgeHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { statusActionStep } from './common.js';

/** @param {HTMLElement} host */
export function renderOrderCancel(host) {
  screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="order-cancel">
    <div class="glass-panel">
      <div class="panel-head"><h2>🔄 주문 취소 및 [취소 철회 → 정상 주문 복구] 통합 관리 (CS 3순위)</h2>${badgeHtml('옥션/G마켓 · 카카오스토어 · 포스티(지그재그) · 11번가 중점 대응', 'warning')}</div>
      <p class="help-text">고객이 취소 신청 후 철회했음에도 취소로 잘못 남아 있는 주문번호를 입력하면 즉시 정상 결제완료(출고 가능) 상태로 복구하고 물류 출고보류를 해제합니다.</p>
      <textarea id="cnOrderIds" aria-label="주문번호 목록" class="field" rows="5" placeholder="복구 또는 취소 확정할 주문번호를 줄바꿈으로 입력"></textarea>
      <div class="toolbar-group button-row">
        <button type="button" class="btn btn-success" data-action="cn-withdraw">✅ 취소 철회건 → [정상 주문] 즉시 복구</button>
        <button type="button" class="btn btn-danger" data-action="cn-cancel">🛑 주문 취소 확정 및 물류 출고차단</button>
      </div>
    </div>
  </div>`;
}

/** @param {boolean} withdraw */
async function apply(withdraw) {
  const ids = pastedIdList(fieldValue('cnOrderIds'));
  if (ids.length === 0) {
    showNotice('주문번호를 입력하세요.', true);
    return;
  }
  if (!(await askFirst(bulkActionQuestion(withdraw ? 'WITHDRAW_CANCEL' : 'CANCEL_ORDER', ids.length)))) return;
  await statusActionStep(withdraw
    ? { action: 'WITHDRAW_CANCEL', ids, localStatus: 'NEW', what: '취소 철회 복구', successText: `${ids.length}건의 취소철회 주문이 정상 출고대상으로 완벽 복구되었습니다.` }
    : { action: 'CANCEL_ORDER', ids, localStatus: 'CANCELLED', what: '주문 취소 확정', successText: `${ids.length}건이 주문 취소 확정 처리되었습니다.` });
}

onAction('click', 'cn-withdraw', () => apply(true));
onAction('click', 'cn-cancel', () => apply(false));
