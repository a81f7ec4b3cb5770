// Monthly report downloads (CS 클레임 / 상품 Q&A 마감보고): the claims requested in the chosen month.
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { BOARD_HEADERS, boardFileName, claimsInMonth, previousMonth } from '../../core/order_rules.js';
import { readCloudList } from '../kit/cloud.js';
import { downloadCsv, fieldValue, screenGuard } from '../kit/screen.js';

/**
 * @param {HTMLElement} host
 * @param {string} type "CS" or "QNA"
 */
export function renderBoardDownload(host, type) {
  screenGuard(host);
  const kind = type === 'QNA' ? 'QNA' : 'CS';
  host.innerHTML = `<div class="screen" data-screen="board-download" data-type="${kind}">
    <div class="glass-panel">
      <h2 class="panel-heading">📥 월별 마감보고용 ${kind === 'CS' ? 'CS 클레임' : '상품 Q&amp;A'} 데이터 다운로드</h2>
      <p class="help-text">조회 기간을 선택하고 버튼을 누르면 월별 마감보고서 취합 양식(CSV/엑셀)으로 즉시 내려받습니다.</p>
      <div class="toolbar-group">
        <input id="bdMonth" aria-label="조회 월" type="month" class="field field-inline" value="${e(previousMonth(new Date()))}">
        <button type="button" class="btn btn-primary" data-action="bd-download" data-board-type="${kind}">📥 ${kind} 마감 데이터 엑셀 다운로드</button>
      </div>
    </div>
  </div>`;
}

/** @param {string} type */
async function download(type) {
  const month = fieldValue('bdMonth');
  if (!/^\d{4}-\d{2}$/.test(month)) {
    showNotice('조회할 월을 선택해 주세요.', true);
    return;
  }
  const claims = await readCloudList('/api/v1/claims', 'claims');
  if (claims === null) return;
  const rows = claimsInMonth(claims, month).map((c) => [c.claim_id, c.order_id, c.mall_name, c.buyer_name, c.claim_type, c.claim_reason, c.claim_status, c.requested_at]);
  downloadCsv(boardFileName(type, month), [...BOARD_HEADERS], rows);
  showNotice(`${type} 월별 마감보고 파일 다운로드가 완료되었습니다.`);
}

onAction('click', 'bd-download', (el) => download(el.dataset.boardType === 'QNA' ? 'QNA' : 'CS'));
