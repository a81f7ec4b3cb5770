// The warehouse master and the sales team's shared sheet link (물류처 코드 · 구글시트 연동). The
// service-account key goes to the cloud only; the local state keeps an empty key.
import { byId, onAction, showNotice } from '../../core/dom.js';
import { stepNotice } from '../../core/outcome.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { DEFAULT_SHEET_TAB, newWarehouse, sheetLink } from '../../core/settings_rules.js';
import { erp } from '../../core/state.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { settingsTableHtml } from './common.js';

export const KEY_NOT_KEPT_TEXT = '시트 주소와 탭 이름은 이 워크스테이션에 저장되었으며, 서비스 계정 키는 보관하지 않으므로 다시 입력해 저장해 주세요.';

/** @type {() => boolean} */
let live = () => false;

/** @returns {Record<string, any>[]} */
function warehouseList() {
  if (!Array.isArray(erp.state.warehouses)) erp.state.warehouses = [];
  return erp.state.warehouses;
}

/** @param {HTMLElement} host */
export function renderSettingWarehouses(host) {
  live = screenGuard(host);
  const sheet = erp.state.gsheetConfig && typeof erp.state.gsheetConfig === 'object' ? erp.state.gsheetConfig : {};
  host.innerHTML = `<div class="screen settings-columns" data-screen="setting-warehouses">
    <div class="glass-panel">
      <div class="panel-head"><h2>🏭 물류처 코드(WarehouseCode) 마스터 관리 (9곳 기본 탑재)</h2></div>
      <div class="wh-form">
        <input id="whCode" aria-label="물류처 코드" class="field" placeholder="코드 (예: LOGIS1)">
        <input id="whName" aria-label="물류처명" class="field" placeholder="물류처명">
        <input id="whSys" aria-label="전산명" class="field" placeholder="전산명 (WMS/엑셀)">
        <button type="button" id="btnAddWh" class="btn btn-primary" data-action="wh-add">+ 추가</button>
      </div>
      ${settingsTableHtml({ headers: ['물류처코드', '물류처명', '사용 전산', '접미사', '마감'], bodyId: 'whTbody', heightClass: 'scroll-540' })}
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📊 영업팀 일매출 구글 공유시트 계정 연동</h2></div>
      <p class="help-text">EXTERNAL_API_INTEGRATION_GUIDE.md 안내에 따라 발급한 서비스 계정 JSON과 일매출 시트 주소를 입력하면 매출 조회 화면에서 즉시 자동 기록됩니다.</p>
      <label class="field-label" for="gsUrl">구글 스프레드시트 전체 URL</label>
      <input id="gsUrl" class="field" placeholder="https://docs.google.com/spreadsheets/d/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789/edit" value="${e(sheet.sheet_url ?? '')}">
      <label class="field-label" for="gsTab">기록할 시트(탭) 이름</label>
      <input id="gsTab" class="field" value="${e(sheet.tab_name || DEFAULT_SHEET_TAB)}">
      <label class="field-label" for="gsJson">Google Cloud 서비스 계정 JSON 키 붙여넣기</label>
      <textarea id="gsJson" class="field" rows="5" autocomplete="off" spellcheck="false" placeholder='{"type": "service_account", "project_id": "..."}'></textarea>
      <button type="button" id="btnSaveGsheet" class="btn btn-success btn-block" data-action="gs-save">💾 구글 공유시트 연동 정보 저장</button>
    </div>
  </div>`;
  drawWarehouses();
}

function drawWarehouses() {
  drawInto(live, 'whTbody', tableBodyHtml(warehouseList(), (w) => `<tr>
      <td>${badgeHtml(w?.warehouse_code, 'dept')}</td>
      <td><strong>${e(w?.warehouse_name)}</strong></td>
      <td>${e(w?.system_name)}</td>
      <td>${w?.suffix_rule ? `<code class="code-text">${e(w.suffix_rule)}</code>` : '-'}</td>
      <td>${e(w?.cutoff_time || '10:30')}</td>
    </tr>`, { colspan: 5, emptyText: '등록된 물류처가 없습니다.' }));
}

async function addWarehouse() {
  const read = newWarehouse({ code: fieldValue('whCode'), name: fieldValue('whName'), system: fieldValue('whSys') });
  if ('error' in read) {
    showNotice(read.error, true);
    return;
  }
  warehouseList().push(read.record);
  const localSaved = await saveLocalState();
  drawWarehouses();
  const cloud = await cloudWrite('/api/v1/erp/warehouses', read.record);
  noticeStep({ what: `물류처 [${read.record.warehouse_code}] 추가`, successText: `물류처 [${read.record.warehouse_code}]가 추가되었습니다.`, cloud, localSaved, keptLocal: true });
}

async function saveSheetLink() {
  const link = sheetLink({ url: fieldValue('gsUrl'), tab: fieldValue('gsTab'), keyText: fieldValue('gsJson') });
  erp.state.gsheetConfig = link.local;
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite('/api/v1/erp/sales/gsheet-config', link.body);
  const tab = /** @type {HTMLInputElement|null} */ (byId('gsTab'));
  if (tab && live()) tab.value = link.local.tab_name;
  const notice = stepNotice({ what: '구글 공유시트 연동 정보', successText: '구글 공유시트 일매출 연동 정보가 저장되었습니다.', cloud, localSaved });
  // The key is never kept here, so a refused send means typing it again.
  showNotice(notice.isError && !cloud.ok ? `${notice.text} ${KEY_NOT_KEPT_TEXT}` : notice.text, notice.isError);
}

onAction('click', 'wh-add', () => addWarehouse());
onAction('click', 'gs-save', () => saveSheetLink());
