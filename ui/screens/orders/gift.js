// Bulk gift lines (사은품 일괄 주문 추가): one zero-price gift line per order id.
import { onAction, showNotice } from '../../core/dom.js';
import { giftDoneNotice, giftRequest } from '../../core/order_rules.js';
import { pastedIdList } from '../../core/pasted.js';
import { erp, page } from '../../core/state.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';

/** @param {HTMLElement} host */
export function renderOrderGift(host) {
  screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="order-gift">
    <div class="glass-panel">
      <div class="panel-head"><h2>🎁 특정 주문번호 사은품 일괄 추가 (영업 1순위 요청)</h2>${badgeHtml('0원 합포장 출고 + 사은품 재고 자동 차감', 'warning')}</div>
      <p class="help-text">오클릭·WMS에 건당 1개씩 수기로 넣을 필요 없이, 대상 주문번호들을 붙여넣고 사은품 코드를 지정하면 창고 출고(합포장) 데이터에 <code>₩0</code>으로 일괄 추가됩니다.</p>
      <div class="two-columns">
        <div>
          <label class="field-label" for="gfOrderIds">1. 사은품을 넣어줄 대상 주문번호 목록 (엑셀에서 열 복사 후 붙여넣기)</label>
          <textarea id="gfOrderIds" class="field" rows="8" placeholder="20261124-0001&#10;20261124-0002&#10;20261124-0003"></textarea>
        </div>
        <div>
          <label class="field-label" for="gfGid">2. 추가할 사은품 자체상품코드 (GID)</label>
          <input id="gfGid" class="field" placeholder="예: GIFT-SOCKS-01">
          <label class="field-label" for="gfOpt">사은품 옵션 (사이즈/색상)</label>
          <input id="gfOpt" class="field" value="FREE">
          <label class="field-label" for="gfQty">주문당 지급 수량</label>
          <input id="gfQty" class="field" type="number" value="1">
          <div class="info-box">
            <div>• 고객 결제 매출액 변동 없음 (단가 ₩0 기록)</div>
            <div>• 원주문자 수령지/송장으로 창고 합포장 출고 명단 자동 편입</div>
            <div>• 실서버 모드 시 사은품 단품 재고 자동 차감</div>
          </div>
          <button type="button" class="btn btn-primary btn-block" data-action="gf-run">⚡ 선택 주문들에 사은품 일괄 추가 실행</button>
        </div>
      </div>
    </div>
  </div>`;
}

async function addGifts() {
  const req = giftRequest(pastedIdList(fieldValue('gfOrderIds')), fieldValue('gfGid'), fieldValue('gfOpt'), fieldValue('gfQty'), page.currentAppMode);
  if (!req) {
    showNotice('대상 주문번호 목록과 사은품 상품코드를 모두 입력해 주세요.', true);
    return;
  }
  const logs = Array.isArray(erp.state.giftLogs) ? erp.state.giftLogs : [];
  for (const id of req.order_ids) logs.push({ order_id: id, gift_gid: req.gift_gid, gift_option: req.gift_option, qty: req.quantity });
  erp.state.giftLogs = logs;
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite('/api/v1/erp/orders/gift-bulk', req);
  const done = cloud.ok ? giftDoneNotice(req, cloud.data) : null;
  if (done && localSaved) {
    showNotice(done.text, done.isError);
    return;
  }
  noticeStep({ what: '사은품 일괄 추가', successText: done?.text ?? '', cloud, localSaved, keptLocal: true });
}

onAction('click', 'gf-run', () => addGifts());
