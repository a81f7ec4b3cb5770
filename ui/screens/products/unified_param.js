// Listing parameter templates (통합 파라메타(추가정보) 설정).
import { byId, onAction } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { templateRecord } from '../../core/product_rules.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, emptyRowHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { localList } from './common.js';

/** @param {HTMLElement} host */
export function renderProdUnifiedParam(host) {
  screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="prod-unified-param">
    <div class="two-columns">
      <div class="glass-panel">
        <div class="panel-head"><h2>🧩 쇼핑몰 통합 파라메타 템플릿 생성 (영업 3순위)</h2>${badgeHtml('전 쇼핑몰 한 번에 적용', 'primary')}</div>
        <label class="field-label" for="upName">템플릿 명칭</label>
        <input id="upName" class="field" placeholder="예: 26SS 여성의류 공통 + LF/하프클럽 확장">
        <label class="field-label" for="upCat">표준 카테고리 매핑</label>
        <input id="upCat" class="field" value="패션의류 > 여성의류 > 블라우스/셔츠">
        <div class="form-grid three">
          <div><label class="field-label" for="upShip">기본 배송비</label><input id="upShip" class="field" type="number" value="3000"></div>
          <div><label class="field-label" for="upFree">무료배송 기준</label><input id="upFree" class="field" type="number" value="30000"></div>
          <div><label class="field-label" for="upDay">출고준비기간(일)</label><input id="upDay" class="field" type="number" value="2"></div>
        </div>
        <div class="form-grid">
          <input id="upSee" aria-label="비침 여부" class="field" placeholder="비침 여부 (예: 비침없음)">
          <input id="upThick" aria-label="두께감" class="field" placeholder="두께감 (예: 보통)">
          <input id="upKc" aria-label="KC인증번호" class="field" placeholder="KC인증번호 (아동복 등)">
          <input id="upLowest" aria-label="최저가 비교 링크" class="field" placeholder="최저가 비교 링크 (일부 종합몰용)">
        </div>
        <button type="button" class="btn btn-primary btn-block" data-action="up-save">💾 통합 파라메타 저장</button>
      </div>
      <div class="glass-panel">
        <div class="panel-head"><h2>📚 저장된 통합 파라메타 목록</h2></div>
        <div class="table-wrap screen-table scroll-540"><table class="data-table"><thead><tr><th>템플릿명</th><th>카테고리</th><th>배송비/무배</th><th>추가항목</th></tr></thead>
          <tbody id="upListBody"></tbody></table></div>
      </div>
    </div>
  </div>`;
  drawSaved();
}

function drawSaved() {
  const body = byId('upListBody');
  if (!body) return;
  const list = localList('unifiedParams');
  body.innerHTML = list.length === 0 ? emptyRowHtml(4, '') : list.map((t) => `<tr>
      <td><strong>${e(t.template_name)}</strong></td>
      <td>${e(t.category_std)}</td>
      <td class="nowrap">₩${e(comma(t.shipping_fee))} (${e(comma(t.free_ship_min))}↑무배)</td>
      <td>${badgeHtml(`${t.extra?.see_through || '기본'} / ${t.extra?.thickness || '보통'}`, 'primary')}</td>
    </tr>`).join('');
}

async function save() {
  const record = templateRecord({
    name: fieldValue('upName'), cat: fieldValue('upCat'), ship: fieldValue('upShip'), free: fieldValue('upFree'), day: fieldValue('upDay'),
    seeThrough: fieldValue('upSee'), thickness: fieldValue('upThick'), kc: fieldValue('upKc'), lowestUrl: fieldValue('upLowest'),
  }, Date.now());
  localList('unifiedParams').unshift(record);
  const localSaved = await saveLocalState();
  drawSaved();
  const cloud = await cloudWrite('/api/v1/erp/products/unified-params', record);
  noticeStep({ what: '통합 파라메타 저장', successText: '통합 파라메타 템플릿이 저장되었습니다.', cloud, localSaved, keptLocal: true });
}

onAction('click', 'up-save', () => save());
