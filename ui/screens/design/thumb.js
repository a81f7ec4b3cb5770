// Choosing a product's main thumbnail among the image host's candidates (대표 썸네일 직접 선택/변경).
import { byId, onAction } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { thumbnailCandidates, thumbnailChangeAlert, thumbnailCode } from '../../core/design_rules.js';
import { settings } from '../../core/state.js';
import { cloudWrite, noticeStep, readCloudJson, readCloudList, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, imageHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { actorId, nowText, stateList } from './common.js';

const ICON = '/ui/icon.png';

/** @type {() => boolean} */
let live = () => false;

/** @param {HTMLElement} host */
export async function renderDesignThumb(host) {
  live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="design-thumb">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="dtCode" data-enter="dt-load" aria-label="상품코드 또는 품번" class="field field-inline w-280" placeholder="상품코드(GID) 또는 품번 (예: SPLSF38KU2)">
          <button type="button" class="btn btn-primary" data-action="dt-load">🖼️ 이미지 서버 컬러별 썸네일 불러오기</button>
        </div>
        ${badgeHtml('디자인팀 별도 전달·승인 없이 MD 즉시 대표썸네일 교체', 'success')}
      </div>
    </div>
    <div id="dtPanel" class="glass-panel"><p class="help-text thumb-intro">상품코드 또는 품번을 조회하면 이미지 서버(알드라이브 SS_01, _02, _03, LF_01)의 등록 이미지를 확인하고 클릭 한 번으로 대표 썸네일을 바꿀 수 있습니다.</p></div>
  </div>`;
  await loadThumbnails();
}

/** The code to show: typed codes and model numbers resolve to the product's code. */
async function productCode() {
  const typed = fieldValue('dtCode').trim();
  if (typed) {
    const detail = await readCloudJson(`/api/v1/products/manage/detail?gid=${encodeURIComponent(typed)}`);
    return thumbnailCode(typed, detail && detail.ok ? detail.body : null, null);
  }
  const first = await readCloudList('/api/v1/products/manage/list?page=1&limit=1', 'items');
  // No answer on either route: the screen stays as it was.
  if (first === null) return null;
  return thumbnailCode('', null, first[0] ?? null);
}

async function loadThumbnails() {
  const guard = live;
  const code = await productCode();
  if (code === null || !guard()) return;
  const input = /** @type {HTMLInputElement|null} */ (byId('dtCode'));
  if (input) input.value = code;
  const cards = thumbnailCandidates(settings.imageHostBaseUrl, code).map((c, i) => `<div class="thumb-card${i === 0 ? ' chosen' : ''}">
      ${imageHtml(c.url, c.label)}
      <div class="thumb-label">${e(c.label)}</div>
      <div class="thumb-url">${e(c.url)}</div>
      <button type="button" class="btn btn-small btn-success" data-action="dt-apply" data-gid="${e(code)}" data-url="${e(c.url)}">대표 썸네일로 지정</button>
    </div>`).join('');
  if (!drawInto(guard, 'dtPanel', `<h3 class="thumb-heading">${e(`상품 [${code}] 이미지 서버 연동 후보 목록`)}</h3><div class="thumb-grid">${cards}</div>`)) return;
  // A picture the host does not have shows the program's icon (no inline handlers under the CSP).
  for (const img of /** @type {NodeListOf<HTMLImageElement>} */ (document.querySelectorAll('#dtPanel .thumb-card img'))) {
    const fallBack = () => {
      if (img.getAttribute('src') !== ICON) img.src = ICON;
    };
    img.addEventListener('error', fallBack);
    if (img.complete && img.naturalWidth === 0 && img.getAttribute('src')) fallBack();
  }
}

/**
 * Makes an image the product's main thumbnail and leaves a change alert for the design team.
 * @param {string} gid
 * @param {string} url
 */
export async function applyRepThumbnail(gid, url) {
  const actor = actorId();
  const cloud = await cloudWrite('/api/v1/erp/design/thumbnails', { gid, selected_url: url, actor });
  stateList('changeAlerts').unshift(thumbnailChangeAlert({ gid, url, actor, nowMs: Date.now(), createdAt: nowText() }));
  const localSaved = await saveLocalState();
  noticeStep({
    what: '대표 썸네일 지정',
    successText: `[${gid}] 대표 썸네일이 선택한 컬러 이미지로 즉시 반영되었습니다.`,
    cloud, localSaved, keptLocal: true,
  });
}

onAction('click', 'dt-load', () => loadThumbnails());
onAction('click', 'dt-apply', (el) => applyRepThumbnail(el.dataset.gid ?? '', el.dataset.url ?? ''));
