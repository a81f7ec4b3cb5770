// The transfer queue (정보 전송 큐): the cloud's jobs with the ones it refused on top, else the ones
// kept on this workstation.
// While a job is still queued or running the list is read again every few seconds.
import { escapeHtml as e } from '../../core/helpers.js';
import { queueJobs } from '../../core/intake_rules.js';
import { statusMeaning } from '../../core/order_rules.js';
import { comma } from '../../core/helpers.js';
import { erp } from '../../core/state.js';
import { readCloudList } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, screenGuard } from '../kit/screen.js';

const HEADERS = ['작업번호', '전송구분', '대상쇼핑몰', '건수', '통신방식', '상태', '상세메시지', '일시'];
const FOLLOW_MS = 2000;
const FOLLOW_LIMIT = 30;

/** @param {string} status */
const statusKind = (status) => (status === 'FAILED' ? 'danger' : status === 'QUEUED' || status === 'RUNNING' ? 'warning' : 'success');

/** @param {HTMLElement} host */
export async function renderProdTransfer(host) {
  const live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="prod-transfer">
    <div class="glass-panel">
      <div class="panel-head"><h2>📡 백그라운드 정보 전송 큐 (채널별 독립 스레드 · 인증 멈춤 격리)</h2>${badgeHtml('퇴근 전 대량 등록 중단 방지', 'warning')}</div>
      <p class="help-text">CJ온스타일·하프클럽은 OpenAPI 키 입력 시 1시간 SMS 인증 없이 초고속 전송되며, 웹 세션 몰(LF 등)도 개별 큐로 격리되어 다른 쇼핑몰 전송을 절대 멈추지 않습니다.</p>
      ${tableHtml({ headers: HEADERS, bodyId: 'tqBody', maxHeight: 520 })}
    </div>
  </div>`;
  for (let round = 0; round < FOLLOW_LIMIT; round += 1) {
    const cloudJobs = await readCloudList('/api/v1/erp/products/transfer-queue', 'jobs');
    if (!live()) return;
    const jobs = queueJobs(cloudJobs, erp.state.transferJobs);
    drawInto(live, 'tqBody', tableBodyHtml(jobs, (j) => `<tr>
        <td>#${e(j.job_id)}</td>
        <td>${badgeHtml(j.job_type, 'primary')}</td>
        <td><strong>${e(j.mall_name)}</strong></td>
        <td>${e(comma(j.item_count))}건</td>
        <td>${e(j.auth_channel || 'OPEN_API')}</td>
        <td>${badgeHtml(j.status, statusKind(String(j.status)), statusMeaning(j.status))}</td>
        <td>${e(j.message)}</td>
        <td class="nowrap">${e(j.created_at)}</td>
      </tr>`, { colspan: HEADERS.length, emptyText: '전송 작업이 없습니다.' }));
    if (!jobs.some((j) => j.status === 'QUEUED' || j.status === 'RUNNING')) return;
    await new Promise((resolve) => setTimeout(resolve, FOLLOW_MS));
    if (!live()) return;
  }
}
