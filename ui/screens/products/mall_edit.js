// Pasted per-mall price edits (쇼핑몰 상품수정 몰별 가격/딜재고/품절).
import { onAction, showNotice } from '../../core/dom.js';
import { parsePriceLines } from '../../core/product_rules.js';
import { cloudWrite, noticeStep } from '../kit/cloud.js';
import { badgeHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { pastedLines } from '../../core/pasted.js';
import { actorId } from './common.js';

/** @param {HTMLElement} host */
export function renderProdMallEdit(host) {
  screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="prod-mall-edit">
    <div class="glass-panel">
      <div class="panel-head"><h2>🏷️ 자체코드별 쇼핑몰 노출 일반가 / 비노출 행사가 일괄 수정</h2>${badgeHtml('엑셀 복사·붙여넣기 지원', 'success')}</div>
      <p class="help-text">엑셀에서 <code>자체상품코드 [탭 또는 콤마] 쇼핑몰명(또는 ALL) [탭 또는 콤마] 변경판매가</code> 형식으로 여러 줄을 붙여넣으면 몰별로 다른 가격도 한 번에 일괄 반영됩니다.</p>
      <textarea id="bulkPriceInput" aria-label="몰별 가격 일괄 입력" class="field" rows="7" placeholder="예시:&#10;0000053120, 11번가, 25900&#10;0000053120, 쿠팡, 27900&#10;0000053121, ALL, 19900"></textarea>
      <div class="button-row">
        <button type="button" class="btn btn-primary" data-action="me-apply">⚡ 몰별 판매가/행사가 일괄 반영 및 전송</button>
        <button type="button" class="btn" data-action="me-recalc">🔄 11번가 · 티딜 딜코드 자동재고 즉시 재계산 송신</button>
      </div>
    </div>
  </div>`;
}

async function apply() {
  const text = fieldValue('bulkPriceInput');
  if (pastedLines(text).length === 0) {
    showNotice('붙여넣은 가격 수정 데이터가 없습니다.', true);
    return;
  }
  const rows = parsePriceLines(text);
  const cloud = await cloudWrite('/api/v1/erp/products/bulk-channel-price', { rows, actor: actorId() });
  const missing = cloud.ok && Array.isArray(cloud.data?.not_found) ? cloud.data.not_found : [];
  if (cloud.ok && missing.length > 0) {
    showNotice(`${rows.length - missing.length}건 반영, 원장에 없는 상품코드 ${missing.length}건은 반영되지 않았습니다: ${missing.join(', ')}`, true);
    return;
  }
  noticeStep({ what: '몰별 판매가 일괄 수정', successText: `${rows.length}건의 쇼핑몰별 판매가/행사가 일괄 수정 및 전송 큐 등록이 완료되었습니다.`, cloud });
}

async function recalc() {
  const cloud = await cloudWrite('/api/v1/erp/products/transfer-queue', { job_type: 'STOCK_RECALC', malls: ['11번가', '티딜'], item_count: 0, actor: actorId() });
  noticeStep({ what: '딜코드 자동재고 재계산 송신', successText: '11번가(14개 계정) 및 티딜(3개 계정) 매칭 딜코드의 배분율 기준 재고 동기화가 큐에 실행되었습니다.', cloud });
}

onAction('click', 'me-apply', () => apply());
onAction('click', 'me-recalc', () => recalc());
