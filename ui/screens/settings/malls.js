// Mall accounts and their marketplace API keys (쇼핑몰 목록 · OpenAPI). The account form's key field
// is never filled from the cloud and that key is kept nowhere on this workstation; the keys live
// collection signs with are this PC's own, entered per account through mall_keys.js.
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { mallSaveBody } from '../../core/settings_rules.js';
import { cloudWrite, noticeStep, readCloudList } from '../kit/cloud.js';
import { badgeHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { settingsTableHtml } from './common.js';
import { mallKeysCellHtml, mallKeysPanelHtml, showMallKeys } from './mall_keys.js';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export async function renderSettingMalls(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="setting-malls">
    <div class="glass-panel">
      <div class="panel-head"><h2>🌐 연동 쇼핑몰 계정 · OpenAPI 인증키 · 재고 배분율 설정</h2>${badgeHtml('CJ온스타일 · 하프클럽 · 11번가 OpenAPI 키 즉시 등록 가능', 'success')}</div>
      <div class="mall-form">
        <input id="mlName" aria-label="관리 쇼핑몰명" class="field" placeholder="관리 쇼핑몰명 (예: CJ온스타일_본사)">
        <input id="mlScm" aria-label="플랫폼" class="field" placeholder="플랫폼 (예: CJ몰 / 하프클럽 / 11번가)">
        <input id="mlId" aria-label="셀러 ID / 협력사코드" class="field" placeholder="셀러 ID / 협력사코드">
        <input id="mlKey" aria-label="OpenAPI Key" class="field" placeholder="발급받은 공식 OpenAPI Key 입력" autocomplete="off" spellcheck="false">
        <button type="button" id="btnSaveMallAcct" class="btn btn-primary" data-action="ml-save">저장/업데이트</button>
      </div>
      ${settingsTableHtml({ headers: ['쇼핑몰명', '플랫폼(SCM)', '셀러 ID', '연동방식', '상태 및 전환 가이드', '마켓 API 키 (이 PC) · 최근 수집'], bodyId: 'mlTbody', heightClass: 'scroll-480' })}
    </div>
    ${mallKeysPanelHtml()}
  </div>`;
  await loadMalls();
}

async function loadMalls() {
  const guard = live;
  const malls = await readCloudList('/api/v1/malls', 'malls');
  // No route reached: the loading row stays; a refusal empties the table.
  if (malls === null) return;
  drawInto(guard, 'mlTbody', malls.map((m) => `<tr>
      <td><strong>${e(m?.m_name)}</strong></td>
      <td>${e(m?.scm_name)}</td>
      <td>${e(m?.mid)}</td>
      <td>${badgeHtml(m?.sync_method, m?.sync_method === 'OPEN_API' ? 'success' : 'warning')}</td>
      <td><span class="guide-text">${e(m?.error_reason || m?.action_guide)}</span></td>
      ${mallKeysCellHtml(m)}
    </tr>`).join(''));
  await showMallKeys(guard);
}

async function saveMall() {
  const read = mallSaveBody({ name: fieldValue('mlName'), platform: fieldValue('mlScm'), sellerId: fieldValue('mlId'), apiKey: fieldValue('mlKey') });
  if ('error' in read) {
    showNotice(read.error, true);
    return;
  }
  const cloud = await cloudWrite('/api/v1/malls', read.body);
  // Nothing of the account is kept on this workstation: the cloud's answer is the whole outcome.
  const saved = noticeStep({ what: `쇼핑몰 [${read.body.m_name}] 계정 저장`, successText: `쇼핑몰 [${read.body.m_name}] OpenAPI 설정이 저장되었습니다.`, cloud });
  if (saved) await loadMalls();
}

onAction('click', 'ml-save', () => saveMall());
