// The marketplace listing job over the chosen malls (쇼핑몰 통합 상품 등록), then the transfer queue.
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { LISTING_MALLS, listingJobBody } from '../../core/product_rules.js';
import { switchErpMenu } from '../sidebar.js';
import { cloudWrite, noticeStep } from '../kit/cloud.js';
import { badgeHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { actorId, localList } from './common.js';

/** @param {HTMLElement} host */
export function renderProdMallReg(host) {
  screenGuard(host);
  const templates = localList('unifiedParams');
  host.innerHTML = `<div class="screen" data-screen="prod-mall-reg">
    <div class="glass-panel">
      <div class="panel-head"><h2>🚀 쇼핑몰 통합 상품 등록 + 몰별 가격 일괄 설정</h2>${badgeHtml('백그라운드 병렬 전송 (업무 PC 멈춤 제로)', 'success')}</div>
      <label class="field-label" for="mrParam">1. 적용할 통합 파라메타 선택</label>
      <select id="mrParam" class="field">${templates.map((t) => `<option value="${e(t.param_id)}">${e(t.template_name)}</option>`).join('')}</select>
      <label class="field-label" for="mrGids">2. 등록할 자체상품코드 목록 (콤마 또는 줄바꿈)</label>
      <input id="mrGids" class="field" placeholder="예: 0000053120, 0000053121 (다중 입력)">
      <div class="field-label">3. 동시 등록 쇼핑몰 선택 및 몰별 할인율(%) 지정</div>
      <div class="mall-grid">${LISTING_MALLS.map((m) => `<div class="mall-cell">
          <label><input type="checkbox" data-mall-pick value="${e(m)}" checked> ${e(m)}</label>
          <span class="nowrap"><input type="number" class="field w-64" data-mall-discount="${e(m)}" value="0" title="할인율(%)" aria-label="${e(m)} 할인율(%)"> %</span>
        </div>`).join('')}</div>
      <button type="button" class="btn btn-primary btn-block" data-action="mr-run">⚡ 선택 쇼핑몰 전체 백그라운드 통합 상품등록 실행</button>
    </div>
  </div>`;
}

async function run() {
  const malls = Array.from(document.querySelectorAll('input[data-mall-pick]:checked'), (box) => {
    const name = /** @type {HTMLInputElement} */ (box).value;
    const pct = /** @type {HTMLInputElement|null} */ (document.querySelector(`input[data-mall-discount="${CSS.escape(name)}"]`));
    return { name, discount: pct ? pct.value : '0' };
  });
  if (malls.length === 0) {
    showNotice('등록할 쇼핑몰을 1개 이상 선택하세요.', true);
    return;
  }
  const chosen = fieldValue('mrParam');
  const template = localList('unifiedParams').find((t) => String(t.param_id) === chosen) ?? null;
  const body = listingJobBody({ malls, gidsText: fieldValue('mrGids'), template, actor: actorId() });
  const cloud = await cloudWrite('/api/v1/erp/products/transfer-queue', body);
  const ok = noticeStep({ what: '통합 상품등록 작업', successText: `${malls.length}개 쇼핑몰 통합 등록 작업이 백그라운드 전송 큐에 등록되었습니다.`, cloud });
  if (ok) switchErpMenu('prod-transfer');
}

onAction('click', 'mr-run', () => run());
