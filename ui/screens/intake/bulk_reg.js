// Bulk registration (상품 일괄 등록): the packing-list upload with the cloud's analysis, the
// workstation's sheet analysis for layouts the cloud does not know and the commit; and pasted
// product lines.
import { postCloudForm, postLocalForAnswer } from '../../core/api.js';
import { byId, onAction, showNotice } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { analysisStep, commitNotice, usableMappings } from '../../core/intake_rules.js';
import { productLineBody } from '../../core/product_rules.js';
import { pastedLines } from '../../core/pasted.js';
import { page } from '../../core/state.js';
import { cloudWrite } from '../kit/cloud.js';
import { badgeHtml } from '../kit/html.js';
import { fieldValue, screenGuard } from '../kit/screen.js';

/** @type {() => boolean} */
let live = () => false;
/** The analysis answer the summary box shows (its preview_id is what the commit books). */
let shown = /** @type {any} */ (null);

const actor = () => {
  const staff = page.currentStaff;
  return (staff && (staff.user_id || staff.username)) || 'exe-client';
};

/** @param {HTMLElement} host */
export function renderProdBulkReg(host) {
  live = screenGuard(host);
  shown = null;
  host.innerHTML = `<div class="screen" data-screen="prod-bulk-reg">
    <div class="glass-panel edge-green">
      <div class="panel-head"><h2>📋 패킹리스트 엑셀(.xlsx / .csv / .zip) 양식 자동 인식 → 마스터·옵션·원가(매각율)·가용재고 일괄 등록/합산</h2>${badgeHtml('이랜드·메가브랜드·풋볼/EPL·통합코드 전부 자동 인식', 'success')}</div>
      <div class="control-row">
        <input id="cliPkWh" aria-label="물류처코드" class="field" placeholder="물류처코드 (비우면 자동배정)">
        <input id="cliPkRate" aria-label="매각율(%)" class="field" type="number" step="0.1" placeholder="매각율% (비우면 시트내 자동)">
        <input id="cliPkSellRate" aria-label="신규 판매가율(%)" class="field" type="number" value="35" placeholder="신규 판매가율(기본 35%)">
        <select id="cliPkMode" aria-label="재고 반영 방식" class="field"><option value="ADD">➕ 기존 재고에 플러스 합산</option><option value="REPLACE">🔄 패킹수량으로 덮어쓰기</option></select>
      </div>
      <label class="drop-zone">
        <input id="cliPkFiles" type="file" multiple accept=".xlsx,.xlsm,.csv,.zip" data-change="pk-files">
        <span>파일 선택 즉시 자동 양식 분석 및 미리보기가 실행됩니다.</span>
      </label>
      <div id="cliPkSummary" class="summary-box" hidden></div>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📥 수기 텍스트 붙여넣기 원장 일괄 등록</h2>${badgeHtml('엑셀 복사·붙여넣기', 'primary')}</div>
      <textarea id="brRows" aria-label="일괄 등록 행" class="field" rows="5" placeholder="까스텔바작, CB26FW-001, 까스텔바작 남성 방풍 니트 가디건, KJ, 159000, 69000, 42000"></textarea>
      <button type="button" class="btn btn-primary" data-action="br-run">🚀 텍스트 원장 일괄 생성</button>
    </div>
  </div>`;
}

/**
 * @param {string} html
 */
function summary(html) {
  const box = byId('cliPkSummary');
  if (!box || !live()) return;
  box.hidden = false;
  box.innerHTML = html;
}

/** @param {Record<string, unknown>|null} inline */
async function analyse(inline) {
  const guard = live;
  const input = /** @type {HTMLInputElement|null} */ (byId('cliPkFiles'));
  const files = input?.files ? Array.from(input.files) : [];
  if (files.length === 0) return;
  shown = null;
  summary('⏳ 중앙 Go 엔진에서 패킹리스트 양식 자동 인식 중...');
  try {
    const form = new FormData();
    for (const f of files) form.append('files', f);
    form.append('warehouse_code', fieldValue('cliPkWh').trim());
    form.append('supply_rate_pct', fieldValue('cliPkRate').trim());
    form.append('selling_rate_pct', fieldValue('cliPkSellRate').trim() || '35');
    if (inline) form.append('inline_mappings_json', JSON.stringify(inline));
    const res = await postCloudForm('/api/v1/erp/packing-list/parse', form);
    const answer = await res.json();
    if (!guard()) return;
    const step = analysisStep(res.ok, answer, inline !== null);
    if (step === 'error') {
      summary(`<span class="text-error">${e(answer?.error || '분석 오류')}</span>`);
      return;
    }
    if (step === 'assist') {
      summary('🤖 처음 보는 신규 패킹리스트 양식 감지! 로컬 Antigravity CLI(agy.exe)로 컬럼 AI 판독 및 영구 학습 중...');
      const local = await postLocalForAnswer('/api/local/packing/agy-analyze', { sheets: answer.unrecognized_sheets });
      if (!local) throw new Error('로컬 분석 경로(/api/local/packing/agy-analyze)가 응답하지 않았습니다.');
      if (!guard()) return;
      const mappings = usableMappings(local.ok, local.data);
      if (mappings) {
        await analyse(mappings);
        return;
      }
    }
    showSummary(answer);
  } catch (err) {
    if (guard()) summary(`<span class="text-error">통신 오류: ${e(err instanceof Error ? err.message : String(err))}</span>`);
  }
}

/** @param {any} a */
function showSummary(a) {
  shown = a;
  const left = Array.isArray(a.unrecognized_sheets) && a.unrecognized_sheets.length > 0
    ? `<div class="muted small">판독되지 않은 시트 ${e(a.unrecognized_sheets.length)}개: ${a.unrecognized_sheets.map((/** @type {any} */ s) => e(`${s.file_name}[${s.sheet_name}]`)).join(', ')}</div>` : '';
  summary(`<div class="summary-ok">
      <strong>✅ 자동 인식 완료 (${e(a.elapsed_ms)}ms)</strong>: 총 <strong>${e(comma(a.style_count))}스타일</strong> (신규 ${e(comma(a.new_style_count))} / 기존 ${e(comma(a.existing_style_count))})
      · 옵션 <strong>${e(comma(a.option_count))}개</strong> · 총 수량 <strong>${e(comma(a.total_qty))}장</strong> (제한제외 ${e(comma(a.restricted_qty))}장)
      · 원가총액 <strong>₩${e(comma(a.total_cost_amount))}</strong>
      ${left}
    </div>
    <button type="button" class="btn btn-success" data-action="pk-commit">🚀 DB 일괄 등록 및 재고 합산 실행</button>`);
}

async function commit() {
  if (!shown) return;
  const rate = fieldValue('cliPkSellRate').trim();
  const cloud = await cloudWrite('/api/v1/erp/packing-list/commit', {
    preview_id: shown.preview_id, stock_mode: fieldValue('cliPkMode') || 'ADD', exclude_restricted: true, update_existing_cost: true,
    selling_rate_pct: rate === '' ? 35 : Number(rate), actor: actor(),
  });
  const { text, isError } = commitNotice(cloud.status, cloud.data);
  showNotice(text, isError);
}

async function textLines() {
  const lines = pastedLines(fieldValue('brRows'));
  if (lines.length === 0) {
    showNotice('업로드할 상품 데이터를 입력해 주세요.', true);
    return;
  }
  let ok = 0;
  /** @type {string[]} */
  const failed = [];
  for (const line of lines) {
    const body = productLineBody(line, e);
    if (!body) continue;
    const cloud = await cloudWrite('/api/v1/products/manage/save', body);
    if (cloud.ok) ok += 1;
    else failed.push(`${body.gmodel}(${cloud.error || (cloud.status === 401 ? '로그인 필요' : cloud.status ? `HTTP ${cloud.status}` : '응답 없음')})`);
  }
  if (failed.length === 0) {
    showNotice(`${ok}개 신규 상품 원장이 물류처 코드와 함께 등록되었습니다.`);
    return;
  }
  showNotice(`${ok}개 등록, ${failed.length}개 클라우드 등록 실패: ${failed.join(', ')}`, true);
}

onAction('change', 'pk-files', () => analyse(null));
onAction('click', 'pk-commit', () => commit());
onAction('click', 'br-run', () => textLines());
