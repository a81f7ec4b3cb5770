// Current stock per product (단품별 현재재고) with the warehouse filter and the all-mall forced
// sell-out, which asks for confirmation, waits for the cloud and records its transfer job.
import { onAction, showNotice } from '../../core/dom.js';
import { comma, escapeHtml as e } from '../../core/helpers.js';
import { failureReason, LOCAL_SAVE_FAILED_TEXT } from '../../core/outcome.js';
import { num } from '../../core/sales_rules.js';
import { erp, page } from '../../core/state.js';
import { latestOnly } from '../../core/latest_only.js';
import {
  isSoldOut, soldOutConfirmText, soldOutDoneNotice, soldOutJob, STOCK_PUSHES_ENDPOINT, stockListEndpoint, stockPushNote,
  stockPushWhat, stockRows,
} from '../../core/stock_rules.js';
import { switchErpMenu } from '../sidebar.js';
import { cloudWrite, noticeStep, readCloudList, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, rowCheckHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { checkedValues, drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { confirmInPage } from '../kit/confirm.js';
import { inferWhClient } from '../kit/warehouse.js';
import { selection } from './selection.js';

const HEADERS = ['자체상품코드', '물류처코드', '브랜드', '상품명', '옵션수', '매핑몰수', '현재 총재고', '상태', '단품상세'];
const GROUP = 'stock-current';
const PUSH_HEADERS = ['쇼핑몰', '자체상품코드', '상품명 / 옵션', '보낼 내용', '마켓 반영', '마켓의 답'];
const STOCK_CHOICES = [['ALL', '재고 전체'], ['IN_STOCK', '재고 있음(>0)'], ['OUT_OF_STOCK', '품절 (0)']];

const screen = { live: () => false };

// Only the latest load draws (a second click while the first answer is on its way).
const latestLoad = latestOnly();

/** The logged-in user's id, else the team name. */
function actorName() {
  const staff = page.currentStaff;
  return (staff && staff.user_id) || '영업팀';
}

/** @param {HTMLElement} host */
export async function renderStockCurrent(host) {
  screen.live = screenGuard(host);
  const warehouses = Array.isArray(erp.state.warehouses) ? erp.state.warehouses : [];
  // Nothing is ticked at first, the check-all box included: a sell-out must be chosen.
  const table = tableHtml({ headers: HEADERS, bodyId: 'scBody', maxHeight: 640, checkAllGroup: GROUP })
    .replace(' checked aria-label="전체 선택"', ' aria-label="전체 선택"');
  host.innerHTML = `<div class="screen" data-screen="stock-current">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="scKw" data-enter="sc-search" aria-label="재고 검색어" class="field field-inline w-280" placeholder="상품코드 / 상품명 / 브랜드 검색">
          <select id="scWh" data-enter="sc-search" aria-label="물류처" class="field field-inline"><option value="ALL">물류처 전체</option>
            ${warehouses.map((w) => `<option value="${e(w.warehouse_code)}">${e(w.warehouse_code)} (${e(w.warehouse_name)})</option>`).join('')}</select>
          <select id="scStock" data-enter="sc-search" aria-label="재고 상태" class="field field-inline">${STOCK_CHOICES.map(([v, t]) => `<option value="${v}">${t}</option>`).join('')}</select>
          <button type="button" class="btn btn-primary" data-action="sc-search">🔍 재고 조회</button>
        </div>
        <div class="toolbar-group">
          <button type="button" class="btn btn-danger" data-action="sc-soldout">🛑 선택상품 전 쇼핑몰 재고 0 강제품절</button>
        </div>
      </div>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📦 단품·물류처별 현재재고 및 전몰 강제품절 관리</h2>${badgeHtml('품절 확인 시 개별 수정 없이 전 쇼핑몰 재고 0 일괄 송신', 'danger')}</div>
      ${table}
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h3>🔁 쇼핑몰 재고 반영 대기·실패</h3><button type="button" class="btn btn-small" data-action="sc-pushes-refresh">새로고침</button></div>
      <p class="help-text">실서버 모드에서 바꾼 재고와 강제품절은 수집 PC가 마켓에 반영합니다. 아직 반영되지 않았거나 마켓이 거절한 줄만 보이며, 거절된 줄은 잠시 뒤 다시 보냅니다.</p>
      ${tableHtml({ headers: PUSH_HEADERS, bodyId: 'scPushBody', maxHeight: 320 })}
    </div>
  </div>`;
  await Promise.all([loadStock(), loadPushes()]);
}

// Only the latest load of the marketplace lines draws.
const latestPushes = latestOnly();

/** The stock lines that wait for their marketplace or were refused, with the marketplace's answer. */
async function loadPushes() {
  const guard = latestPushes(screen.live);
  const pushes = await readCloudList(STOCK_PUSHES_ENDPOINT, 'pushes');
  if (!guard()) return;
  const failed = pushes === null;
  drawInto(guard, 'scPushBody', tableBodyHtml(pushes ?? [], (p) => {
    const note = stockPushNote(p);
    return `<tr data-goid="${e(p.goid)}">
      <td>${badgeHtml(p.m_name, 'dept')}</td>
      <td class="nowrap"><strong>${e(p.gid)}</strong></td>
      <td>${e(p.gname)}${p.goption ? ` / ${e(p.goption)}` : ''}</td>
      <td class="nowrap">${e(stockPushWhat(p))}</td>
      <td>${badgeHtml(note.label, note.tone)}</td>
      <td>${e(note.detail || '-')}</td>
    </tr>`;
  }, { colspan: PUSH_HEADERS.length, emptyText: failed ? '마켓 반영 목록을 불러오지 못했습니다.' : '반영을 기다리거나 거절된 재고가 없습니다.' }));
}

async function loadStock() {
  const guard = latestLoad(screen.live);
  const items = await readCloudList(stockListEndpoint(fieldValue('scKw'), fieldValue('scStock') || 'ALL'), 'items');
  if (items === null || !guard()) return;
  const rows = stockRows(items, fieldValue('scWh') || 'ALL', inferWhClient);
  drawInto(guard, 'scBody', tableBodyHtml(rows, (r) => {
    const stock = num(r.stock);
    return `<tr data-gid="${e(r.gid)}">
      <td>${rowCheckHtml(GROUP, r.gid, false)}</td>
      <td><strong>${e(r.gid)}</strong></td>
      <td>${badgeHtml(r.warehouse || '미지정', 'primary')}</td>
      <td>${e(r.gbrand)}</td>
      <td>${e(r.gname)}</td>
      <td>${e(comma(num(r.option_count)))}개</td>
      <td>${e(comma(num(r.channel_count)))}개 몰</td>
      <td><strong class="${stock <= 0 ? 'text-warning' : 'text-success'}">${e(comma(stock))}개</strong></td>
      <td>${isSoldOut(r) ? badgeHtml('품절', 'danger') : badgeHtml('정상판매', 'success')}</td>
      <td class="nowrap"><button type="button" class="btn" data-action="sc-inspect" data-gid="${e(r.gid)}">옵션재고 보기</button></td>
    </tr>`;
  }, { colspan: HEADERS.length + 1, emptyText: '데이터가 없습니다.' }));
}

/** @param {string} gid */
function inspectSingleOption(gid) {
  selection.gid = gid;
  switchErpMenu('stock-option-master');
}

async function forceSoldOut() {
  const gids = checkedValues(GROUP);
  if (gids.length === 0) {
    showNotice('전몰 강제품절 처리할 상품을 체크해 주세요.', true);
    return;
  }
  if (!(await confirmInPage(soldOutConfirmText(gids.length), `${gids.length}개 상품 강제품절`))) return;
  const actor = actorName();
  const cloud = await cloudWrite('/api/v1/erp/stock/force-soldout', { gids, actor });
  const test = cloud.ok && cloud.data?.stock_changed === false;
  const job = soldOutJob(gids, actor, new Date(), { ok: cloud.ok, reason: cloud.ok ? '' : failureReason(cloud), test });
  erp.state.transferJobs = [job, ...(Array.isArray(erp.state.transferJobs) ? erp.state.transferJobs : [])];
  const localSaved = await saveLocalState();
  if (cloud.ok) {
    const done = soldOutDoneNotice(gids, cloud.data, test);
    showNotice(localSaved ? done.text : `${done.text} ${LOCAL_SAVE_FAILED_TEXT}`, done.isError || !localSaved);
  } else {
    noticeStep({ what: '전몰 강제품절', successText: '', cloud, localSaved });
  }
  await Promise.all([loadStock(), loadPushes()]);
}

onAction('click', 'sc-search', () => loadStock());
onAction('click', 'sc-pushes-refresh', () => loadPushes());
onAction('click', 'sc-soldout', () => forceSoldOut());
onAction('click', 'sc-inspect', (el) => inspectSingleOption(el.dataset.gid ?? ''));
