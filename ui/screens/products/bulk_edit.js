// Bulk edit of thumbnails, detail images and prices (상품 일괄 수정 엑셀/이미지): the changes go to
// the cloud, and each changed field becomes a change alert for the design team.
import { onAction, showNotice } from '../../core/dom.js';
import { twoDigits } from '../../core/helpers.js';
import { changeAlertsOf, parseBulkEditLines } from '../../core/product_rules.js';
import { pastedLines } from '../../core/pasted.js';
import { erp } from '../../core/state.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { fieldValue, screenGuard } from '../kit/screen.js';
import { actorId, localList } from './common.js';

/** @param {HTMLElement} host */
export function renderProdBulkEdit(host) {
  screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="prod-bulk-edit">
    <div class="glass-panel">
      <div class="panel-head"><h2>🖼️ 상품 일괄 수정 (썸네일 · 상세이미지 · 판매가 엑셀 붙여넣기)</h2></div>
      <p class="help-text"><code>자체상품코드 [탭/콤마] 대표썸네일URL [탭/콤마] 상세이미지URL [탭/콤마] 판매가</code> 순으로 붙여넣어 일괄 수정합니다.</p>
      <textarea id="beRows" aria-label="일괄 수정 행" class="field" rows="8" placeholder="SPLSF38KU2, https://img.brimvault.example/SS/SPLSF38KU2_01.jpg, https://img.brimvault.example/SS/SPLSF38KU2_detail.jpg, 39000"></textarea>
      <button type="button" class="btn btn-primary" data-action="be-save">💾 변경 항목 일괄 저장</button>
    </div>
  </div>`;
}

/** @param {Date} d "YYYY-MM-DD HH:MM:SS" in local time, as the change alerts keep it */
function timeText(d) {
  return `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())} ${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}:${twoDigits(d.getSeconds())}`;
}

async function save() {
  const text = fieldValue('beRows');
  const cnt = pastedLines(text).length;
  if (cnt === 0) {
    showNotice('붙여넣은 수정 데이터가 없습니다.', true);
    return;
  }
  const { rows, bad } = parseBulkEditLines(text);
  const unread = bad.map((b) => `${b.line}행(${b.reason})`).join(', ');
  if (rows.length === 0) {
    showNotice(`읽을 수 있는 줄이 없어 아무것도 저장하지 않았습니다: ${unread}`, true);
    return;
  }
  const cloud = await cloudWrite('/api/v1/erp/products/bulk-edit', { rows, actor: actorId() });
  if (!cloud.ok) {
    noticeStep({ what: '상품 이미지/가격 일괄 수정', successText: '', cloud });
    return;
  }
  const changes = Array.isArray(cloud.data?.changes) ? cloud.data.changes : [];
  const alerts = localList('changeAlerts');
  const nextId = alerts.reduce((max, a) => Math.max(max, Number(a?.alert_id) || 0), 0) + 1;
  erp.state.changeAlerts = [...changeAlertsOf(changes, actorId(), nextId, timeText(new Date())).reverse(), ...alerts];
  const localSaved = await saveLocalState();
  const missing = Array.isArray(cloud.data?.not_found) ? cloud.data.not_found : [];
  const problems = [unread && `읽지 못한 줄: ${unread}`, missing.length > 0 && `원장에 없는 상품코드: ${missing.join(', ')}`].filter(Boolean);
  const updated = Number(cloud.data?.updated) || 0;
  if (problems.length > 0 || !localSaved) {
    const parts = [`${updated}건의 상품 이미지/가격이 수정되었습니다.`, ...problems];
    if (!localSaved) parts.push('디자인팀 변경 알림은 로컬 상태 파일 저장에 실패해 기록되지 않았습니다.');
    showNotice(parts.join(' '), true);
    return;
  }
  showNotice(`${cnt}건의 상품 이미지/가격 일괄 수정이 반영되었으며 디자인팀 변경 알림에도 기록되었습니다.`);
}

onAction('click', 'be-save', () => save());
