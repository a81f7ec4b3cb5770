// Missing thumbnail and missing detail page inspection of the product list (이미지 누락 자동 검수).
import { onAction } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { inspectionEndpoint, inspectionVerdict } from '../../core/design_rules.js';
import { readCloudList } from '../kit/cloud.js';
import { badgeHtml, linkHtml, tableHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export async function renderDesignInspect(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="design-inspect">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="diBrand" data-enter="di-run" aria-label="검수할 브랜드" class="field field-inline w-260" placeholder="검수할 브랜드 (비우면 최근 등록순)">
          <button type="button" class="btn btn-primary" data-action="di-run">🔍 썸네일·상세페이지 이미지 누락/엑박 자동 검수 실행</button>
        </div>
        ${badgeHtml('건당 5~8분 수동 검수 → 1초 자동 진단', 'success')}
      </div>
    </div>
    <div class="glass-panel">
      ${tableHtml({ headers: ['상품코드', '브랜드', '상품명', '대표썸네일 URL', '검수 결과', '진단 상세 (MD 안내)'], bodyId: 'diBody', maxHeight: 640, loadingText: '상단 [자동 검수 실행]을 눌러주세요.' })}
    </div>
  </div>`;
  await runInspection();
}

async function runInspection() {
  const guard = live;
  const items = await readCloudList(inspectionEndpoint(fieldValue('diBrand').trim()), 'items');
  if (items === null) return;
  // An empty answer leaves the table body empty.
  drawInto(guard, 'diBody', items.map((it) => {
    const v = inspectionVerdict(it ?? {});
    return `<tr>
      <td class="nowrap"><strong>${e(it?.gid)}</strong></td>
      <td>${e(it?.gbrand)}</td>
      <td>${e(it?.gname)}</td>
      <td><span class="ellipsis-240">${it?.photo_url ? linkHtml(it.photo_url) : ''}</span></td>
      <td class="nowrap">${badgeHtml(v.result, v.kind)}</td>
      <td>${e(v.advice)}</td>
    </tr>`;
  }).join(''));
}

onAction('click', 'di-run', () => runInspection());
