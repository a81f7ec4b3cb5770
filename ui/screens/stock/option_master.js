// Option master (단품 정보 관리): a product's options and barcodes with stock editing, its picture
// and its detail page, shown in a sandboxed frame where nothing in it can run.
import { onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { listOf } from '../../core/order_rules.js';
import { latestOnly } from '../../core/latest_only.js';
import {
  detailEndpoint, optionStockDoneText, optionStockTestText, parseStockInput, stockInputRefusedText,
} from '../../core/stock_rules.js';
import { cloudWrite, noticeStep, readCloudJson, readCloudList } from '../kit/cloud.js';
import { badgeHtml, imageHtml, tableBodyHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { inferWhClient } from '../kit/warehouse.js';
import { selection } from './selection.js';

const OPTION_HEADERS = ['옵션ID', '옵션구분', '색상/사이즈', '바코드', '현재고', '재고수정'];

const screen = { live: () => false };

// Only the latest load draws (a second click while the first answer is on its way).
const latestLoad = latestOnly();

/** @param {HTMLElement} host */
export async function renderStockOptionMaster(host) {
  screen.live = screenGuard(host);
  host.innerHTML = `<div class="screen" data-screen="stock-option-master">
    <div class="glass-panel">
      <div class="screen-toolbar">
        <div class="toolbar-group">
          <input id="smGid" data-enter="sm-load" aria-label="상품코드 또는 품번" class="field field-inline w-280" placeholder="상품코드(GID) 또는 품번 입력" value="${e(selection.gid)}">
          <button type="button" class="btn btn-primary" data-action="sm-load">🔍 단품·바코드·상세페이지 조회</button>
        </div>
        ${badgeHtml('CS 품번/상세페이지 확인 및 옵션 바코드 재고 수정 겸용', 'dept')}
      </div>
    </div>
    <div class="glass-panel" id="smPanel"><p class="option-message muted">상품코드를 입력하고 조회 버튼을 눌러주세요. (목록에서 자동 선택 시 바로 표시됩니다)</p></div>
  </div>`;
  await loadProduct();
}

async function loadProduct() {
  const guard = latestLoad(screen.live);
  let code = fieldValue('smGid').trim();
  if (!code) {
    const first = await readCloudList('/api/v1/products/manage/list?page=1&limit=1', 'items');
    if (first === null || !guard()) return;
    code = String(first[0]?.gid ?? '');
    const input = /** @type {HTMLInputElement|null} */ (document.getElementById('smGid'));
    if (input) input.value = code;
    if (!code) return;
  }
  const detail = await readCloudJson(detailEndpoint(code));
  if (detail === null || !guard()) return;
  if (!detail.ok) {
    drawInto(guard, 'smPanel', '<p class="option-message option-warning">해당 상품코드를 찾을 수 없습니다.</p>');
    return;
  }
  const m = detail.body?.master ?? {};
  const options = listOf(detail.body, 'options');
  const gid = String(m.gid ?? code);
  const warehouse = m.warehouse_code || inferWhClient(gid, String(m.gmodel ?? ''), String(m.gbrand ?? '')) || '미지정';
  const descHtml = typeof m.full_desc_html === 'string' ? m.full_desc_html : '';
  // The detail page is markup from outside: it is shown only in a frame sandboxed without any
  // permission (no scripts, forms, pop-ups or navigation of this page), never put into the page.
  // The local server hands it back to the frame under a policy of its own (inline styles and https
  // images, no scripts): a srcdoc frame would inherit this page's policy and show it broken.
  const desc = descHtml.trim()
    ? `<iframe class="desc-frame" name="smDescFrame" sandbox="" referrerpolicy="no-referrer" title="상세페이지 미리보기"></iframe>
      <form id="smDescForm" method="post" action="/api/local/detail-preview" target="smDescFrame" hidden><textarea name="html"></textarea></form>`
    : '<div class="desc-empty">등록된 상세 HTML이 없습니다.</div>';
  drawInto(guard, 'smPanel', `<div class="option-columns">
    <div>
      <h3 class="option-head">[${e(m.gbrand)}] ${e(m.gname)}</h3>
      <p class="option-meta">자체코드: <strong>${e(gid)}</strong> | 모델품번: <strong>${e(m.gmodel || '-')}</strong> | 물류처: ${badgeHtml(warehouse, 'primary')}</p>
      <div class="table-wrap screen-table scroll-440"><table class="data-table">
        <thead><tr>${OPTION_HEADERS.map((h) => `<th>${e(h)}</th>`).join('')}</tr></thead>
        <tbody id="smOptions">${tableBodyHtml(options, (o) => `<tr>
          <td>${e(o.goid)}</td>
          <td>${e(o.goname)}</td>
          <td><strong>${e(o.goption)}</strong></td>
          <td><code class="code-text">${e(o.barcode || '-')}</code></td>
          <td><input type="text" inputmode="numeric" class="field field-inline stock-input" data-stock-goid="${e(o.goid)}" value="${e(String(o.stock ?? 0))}" aria-label="${e(o.goid)} 재고"></td>
          <td><button type="button" class="btn btn-success" data-action="sm-save" data-gid="${e(gid)}" data-goid="${e(o.goid)}">저장</button></td>
        </tr>`, { colspan: OPTION_HEADERS.length, emptyText: '등록된 옵션이 없습니다.' })}</tbody>
      </table></div>
    </div>
    <div>
      <h3>🖼️ CS 응대용 대표 이미지 &amp; 상세페이지 미리보기</h3>
      ${m.photo_url ? imageHtml(m.photo_url, `${String(m.gname ?? '')} 대표 이미지`, 'option-photo') : ''}
      ${desc}
    </div>
  </div>`);
  const form = /** @type {HTMLFormElement|null} */ (document.getElementById('smDescForm'));
  if (form && guard()) {
    /** @type {HTMLTextAreaElement} */ (form.elements.namedItem('html')).value = descHtml;
    form.submit();
  }
  // A picture that fails to load is hidden (the page allows no inline handlers).
  const photo = document.querySelector('#smPanel img.option-photo');
  photo?.addEventListener('error', () => { /** @type {HTMLElement} */ (photo).hidden = true; });
}

/**
 * Saves one option's stock from its input; input that is not a whole number is refused.
 * @param {string} gid
 * @param {string} goid
 */
async function saveSingleOptionStock(gid, goid) {
  const input = /** @type {HTMLInputElement|null} */ (document.querySelector(`input[data-stock-goid="${CSS.escape(goid)}"]`));
  const typed = input ? input.value : '';
  const stock = parseStockInput(typed);
  if (stock === null) {
    showNotice(stockInputRefusedText(typed), true);
    return;
  }
  const cloud = await cloudWrite('/api/v1/products/manage/option-stock', { gid, goid, new_stock: stock });
  if (cloud.ok && cloud.data?.stock_changed === false) {
    showNotice(optionStockTestText(goid, stock));
    return;
  }
  noticeStep({ what: `옵션(${goid}) 재고 저장`, successText: optionStockDoneText(goid, stock), cloud });
}

onAction('click', 'sm-load', () => loadProduct());
onAction('click', 'sm-save', (el) => saveSingleOptionStock(el.dataset.gid ?? '', el.dataset.goid ?? ''));
