// Assortment check (아소트 부족 자동 체크): main-size rules kept in the local state, and the check of
// the in-stock products a rule's first keyword finds against their options.
import { onAction, showNotice } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { listOf } from '../../core/order_rules.js';
import { erp } from '../../core/state.js';
import {
  ASSORT_SAMPLE, assortListEndpoint, commaParts, detailEndpoint, firstKeyword, missingSizes, newAssortRule,
} from '../../core/stock_rules.js';
import { cloudWrite, noticeStep, readCloudJson, readCloudList, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, emptyRowHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';

const RULE_HEADERS = ['성별', '복종', '필수 메인 사이즈', '점검실행'];
const RESULT_HEADERS = ['상품코드', '브랜드', '상품명', '총재고', '품절된 메인사이즈'];

const screen = { live: () => false, run: 0 };

/** @returns {any[]} */
function rules() {
  if (!Array.isArray(erp.state.assortRules)) erp.state.assortRules = [];
  return erp.state.assortRules;
}

/** @param {HTMLElement} host */
export async function renderStockAssort(host) {
  screen.live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="stock-assort">
    <div class="assort-columns">
      <div class="glass-panel">
        <div class="panel-head"><h2>⚙️ 성별·복종별 메인 사이즈 기준 설정 (영업팀 직접 관리)</h2>${badgeHtml('영업 2순위 요청', 'warning')}</div>
        <p class="help-text">복종별 필수 메인 사이즈 구간을 자유롭게 추가·수정하세요. 해당 사이즈 중 하나라도 재고가 없으면 우측에 아소트 깨짐 상품으로 자동 검출됩니다.</p>
        <div class="assort-form">
          <input id="saGender" aria-label="성별" class="field" placeholder="성별 (예: 남성/여성/키즈)">
          <input id="saCategory" aria-label="복종명" class="field" placeholder="복종명 (예: 남성 상의)">
          <input id="saKeywords" aria-label="상품명 키워드" class="field" placeholder="상품명 키워드 (예: 티셔츠,맨투맨)">
          <input id="saSizes" aria-label="필수 사이즈" class="field" placeholder="필수 사이즈 콤마구분 (예: 95,100,105)">
          <button type="button" class="btn btn-primary" data-action="sa-save">+ 기준 저장</button>
        </div>
        ${tableHtml({ headers: RULE_HEADERS, bodyId: 'saRules', maxHeight: 440 })}
      </div>
      <div class="glass-panel">
        <div class="panel-head"><h2>🚨 아소트(메인 사이즈 구색) 부족 상품 자동 검출 결과</h2><span id="saBadge">${badgeHtml('검출 대기', 'primary')}</span></div>
        <p id="saLabel" class="assort-label">좌측 기준에서 [아소트 점검]을 클릭하세요.</p>
        ${tableHtml({ headers: RESULT_HEADERS, bodyId: 'saBody', maxHeight: 540, loadingText: '점검할 복종 기준을 선택하세요.' })}
      </div>
    </div>
  </div>`;
  drawRules();
  if (rules().length > 0) await runAssortCheck(0);
}

function drawRules() {
  drawInto(screen.live, 'saRules', tableBodyHtml(rules(), (r, i) => `<tr>
    <td>${e(r.gender)}</td>
    <td class="rule-category"><strong>${e(r.category_name)}</strong><small class="rule-keywords">키워드: ${e(r.keyword_filter || '전체')}</small></td>
    <td class="rule-sizes">${badgeHtml(r.main_sizes, 'primary')}</td>
    <td><div class="rule-actions">
      <button type="button" class="btn btn-success" data-action="sa-check" data-index="${i}">아소트 점검</button>
      <button type="button" class="btn btn-danger" data-action="sa-delete" data-index="${i}">삭제</button>
    </div></td>
  </tr>`, { colspan: RULE_HEADERS.length, emptyText: '등록된 기준이 없습니다.' }));
}

/** @param {string} id @param {string} text */
function setLabel(id, text) {
  const el = document.getElementById(id);
  if (el) el.textContent = text;
}

/**
 * Checks the first products that the rule's first keyword finds against its main sizes.
 * @param {number} index the rule's position in the local rules
 */
async function runAssortCheck(index) {
  const rule = rules()[index];
  if (!rule) return;
  const guard = screen.live;
  const run = ++screen.run;
  const current = () => guard() && run === screen.run;
  setLabel('saLabel', `적용 기준: [${rule.gender}] ${rule.category_name} — 필수 사이즈(${rule.main_sizes}) 재고 검사 중...`);
  const sizes = commaParts(rule.main_sizes);
  const items = await readCloudList(assortListEndpoint(firstKeyword(rule.keyword_filter)), 'items');
  if (items === null || !current()) return;
  const broken = [];
  for (const item of items.slice(0, ASSORT_SAMPLE)) {
    // One after another: at most 12 reads, and the check stops where the cloud stops answering.
    const detail = await readCloudJson(detailEndpoint(String(item?.gid ?? '')));
    if (detail === null || !current()) return;
    if (!detail.ok) continue;
    const missing = missingSizes(listOf(detail.body, 'options'), sizes);
    if (missing.length > 0) broken.push({ ...item, missing });
  }
  const badge = document.getElementById('saBadge');
  if (badge) badge.innerHTML = badgeHtml(`아소트 부족 ${broken.length}건 발견`, broken.length > 0 ? 'danger' : 'success');
  setLabel('saLabel', `적용 기준: [${rule.gender}] ${rule.category_name} (필수: ${rule.main_sizes})`);
  drawInto(guard, 'saBody', broken.length === 0
    ? emptyRowHtml(RESULT_HEADERS.length, '모든 조회 상품의 메인 사이즈 구색이 정상입니다.', 'text-success')
    : tableBodyHtml(broken, (p) => `<tr>
      <td><strong>${e(p.gid)}</strong></td>
      <td>${e(p.gbrand)}</td>
      <td>${e(p.gname)}</td>
      <td>${e(comma(p.stock))}개</td>
      <td><span class="badge-row">${p.missing.map((/** @type {string} */ s) => badgeHtml(`${s} 품절`, 'danger')).join('')}</span></td>
    </tr>`, { colspan: RESULT_HEADERS.length, emptyText: '' }));
}

/** @param {number} index */
async function deleteAssortRule(index) {
  const list = rules();
  if (index < 0 || index >= list.length) return;
  list.splice(index, 1);
  await saveLocalState();
  drawRules();
}

async function saveRule() {
  const made = newAssortRule({
    gender: fieldValue('saGender'), category: fieldValue('saCategory'), keywords: fieldValue('saKeywords'), sizes: fieldValue('saSizes'),
  }, new Date());
  if ('error' in made) {
    showNotice(made.error, true);
    return;
  }
  rules().push(made.rule);
  const localSaved = await saveLocalState();
  drawRules();
  const cloud = await cloudWrite('/api/v1/erp/stock/assort-rules', made.rule);
  noticeStep({
    what: '아소트 기준 업로드', successText: '새로운 아소트 메인 사이즈 기준이 저장되었습니다.', cloud, localSaved, keptLocal: true,
  });
}

onAction('click', 'sa-save', () => saveRule());
onAction('click', 'sa-check', (el) => runAssortCheck(Number(el.dataset.index)));
onAction('click', 'sa-delete', (el) => deleteAssortRule(Number(el.dataset.index)));
