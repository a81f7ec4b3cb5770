// Bundle deals with the live 25-byte option name check (묶음(딜·세트) 생성 & 25바이트 체크).
import { byId, onAction, showNotice } from '../../core/dom.js';
import { calcByteLen, comma, escapeHtml as e } from '../../core/helpers.js';
import { OPTION_MAX_BYTES, saveBundle } from '../../core/product_rules.js';
import { erp } from '../../core/state.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, emptyRowHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { actorId, localList } from './common.js';

const PRESET_ROWS = [['01_베이직맨투맨_블랙95', 'SPLSF38KU2'], ['02_베이직맨투맨_네이비100', 'SPLSF38KU2']];

/** @param {string} name */
function pillHtml(name) {
  const n = calcByteLen(name.trim());
  return `<span class="byte-pill${n > OPTION_MAX_BYTES ? ' byte-pill-over' : ''}" data-byte-pill>${n}/25B</span>`;
}

/**
 * @param {string} name
 * @param {string} gid
 */
function optionRowHtml(name, gid) {
  return `<tr data-option-row>
    <td><input class="field" data-input="dl-option" data-option-name value="${e(name)}" aria-label="옵션명"></td>
    <td>${pillHtml(name)}</td>
    <td><input class="field" data-option-gid value="${e(gid)}" aria-label="${e(name)} 자체코드"></td>
    <td><input class="field w-80" type="number" data-option-delta value="0" aria-label="${e(name)} 재고 증감"></td>
  </tr>`;
}

/** @param {HTMLElement} host */
export function renderProdBundle(host) {
  screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="prod-bundle">
    <div class="two-columns">
      <div class="glass-panel">
        <div class="panel-head"><h2>🎁 묶음(딜·세트) 생성 및 옵션 25바이트 실시간 검증</h2>${badgeHtml('11번가·티딜 자동재고 + 구옵션 매핑보존', 'warning')}</div>
        <div class="form-grid">
          <input id="dlCode" aria-label="딜코드" class="field" placeholder="딜코드 (비우면 자동생성)">
          <input id="dlTitle" aria-label="딜 대표 상품명" class="field" placeholder="딜 대표 상품명 입력">
          <input id="dlPrice" aria-label="행사 가이드가(원)" class="field" type="number" value="19900" placeholder="행사 가이드가 (원)">
          <input id="dlRatio" aria-label="재고 배분율(%)" class="field" type="number" value="70" placeholder="재고 배분율(%)">
          <input id="dlMalls" aria-label="대상 쇼핑몰" class="field span-2" value="11번가,티딜,G마켓,쿠팡">
        </div>
        <div class="line-head"><span>구성 단품 옵션 목록 (옵션단 최대 25 Byte 제한 자동 체크)</span><button type="button" class="btn" data-action="dl-add-row">+ 구성옵션 행 추가</button></div>
        <div class="table-wrap"><table class="data-table"><thead><tr><th>노출 옵션명 (25바이트 제한)</th><th>바이트</th><th>연결 자체상품코드</th><th>추가금</th></tr></thead>
          <tbody id="dlOptionRows">${PRESET_ROWS.map(([n, g]) => optionRowHtml(n, g)).join('')}</tbody></table></div>
        <button type="button" class="btn btn-primary btn-block" data-action="dl-save">💾 묶음 딜 저장 및 11번가·티딜 자동재고 연동 시작</button>
      </div>
      <div class="glass-panel">
        <div class="panel-head"><h2>📋 등록된 묶음(딜) 목록 및 리뉴얼 버전 이력</h2>${badgeHtml('딜 리뉴얼 중 구옵션 주문 자동 매칭', 'primary')}</div>
        <div class="table-wrap screen-table scroll-500"><table class="data-table"><thead><tr><th>딜코드</th><th>딜명</th><th>기준가</th><th>배분율</th><th>연동채널</th><th>버전</th></tr></thead>
          <tbody id="dlListBody"></tbody></table></div>
      </div>
    </div>
  </div>`;
  drawSaved();
}

function drawSaved() {
  const body = byId('dlListBody');
  if (!body) return;
  const list = localList('bundles');
  body.innerHTML = list.length === 0 ? emptyRowHtml(6, '생성된 묶음 딜이 없습니다.') : list.map((b) => `<tr>
      <td><strong>${e(b.deal_code)}</strong></td>
      <td>${e(b.deal_title)}</td>
      <td class="nowrap">₩${e(comma(b.guide_price))}</td>
      <td>${badgeHtml(`${b.stock_ratio_pct}% 자동`, 'success')}</td>
      <td>${e(b.target_malls)}</td>
      <td>v${e(b.version_no ?? 1)}</td>
    </tr>`).join('');
}

function optionRows() {
  return Array.from(document.querySelectorAll('#dlOptionRows tr[data-option-row]'), (tr) => ({
    option_text: /** @type {HTMLInputElement} */ (tr.querySelector('[data-option-name]')).value,
    target_gid: /** @type {HTMLInputElement} */ (tr.querySelector('[data-option-gid]')).value,
    delta_price: /** @type {HTMLInputElement} */ (tr.querySelector('[data-option-delta]')).value,
  }));
}

async function save() {
  const out = saveBundle({ dealCode: fieldValue('dlCode'), title: fieldValue('dlTitle'), price: fieldValue('dlPrice'), ratio: fieldValue('dlRatio'), malls: fieldValue('dlMalls'), rows: optionRows() }, localList('bundles'), Date.now());
  if ('error' in out) {
    showNotice(out.error, true);
    return;
  }
  erp.state.bundles = out.bundles;
  const localSaved = await saveLocalState();
  drawSaved();
  const cloud = await cloudWrite('/api/v1/erp/products/bundles', { ...out.payload, created_by: actorId() });
  const b = out.bundle;
  noticeStep({ what: '묶음딜 저장', successText: `묶음딜 [${b.deal_code} v${b.version_no}] 저장 및 11번가·티딜 배분율(${b.stock_ratio_pct}%) 자동 재고 연동이 설정되었습니다.`, cloud, localSaved, keptLocal: true });
}

onAction('input', 'dl-option', (el) => {
  const pill = el.closest('tr')?.querySelector('[data-byte-pill]');
  if (!pill) return;
  const n = calcByteLen(/** @type {HTMLInputElement} */ (el).value.trim());
  pill.textContent = `${n}/25B`;
  pill.classList.toggle('byte-pill-over', n > OPTION_MAX_BYTES);
});
onAction('click', 'dl-add-row', () => byId('dlOptionRows')?.insertAdjacentHTML('beforeend', optionRowHtml('', '')));
onAction('click', 'dl-save', () => save());
