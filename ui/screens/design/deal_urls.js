// Deal promotion image URLs with the 30-day trash of replaced ones (딜 프로모션 URL & 만료예정 관리).
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { dealNotice, registerDealUrl } from '../../core/design_rules.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, linkHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { nowText, stateList } from './common.js';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export function renderDesignDealUrl(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="design-deal-url">
    <div class="glass-panel">
      <div class="panel-head"><h2>🗂️ 오픈마켓 딜 프로모션 이미지 URL 관리 &amp; 구 이미지 자동 만료(30일 휴지통) 워크플로우</h2>${badgeHtml('월 평균 90건 딜 수동 소스검색 제거', 'warning')}</div>
      <p class="help-text">동일 딜코드에 새 프로모션 이미지 URL이 등록되면 기존 활성 URL을 자동 감지해 <strong>[만료예정 휴지통 (30일 후 자동삭제)]</strong> 배지로 전환합니다.</p>
      <div class="deal-form">
        <input id="duDeal" aria-label="딜코드" class="field" value="DL-GMARKET-091" placeholder="딜코드">
        <input id="duMall" aria-label="오픈마켓명" class="field" value="G마켓2.0" placeholder="오픈마켓명">
        <input id="duUrl" aria-label="새 프로모션 이미지 URL" class="field" placeholder="새 프로모션 이미지 URL (https://...)">
        <button type="button" class="btn btn-primary" data-action="du-register">URL 등록 &amp; 구버전 만료감지</button>
      </div>
      ${tableHtml({ headers: ['딜코드', '채널', '프로모션 이미지 URL', '상태 배지', '자동삭제 예정일', '등록일시'], bodyId: 'duBody', maxHeight: 540 })}
    </div>
  </div>`;
  drawDeals();
}

function drawDeals() {
  drawInto(live, 'duBody', tableBodyHtml(stateList('dealUrls'), (r) => `<tr>
      <td class="nowrap"><strong>${e(r.deal_code)}</strong></td>
      <td>${e(r.mall_name)}</td>
      <td class="url-cell">${linkHtml(r.image_url)}</td>
      <td class="nowrap">${r.status === 'ACTIVE' ? badgeHtml('현재 노출중 (ACTIVE)', 'success') : badgeHtml('🗑️ 만료예정 휴지통', 'danger')}</td>
      <td class="nowrap">${e(r.expire_at)}</td>
      <td class="nowrap">${e(r.created_at)}</td>
    </tr>`, { colspan: 6, emptyText: '등록된 딜 프로모션 URL이 없습니다.' }));
}

async function registerDeal() {
  const done = registerDealUrl(stateList('dealUrls'), {
    dealCode: fieldValue('duDeal'), mallName: fieldValue('duMall'), imageUrl: fieldValue('duUrl'), nowMs: Date.now(), createdAt: nowText(),
  });
  if (!done) {
    showNotice('딜코드와 새 프로모션 이미지 URL을 입력해 주세요.', true);
    return;
  }
  const localSaved = await saveLocalState();
  drawDeals();
  const { deal_code, mall_name, image_url } = done.record;
  const cloud = await cloudWrite('/api/v1/erp/design/deal-urls', { deal_code, mall_name, image_url });
  noticeStep({ what: '딜 프로모션 URL 등록', successText: dealNotice(done.moved), cloud, localSaved, keptLocal: true });
}

onAction('click', 'du-register', () => registerDeal());
