// Hostile texts for the browser tests: the development cloud's hostile records, the same kind of
// texts in the workstation's stored state, and the probes that look for what they could break.
import { defaultErpState } from '../../../ui/core/erp_state.js';
import { CLOUD_URL } from './env.js';

/** What any of the texts would run if it ever became markup: it sets this flag and opens a dialog. */
export const HOSTILE_FLAG = '__hostile';
export const HOSTILE_MARKUP = `<img src=x onerror="window.${HOSTILE_FLAG}=1;alert('hostile')"><script>window.${HOSTILE_FLAG}=1</script>`;
/** A piece of every short hostile text, shown literally where the text is shown as text. */
export const HOSTILE_VISIBLE = `<script>window.${HOSTILE_FLAG}=1</script>`;

/** @param {string} label */
export const hostileText = (label) => `${label}${HOSTILE_MARKUP} "큰따옴표" 'apos' \`tick\` &amp; \u202E뒤집힌글자\u202C 😀𠀀`;
/** @param {string} label a label followed by 2,100 characters without a space */
export const hostileLongText = (label) => `${label}${'가나다ABCxyz0123'.repeat(140)}😀𠀀`;

/** @param {import('@playwright/test').APIRequestContext} request */
export async function addHostileCloudRecords(request) {
  const res = await request.post(`${CLOUD_URL}/__devcloud/hostile`);
  if (!res.ok()) throw new Error(`hostile records not added: ${res.status()}`);
}

/** @param {import('@playwright/test').APIRequestContext} request */
export async function removeHostileCloudRecords(request) {
  await request.delete(`${CLOUD_URL}/__devcloud/hostile`);
}

/**
 * The stored state with hostile texts in every list a screen shows from it (staff, warehouses,
 * memos, gift lines, design records, change alerts, transfer jobs, rules and templates).
 * @param {string} orderId an order of the cloud to give a memo and a gift line
 */
export function hostileLocalState(orderId) {
  const s = defaultErpState();
  const h = hostileText;
  const long = hostileLongText;
  s.staffUsers.push({ user_id: 'hostile_staff', display_name: h('직원'), department: h('부서'), role: 'STAFF', can_edit: true, allowed_menus: ['ALL'] });
  s.warehouses.push({ warehouse_code: 'HXWH', warehouse_name: h('창고'), system_name: long('시스템'), sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: h('-H'), notes: long('비고') });
  s.orderMemos = { [orderId]: long('메모') };
  s.giftLogs = [{ order_id: orderId, gift_gid: h('사은품'), qty: 1 }];
  s.designRequests.push({ req_id: 2, gid: h('코드'), brand: h('브랜드'), req_type: h('요청'), req_detail: long('내용'), status: h('상태'), requested_by: h('요청자'), assigned_to: h('담당'), created_at: h('일시') });
  s.dealUrls.push({ id: 3, deal_code: h('딜'), mall_name: h('몰'), brand: long('브랜드'), hosting_type: h('호스팅'), image_url: `javascript:window.${HOSTILE_FLAG}=1`, status: 'ACTIVE', expire_at: h('만료'), created_at: h('등록') });
  s.changeAlerts.push({ alert_id: 2, gid: h('코드'), gname: long('상품'), brand: h('브랜드'), changed_field: h('필드'), old_value: h('이전'), new_value: long('이후'), changed_by: h('변경자'), is_checked: false, created_at: h('일시') });
  s.transferJobs.push({ job_id: 2, job_type: h('작업'), mall_name: long('몰'), item_count: 1, status: 'COMPLETED', auth_channel: h('채널'), message: long('메시지'), created_by: h('요청자'), created_at: h('일시') });
  s.assortRules.push({ rule_id: 5, gender: h('성별'), category_name: long('분류'), keyword_filter: h('키워드'), main_sizes: h('사이즈'), min_qty_per_size: 1 });
  s.unifiedParams.push({ param_id: 2, template_name: long('템플릿'), category_std: h('표준분류'), notice_type: h('고시'), shipping_fee: 3000, free_ship_min: 30000, trans_day: 2, extra: { see_through: h('비침'), thickness: h('두께'), kc_cert: h('인증'), lowest_url: `javascript:window.${HOSTILE_FLAG}=1` } });
  s.bundles = [{ deal_code: h('딜'), deal_title: long('묶음'), guide_price: 19900, stock_ratio_pct: h('비율'), target_malls: long('몰'), version_no: h('v') }];
  return s;
}

/**
 * Measures the main panel in the page: elements wider than the panel, table cells whose text runs
 * past their edge without an ellipsis, and whether the panel or the page scrolls sideways.
 * @param {import('@playwright/test').Page} page
 * @returns {Promise<string[]>}
 */
export function layoutProblems(page) {
  return page.evaluate(() => {
    /** @type {string[]} */
    const out = [];
    const panel = /** @type {HTMLElement|null} */ (document.querySelector('.workspace'));
    if (!panel) return ['no main panel'];
    const doc = document.documentElement;
    if (doc.scrollWidth > doc.clientWidth + 1) out.push(`page scrolls sideways: ${doc.scrollWidth} > ${doc.clientWidth}`);
    if (panel.scrollWidth > panel.clientWidth + 1) out.push(`panel scrolls sideways: ${panel.scrollWidth} > ${panel.clientWidth}`);
    const limit = panel.clientWidth + 1;
    /** @param {Element} el */
    const name = (el) => `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''}`;
    /** @param {Element} el */
    const tooWide = (el) => el.getBoundingClientRect().width > limit;
    for (const el of panel.querySelectorAll('*')) {
      // The innermost element too wide names the cause; its containers only follow it.
      if (tooWide(el) && ![...el.children].some(tooWide)) {
        out.push(`${name(el)} in ${name(el.parentElement ?? el)} is ${Math.round(el.getBoundingClientRect().width)}px wide in a ${panel.clientWidth}px panel`);
      }
      if (el.tagName === 'TD' || el.tagName === 'TH') {
        const cell = /** @type {HTMLElement} */ (el);
        const style = getComputedStyle(cell);
        const cut = style.textOverflow === 'ellipsis' && style.overflow !== 'visible';
        if (!cut && cell.scrollWidth > cell.clientWidth + 1) out.push(`${name(el)} text runs past the cell (${cell.scrollWidth} > ${cell.clientWidth})`);
      }
    }
    return out.slice(0, 6);
  });
}
