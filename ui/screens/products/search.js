// Product master search with warehouse code assignment (상품 등록·검색 & 물류처 코드 지정).
import { showNotice, onAction } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { searchRows } from '../../core/product_rules.js';
import { cloudWrite, noticeStep, readCloudList, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, rowCheckHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { checkedValues, drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { inferWhClient } from '../kit/warehouse.js';
import { localObject, warehouses } from './common.js';

const HEADERS = ['자체상품코드', '물류처코드', '브랜드', '상품명', '정가', '판매가', '총재고', '매핑몰', '등록일'];
const GROUP = 'pd-row';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export async function renderProdSearch(host) {
  live = screenGuard(host);
  const whs = warehouses();
  host.innerHTML = `<div class="screen" data-screen="prod-search">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="pdKw" data-enter="pd-search" aria-label="상품 검색어" class="field field-inline w-280" placeholder="상품코드 / 품번 / 상품명 / 브랜드">
          <select id="pdWhFilter" data-enter="pd-search" aria-label="물류처" class="field field-inline"><option value="ALL">물류처 전체</option>${whs.map((w) => `<option value="${e(w.warehouse_code)}">${e(w.warehouse_code)} (${e(w.warehouse_name)})</option>`).join('')}</select>
          <button type="button" class="btn btn-primary" data-action="pd-search">🔍 상품 검색</button>
        </div>
        <div class="toolbar-group">
          <select id="pdAssignWh" aria-label="삽입할 물류처" class="field field-inline"><option value="">삽입할 물류처 선택...</option>${whs.map((w) => `<option value="${e(w.warehouse_code)}">${e(w.warehouse_code)} - ${e(w.warehouse_name)}</option>`).join('')}</select>
          <button type="button" class="btn btn-success" data-action="pd-assign">🏷️ 선택상품 물류처 코드 삽입</button>
          <button type="button" class="btn" data-action="pd-auto">⚡ -T 접미사 자동매핑 실행</button>
        </div>
      </div>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📦 마스터 상품 원장 조회 및 물류처 코드(WarehouseCode) 관리</h2>${badgeHtml('르까프·NFL·스파오 등 복수창고 브랜드 완벽 구분', 'success')}</div>
      ${tableHtml({ headers: HEADERS, bodyId: 'pdBody', maxHeight: 560, checkAllGroup: GROUP })}
    </div>
  </div>`;
  // Nothing is ticked at first, so an assignment never reaches rows the user did not choose.
  const all = /** @type {HTMLInputElement|null} */ (host.querySelector(`input[data-check-group="${GROUP}"]`));
  if (all) all.checked = false;
  await loadProducts();
}

async function loadProducts() {
  const guard = live;
  const filter = fieldValue('pdWhFilter') || 'ALL';
  const kw = encodeURIComponent(fieldValue('pdKw').trim());
  const items = await readCloudList(`/api/v1/products/manage/list?page=1&limit=50&keyword=${kw}&warehouse_code=${encodeURIComponent(filter)}`, 'items');
  if (items === null || !guard()) return;
  const rows = searchRows(items, filter, localObject('warehouseOverrides'), inferWhClient);
  drawInto(guard, 'pdBody', tableBodyHtml(rows, (p) => `<tr>
      <td class="col-check">${rowCheckHtml(GROUP, p.gid, false)}</td>
      <td><strong>${e(p.gid)}</strong></td>
      <td>${p.warehouse ? badgeHtml(p.warehouse, 'primary') : badgeHtml('미지정', 'warning')}</td>
      <td>${e(p.gbrand)}</td>
      <td>${e(p.gname)}</td>
      <td class="nowrap">₩${e(comma(p.price_retail))}</td>
      <td class="nowrap"><strong class="text-accent">₩${e(comma(p.price_selling))}</strong></td>
      <td>${e(comma(p.stock))}</td>
      <td>${e(comma(p.channel_count ?? 0))}개</td>
      <td class="nowrap">${e(p.reg_day || '-')}</td>
    </tr>`, { colspan: HEADERS.length + 1, emptyText: '조회된 상품이 없습니다.' }));
}

async function assignSelected() {
  const wh = fieldValue('pdAssignWh');
  const gids = checkedValues(GROUP);
  if (!wh || gids.length === 0) {
    showNotice('삽입할 물류처 코드와 대상 상품을 선택해 주세요.', true);
    return;
  }
  const overrides = localObject('warehouseOverrides');
  for (const gid of gids) overrides[gid] = wh;
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite('/api/v1/erp/products/warehouse-assign', { mode: 'SELECTED', warehouse_code: wh, gids });
  noticeStep({ what: '물류처 코드 삽입', successText: `${gids.length}개 상품에 물류처 코드 [${wh}]가 삽입되었습니다.`, cloud, localSaved, keptLocal: true });
  await loadProducts();
}

async function autoSuffix() {
  const cloud = await cloudWrite('/api/v1/erp/products/warehouse-assign', { mode: 'AUTO_SUFFIX' });
  noticeStep({ what: '-T/-K/-W 접미사 자동매핑', successText: '자체상품코드 -T/-K/-W 접미사 및 전용브랜드 기준 물류처 코드가 일괄 매핑되었습니다.', cloud });
  await loadProducts();
}

onAction('click', 'pd-search', () => loadProducts());
onAction('click', 'pd-assign', () => assignSelected());
onAction('click', 'pd-auto', () => autoSuffix());
