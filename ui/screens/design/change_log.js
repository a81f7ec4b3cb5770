// Product change alerts for the design team with their check mark (상품정보 변경 알림).
import { escapeHtml as e } from '../../core/helpers.js';
import { onAction } from '../../core/dom.js';
import { saveLocalState } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, screenGuard } from '../kit/screen.js';
import { stateList } from './common.js';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export function renderDesignChangeLog(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="design-change-log">
    <div class="glass-panel">
      <div class="panel-head"><h2>🔔 상품정보(상품명 · 가격 · 컬러 · 썸네일) 변경 내역 알림</h2>${badgeHtml('상세페이지·행사 배너 수정 필요 여부 즉시 파악', 'warning')}</div>
      ${tableHtml({ headers: ['변경시각', '상품코드', '상품명', '변경항목', '변경 전', '변경 후', '최종 작업자', '디자인 확인'], bodyId: 'dcBody', maxHeight: 640 })}
    </div>
  </div>`;
  drawAlerts();
}

function drawAlerts() {
  drawInto(live, 'dcBody', tableBodyHtml(stateList('changeAlerts'), (a, i) => `<tr>
      <td class="nowrap">${e(a.created_at)}</td>
      <td class="nowrap"><strong>${e(a.gid)}</strong></td>
      <td>${e(a.gname)}</td>
      <td>${badgeHtml(a.changed_field, 'warning')}</td>
      <td class="muted url-cell">${e(a.old_value)}</td>
      <td class="url-cell"><strong>${e(a.new_value)}</strong></td>
      <td>${e(a.changed_by)}</td>
      <td class="nowrap">${a.is_checked === true ? badgeHtml('확인완료', 'success') : `<button type="button" class="btn btn-tiny" data-action="dc-check" data-index="${i}">확인체크</button>`}</td>
    </tr>`, { colspan: 8, emptyText: '변경 알림이 없습니다.' }));
}

/**
 * Marks an alert as seen by the design team (this workstation only).
 * @param {number} index position in changeAlerts
 */
export async function markAlertChecked(index) {
  const alert = stateList('changeAlerts')[index];
  if (!alert) return;
  alert.is_checked = true;
  // A failed save shows its own error notice.
  await saveLocalState();
  drawAlerts();
}

onAction('click', 'dc-check', (el) => markAlertChecked(Number(el.dataset.index)));
