// Returns and pickups (반품·회수 접수 & 원주문 통합 이력) with the claim history.
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { returnRows, statusMeaning } from '../../core/order_rules.js';
import { pastedRows } from '../../core/pasted.js';
import { cloudWrite, noticeStep, readCloudList } from '../kit/cloud.js';
import { badgeHtml, tableHtml } from '../kit/html.js';
import { drawRowsInSlices, fieldValue, screenGuard } from '../kit/screen.js';

const HEADERS = ['클레임ID', '원주문번호', '쇼핑몰', '구분', '사유', '상태'];

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export async function renderOrderReturn(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="order-return">
    <div class="two-columns two-columns-wide">
      <div class="glass-panel">
        <div class="panel-head"><h2>📦 반품·회수 접수 및 반품 엑셀 업로드 (원주문 자동 매칭)</h2>${badgeHtml('CS 2·4순위 통합', 'warning')}</div>
        <p class="help-text"><code>원주문번호(또는 원송장번호), 구분(회수접수/반품입고/교환), 사유</code>를 입력하면 원주문 정보를 자동 조회해 이력을 결합하고 해당 물류처 회수 목록으로 자동 분류합니다.</p>
        <textarea id="rtRows" aria-label="반품·회수 입력 행" class="field" rows="6" placeholder="20261124-0001, 회수접수, 사이즈 교환/변심&#10;20261124-0002, 반품입고, 물류창고 입고완료"></textarea>
        <button type="button" class="btn btn-primary btn-block" data-action="rt-submit">🔄 원주문 자동 매칭 &amp; 물류별 회수 접수 등록</button>
      </div>
      <div class="glass-panel">
        <h2 class="panel-heading">📋 원주문 결합 반품·회수 통합 이력 (월 5,000~6,700건 대응)</h2>
        ${tableHtml({ headers: HEADERS, bodyId: 'rtBody', maxHeight: 440 })}
      </div>
    </div>
  </div>`;
  await loadClaims();
}

async function loadClaims() {
  const guard = live;
  const claims = await readCloudList('/api/v1/claims', 'claims');
  if (claims === null || !guard()) return;
  await drawRowsInSlices(guard, 'rtBody', claims, (c) => `<tr>
    <td>${e(c.claim_id)}</td><td><strong>${e(c.order_id)}</strong></td><td>${e(c.mall_name)}</td>
    <td>${badgeHtml(c.claim_type, 'warning')}</td><td>${e(c.claim_reason)}</td><td>${badgeHtml(c.claim_status, 'primary', statusMeaning(c.claim_status))}</td>
  </tr>`, { colspan: HEADERS.length, emptyText: '등록된 반품/회수 내역이 없습니다.' });
}

async function submit() {
  const rows = returnRows(pastedRows(fieldValue('rtRows')));
  if (rows.length === 0) {
    showNotice('접수할 원주문번호를 입력해 주세요.', true);
    return;
  }
  const cloud = await cloudWrite('/api/v1/erp/claims/returns', { rows });
  noticeStep({ what: '반품/회수 접수', successText: `${rows.length}건의 반품/회수 데이터가 원주문 이력에 자동 매칭 기록되었습니다.`, cloud });
  await loadClaims();
}

onAction('click', 'rt-submit', () => submit());
