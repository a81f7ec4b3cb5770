// Image change requests from sales to the design team and their progress (이미지 수정 요청 & 처리 이력).
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { REQUEST_TYPES, designRequestRecord, requestStatusKind } from '../../core/design_rules.js';
import { statusMeaning } from '../../core/order_rules.js';
import { cloudWrite, noticeStep, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { actorId, nowText, skyBadgeHtml, stateList } from './common.js';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export function renderDesignReqHistory(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen design-columns" data-screen="design-req-history">
    <div class="glass-panel">
      <div class="panel-head"><h2>🎨 상품코드별 이미지 수정 요청 등록 (메신저 수기 소통 대체)</h2></div>
      <div class="design-form">
        <input id="drGid" aria-label="상품코드 / 품번" class="field" placeholder="상품코드 / 품번">
        <input id="drBrand" aria-label="브랜드명" class="field" placeholder="브랜드명">
        <select id="drType" aria-label="요청 유형" class="field">${REQUEST_TYPES.map((t) => `<option value="${e(t)}">${e(t)}</option>`).join('')}</select>
        <textarea id="drDetail" aria-label="요청 상세 내용" class="field" rows="3" placeholder="요청 상세 내용 입력"></textarea>
      </div>
      <button type="button" class="btn btn-primary btn-block" data-action="dr-register">📩 이미지 수정 요청 등록</button>
    </div>
    <div class="glass-panel">
      <div class="panel-head"><h2>📋 상품코드별 이미지 수정 요청 · 완료 이력</h2></div>
      ${tableHtml({ headers: ['품번', '유형', '요청내용', '진행상태', '상태변경'], bodyId: 'drBody', maxHeight: 540 })}
    </div>
  </div>`;
  drawRequests();
}

function drawRequests() {
  drawInto(live, 'drBody', tableBodyHtml(stateList('designRequests'), (r, i) => {
    const kind = requestStatusKind(r.status);
    const meaning = statusMeaning(r.status);
    const status = kind === 'sky' ? skyBadgeHtml(e(r.status), e(meaning)) : badgeHtml(r.status, kind, meaning);
    return `<tr>
      <td><strong>${e(r.gid)}</strong><br><small class="muted">${e(r.created_at)}</small></td>
      <td>${e(r.req_type)}</td>
      <td>${e(r.req_detail)}</td>
      <td>${status}</td>
      <td class="nowrap">
        <button type="button" class="btn btn-tiny btn-warning" data-action="dr-status" data-index="${i}" data-status="IN_PROGRESS">작업중</button>
        <button type="button" class="btn btn-tiny btn-success" data-action="dr-status" data-index="${i}" data-status="COMPLETED">완료</button>
      </td>
    </tr>`;
  }, { colspan: 5, emptyText: '등록된 이미지 수정 요청이 없습니다.' }));
}

/**
 * Moves a request to a new status (this workstation only).
 * @param {number} index position in designRequests
 * @param {string} status "IN_PROGRESS" or "COMPLETED"
 */
export async function updateDesignReqStatus(index, status) {
  const record = stateList('designRequests')[index];
  if (!record) return;
  record.status = status;
  const saved = await saveLocalState();
  drawRequests();
  // A failed save has shown its own error notice.
  if (saved) showNotice(`작업 상태가 [${status}]로 변경되었습니다.`);
}

async function registerRequest() {
  const record = designRequestRecord({
    gid: fieldValue('drGid'), brand: fieldValue('drBrand'), reqType: fieldValue('drType'), detail: fieldValue('drDetail'),
    actor: actorId(), nowMs: Date.now(), createdAt: nowText(),
  });
  if (!record) {
    showNotice('품번과 요청 상세 내용을 입력해 주세요.', true);
    return;
  }
  stateList('designRequests').unshift(record);
  const localSaved = await saveLocalState();
  drawRequests();
  const cloud = await cloudWrite('/api/v1/erp/design/requests', record);
  noticeStep({ what: '이미지 수정 요청', successText: '이미지 수정 요청이 등록되었습니다.', cloud, localSaved, keptLocal: true });
}

onAction('click', 'dr-register', () => registerRequest());
onAction('click', 'dr-status', (el) => updateDesignReqStatus(Number(el.dataset.index), el.dataset.status ?? ''));
