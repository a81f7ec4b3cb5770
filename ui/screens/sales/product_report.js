// Per-product sell-through and sell-out forecast (자체상품별 판매·소진예측 리포트), with its CSV.
import { onAction } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import {
  REPORT_CSV_HEADERS, REPORT_CSV_NAME, forecastBadge, forecastRow, reportCsvRows, reportEndpoint,
} from '../../core/sales_rules.js';
import { latestOnly } from '../../core/latest_only.js';
import { readCloudList } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { downloadCsv, drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { inferWhClient } from '../kit/warehouse.js';

const HEADERS = ['자체상품코드', '브랜드', '물류처', '상품명', '기준 판매가', '평균 엔딩가', '30일 판매량', '현재고', '판매율(%)', '예상 소진일'];

const screen = {
  live: () => false,
  /** @type {import('../../core/sales_rules.js').ForecastRow[]} */
  rows: [],
};

// Only the latest load draws (a second click while the first answer is on its way).
const latestLoad = latestOnly();

/** @param {HTMLElement} host */
export async function renderSalesProductReport(host) {
  screen.live = screenGuard(host);
  screen.rows = [];
  host.innerHTML = `<div class="screen" data-screen="sales-product-report">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="spKw" data-enter="sp-search" aria-label="상품 검색어" class="field field-inline w-320" placeholder="자체상품코드 / 상품명 / 품번 검색">
          <button type="button" class="btn btn-primary" data-action="sp-search">🔍 리포트 산출</button>
        </div>
        <div class="toolbar-group"><button type="button" class="btn" data-action="sp-csv">📥 리포트 엑셀 저장</button></div>
      </div>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📊 자체상품코드 단위 판매율 · 평균 엔딩가 · 예상 소진일(D-Day) 리포트</h2>${badgeHtml('동일 판매흐름 기준 소진일 자동 예측', 'success')}</div>
      ${tableHtml({ headers: HEADERS, bodyId: 'spBody', maxHeight: 640 })}
    </div>
  </div>`;
  await loadReport();
}

/** @param {import('../../core/sales_rules.js').ForecastRow} r */
function forecastCell(r) {
  const badge = forecastBadge(r.days);
  return badge ? badgeHtml(badge.text, badge.kind) : '<span class="forecast-wait">판매대기</span>';
}

async function loadReport() {
  const guard = latestLoad(screen.live);
  const items = await readCloudList(reportEndpoint(fieldValue('spKw')), 'items');
  if (items === null || !guard()) return;
  screen.rows = items.map((it) => forecastRow(it, inferWhClient));
  drawInto(guard, 'spBody', tableBodyHtml(screen.rows, (r) => `<tr>
    <td><strong>${e(r.gid)}</strong></td>
    <td>${e(r.brand)}</td>
    <td>${badgeHtml(r.warehouse, 'primary')}</td>
    <td>${e(r.name)}</td>
    <td class="nowrap">₩${e(comma(r.basePrice))}</td>
    <td class="nowrap">₩${e(comma(r.endingPrice))}</td>
    <td><strong>${e(comma(r.sold))}개</strong></td>
    <td>${e(comma(r.stock))}개</td>
    <td>${e(r.rateText)}%</td>
    <td class="nowrap">${forecastCell(r)}</td>
  </tr>`, { colspan: HEADERS.length, emptyText: '데이터가 없습니다.' }));
}

onAction('click', 'sp-search', () => loadReport());
onAction('click', 'sp-csv', () => downloadCsv(REPORT_CSV_NAME, [...REPORT_CSV_HEADERS], reportCsvRows(screen.rows)));
