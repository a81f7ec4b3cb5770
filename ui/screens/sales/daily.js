// Sales summary (매출 조회): KPI boxes, the day · mall · brand table from the cloud's summary or, when
// that cannot be read, a tally of the order list; CSV download and the shared-sheet sending.
import { byId, onAction, showNotice } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { listOf } from '../../core/order_rules.js';
import {
  SALES_CSV_HEADERS, fallbackTally, kpiTextsFromRows, kpiTextsFromTotals, num, salesClipboardCsv, salesCsvName, salesCsvRows,
  salesDatePresets, summaryEndpoint,
} from '../../core/sales_rules.js';
import { erp } from '../../core/state.js';
import { stepNotice } from '../../core/outcome.js';
import { latestOnly } from '../../core/latest_only.js';
import { cloudWrite, readCloudJson } from '../kit/cloud.js';
import { badgeHtml, tableHtml } from '../kit/html.js';
import { downloadCsv, drawRowsInSlices, fieldValue, screenGuard } from '../kit/screen.js';

const HEADERS = ['일자', '쇼핑몰', '브랜드', '주문건수', '판매수량', '판매가(쿠폰미적용)', '고객구매가(쿠폰적용)', '몰 수수료', '정산예정액', '취소/반품'];
const STATUSES = [['ALL', '판매상태 전체'], ['NEW', '신규/결제'], ['SHIPPED', '배송완료'], ['CANCELLED', '취소/반품']];
const KPI_LABELS = ['① 판매가 합계 (쿠폰 미적용가)', '② 고객구매가 (실제 쿠폰 적용가)', '③ 몰 수수료 차감액', '④ 실 정산 예정액 (취소·반품 건수)'];
export const NO_SHEET_TEXT = '초기설정 > 물류처·구글시트 메뉴에서 구글 공유시트 URL을 먼저 연결하면 자동 기록됩니다. (클립보드용 CSV를 우선 생성합니다)';

const screen = {
  live: () => false,
  presetTo: '',
  /** @type {import('../../core/sales_rules.js').SalesRow[]} */
  rows: [],
};

// Only the latest load draws (a second click while the first answer is on its way).
const latestLoad = latestOnly();

/** @param {HTMLElement} host */
export async function renderSalesDaily(host) {
  screen.live = screenGuard(host);
  screen.rows = [];
  const { from, to } = salesDatePresets(new Date());
  screen.presetTo = to;
  host.innerHTML = `<div class="screen" data-screen="sales-daily">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input type="date" id="sdFrom" class="field field-inline" value="${e(from)}" aria-label="시작일">
          <input type="date" id="sdTo" class="field field-inline" value="${e(to)}" aria-label="종료일">
          <input id="sdBrand" data-enter="sd-search" aria-label="브랜드명" class="field field-inline w-160" placeholder="브랜드명 (전체)">
          <input id="sdMall" data-enter="sd-search" aria-label="쇼핑몰" class="field field-inline w-160" placeholder="쇼핑몰 (전체)">
          <select id="sdStatus" data-enter="sd-search" aria-label="주문상태" class="field field-inline">${STATUSES.map(([v, t]) => `<option value="${v}">${t}</option>`).join('')}</select>
          <button type="button" class="btn btn-primary" data-action="sd-search">🔍 매출 조회</button>
        </div>
        <div class="toolbar-group">
          <button type="button" class="btn btn-success" data-action="sd-sheet">📊 구글 일매출 공유시트 자동 기록</button>
          <button type="button" class="btn" data-action="sd-csv">📥 엑셀(CSV) 저장</button>
        </div>
      </div>
    </div>
    <div class="kpi-grid">${KPI_LABELS.map((label, i) => `<div class="glass-panel kpi-box${i === 3 ? ' kpi-settle' : ''}">
      <span class="kpi-label">${e(label)}</span><span class="kpi-value" id="sdKpi${i}">₩0</span></div>`).join('')}</div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📈 일자 · 쇼핑몰 · 브랜드별 정밀 매출 내역</h2>${badgeHtml('사은품(0원) 주문 자동 제외 집계', 'success')}</div>
      ${tableHtml({ headers: HEADERS, bodyId: 'sdBody', maxHeight: 540, loadingText: '조회 중...' })}
    </div>
  </div>`;
  await loadSales();
}

async function loadSales() {
  const guard = latestLoad(screen.live);
  const summary = await readCloudJson(summaryEndpoint({
    from: fieldValue('sdFrom'), to: fieldValue('sdTo'), brand: fieldValue('sdBrand'), mall: fieldValue('sdMall'),
    status: fieldValue('sdStatus') || 'ALL',
  }));
  if (summary === null || !guard()) return;
  if (summary.ok) {
    draw(guard, listOf(summary.body, 'rows'), kpiTextsFromTotals(summary.body?.totals));
    return;
  }
  // The summary could not be read: tally the order list in the browser instead.
  const orders = await readCloudJson('/api/v1/orders?status=ALL');
  if (orders === null || !guard()) return;
  const rows = orders.ok ? fallbackTally(listOf(orders.body, 'orders'), screen.presetTo) : [];
  draw(guard, rows, kpiTextsFromRows(rows));
}

/**
 * @param {() => boolean} guard
 * @param {any[]} rows
 * @param {string[]} kpis
 */
function draw(guard, rows, kpis) {
  if (!guard()) return;
  screen.rows = rows;
  kpis.forEach((text, i) => {
    const el = byId(`sdKpi${i}`);
    if (el) el.textContent = text;
  });
  const amount = (/** @type {unknown} */ v) => `₩${e(comma(Math.round(num(v))))}`;
  // Thousands of rows (every day, mall and brand) are drawn in slices so the page stays responsive.
  void drawRowsInSlices(guard, 'sdBody', rows, (r) => `<tr>
    <td class="nowrap">${e(r.sale_date)}</td>
    <td>${badgeHtml(r.mall_name, 'dept')}</td>
    <td>${e(r.brand)}</td>
    <td>${e(comma(num(r.order_count)))}건</td>
    <td><strong>${e(comma(num(r.sold_qty)))}</strong>개</td>
    <td class="nowrap">${amount(r.list_selling_amount)}</td>
    <td class="nowrap">${amount(r.customer_paid_amount)}</td>
    <td class="nowrap">${amount(r.mall_fee_amount)}</td>
    <td class="nowrap"><strong>${amount(r.settle_amount)}</strong></td>
    <td>${e(comma(num(r.claim_count)))}건</td>
  </tr>`, { colspan: HEADERS.length, emptyText: '조건에 해당하는 매출 데이터가 없습니다.' });
}

function saveCsv() {
  downloadCsv(salesCsvName(screen.presetTo), [...SALES_CSV_HEADERS], salesCsvRows(screen.rows));
  showNotice('일매출 엑셀(CSV) 파일이 저장되었습니다.');
}

/**
 * Puts the current rows on the clipboard as CSV; false when the page may not write there.
 * @returns {Promise<boolean>}
 */
async function copyRowsAsCsv() {
  try {
    await navigator.clipboard.writeText(salesClipboardCsv(screen.rows));
    return true;
  } catch {
    return false;
  }
}

const CLIPBOARD_FAILED_TEXT = '클립보드 복사는 이 창에서 허용되지 않았습니다. 📥 엑셀(CSV) 저장을 이용해 주세요.';

async function sendToSheet() {
  const config = erp.state.gsheetConfig && typeof erp.state.gsheetConfig === 'object' ? erp.state.gsheetConfig : {};
  const sheetUrl = String(config.sheet_url ?? '').trim();
  const tabName = String(config.tab_name ?? '');
  if (!sheetUrl) {
    const copied = await copyRowsAsCsv();
    showNotice(copied ? NO_SHEET_TEXT : `${NO_SHEET_TEXT} ${CLIPBOARD_FAILED_TEXT}`, true);
    return;
  }
  const rows = screen.rows;
  const cloud = await cloudWrite('/api/v1/erp/sales/sheet-rows', { sheet_url: sheetUrl, tab_name: tabName, rows });
  if (cloud.ok) {
    showNotice(`구글 공유시트 [${tabName}] 탭으로 ${rows.length}행 일매출 전송이 요청되었습니다.`);
    return;
  }
  // Nothing reached the sheet: the rows go on the clipboard so they can be pasted by hand.
  const copied = await copyRowsAsCsv();
  const { text } = stepNotice({ what: '구글 공유시트 일매출 전송', successText: '', cloud });
  showNotice(`${text} ${copied ? '클립보드용 CSV를 생성했습니다.' : CLIPBOARD_FAILED_TEXT}`, true);
}

onAction('click', 'sd-search', () => loadSales());
onAction('click', 'sd-csv', () => saveCsv());
onAction('click', 'sd-sheet', () => sendToSheet());
