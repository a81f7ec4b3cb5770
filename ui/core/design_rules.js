// The design screens' rules: thumbnail candidates, the records the screens create, deal URL expiry
// and the image inspection; no DOM, no clock (callers pass the time).

export const SAMPLE_PRODUCT_CODE = 'SPLSF38KU2';
export const DEAL_EXPIRY_DAYS = 30;
const DAY_MS = 86400000;

/** @typedef {{label: string, url: string}} ThumbCandidate */

/**
 * The five images of a product code on the image host, in card order. The code goes in as typed.
 * @param {string} baseUrl scheme and host of the image host
 * @param {string} code
 * @returns {ThumbCandidate[]}
 */
export function thumbnailCandidates(baseUrl, code) {
  return [
    { label: '기본 대표 썸네일 (SS_01)', url: `${baseUrl}/SS/${code}_01.jpg` },
    { label: '아더컬러 02 썸네일 (SS_02)', url: `${baseUrl}/SS/${code}_02.jpg` },
    { label: '아더컬러 03 썸네일 (SS_03)', url: `${baseUrl}/SS/${code}_03.jpg` },
    { label: 'LF몰 전용 썸네일 (LF_01)', url: `${baseUrl}/SS/${code}_LF_01.jpg` },
    { label: '상세페이지 원본 (SA)', url: `${baseUrl}/SA/${code}.jpg` },
  ];
}

/**
 * The product code the thumbnail screen works on: the typed code resolved through the cloud's product
 * detail (staff may type a model number), else the code as typed; with nothing typed, the first
 * product of the list, else the sample code.
 * @param {string} typed the trimmed input
 * @param {any} detail the product detail answer for the typed text (null when none)
 * @param {any} firstListed the first entry of the product list (null when none)
 * @returns {string}
 */
export function thumbnailCode(typed, detail, firstListed) {
  if (typed) {
    const gid = detail && typeof detail === 'object' && detail.master ? detail.master.gid : '';
    return typeof gid === 'string' && gid ? gid : typed;
  }
  const first = firstListed && typeof firstListed === 'object' ? firstListed.gid : '';
  return typeof first === 'string' && first ? first : SAMPLE_PRODUCT_CODE;
}

/**
 * The alert a thumbnail choice leaves for the design team.
 * @param {{gid: string, url: string, actor: string, nowMs: number, createdAt: string}} c
 */
export function thumbnailChangeAlert({ gid, url, actor, nowMs, createdAt }) {
  return {
    alert_id: nowMs,
    gid,
    gname: gid,
    brand: '-',
    changed_field: '대표썸네일',
    old_value: '기존 썸네일',
    new_value: url,
    changed_by: actor || 'MD',
    is_checked: false,
    created_at: createdAt,
  };
}

export const REQUEST_TYPES = Object.freeze([
  '대표썸네일 컬러 변경',
  '상세페이지 실측/오타 수정',
  '아더컬러 썸네일 추가 제작',
  'LF몰 전용 규격(1500x1904) 요청',
]);

/**
 * A new image change request, or null when the code or the detail is missing.
 * @param {{gid: string, brand: string, reqType: string, detail: string, actor: string, nowMs: number, createdAt: string}} c
 */
export function designRequestRecord({ gid, brand, reqType, detail, actor, nowMs, createdAt }) {
  const code = gid.trim();
  const text = detail.trim();
  if (!code || !text) return null;
  return {
    req_id: nowMs,
    gid: code,
    brand: brand.trim(),
    req_type: reqType,
    req_detail: text,
    status: 'REQUESTED',
    requested_by: actor || 'MD',
    assigned_to: '디자인팀',
    created_at: createdAt,
  };
}

/**
 * The UTC date (year-month-day) 30 days after `nowMs`.
 * @param {number} nowMs
 */
export function dealExpiryDate(nowMs) {
  return new Date(nowMs + DEAL_EXPIRY_DAYS * DAY_MS).toISOString().slice(0, 10);
}

/**
 * Registers a deal image address: every other active address of the same deal moves to the trash
 * with one expiry date, and the new record goes to the front. The list's records are changed in place.
 * @param {Record<string, any>[]} list `dealUrls`
 * @param {{dealCode: string, mallName: string, imageUrl: string, nowMs: number, createdAt: string}} c
 * @returns {{record: Record<string, any>, moved: number}|null} null when the deal code or the address is missing
 */
export function registerDealUrl(list, { dealCode, mallName, imageUrl, nowMs, createdAt }) {
  const deal = dealCode.trim();
  const url = imageUrl.trim();
  if (!deal || !url) return null;
  const expiry = dealExpiryDate(nowMs);
  let moved = 0;
  for (const r of list) {
    if (r && r.deal_code === deal && r.status === 'ACTIVE' && r.image_url !== url) {
      r.status = 'EXPIRING_TRASH';
      r.expire_at = expiry;
      moved++;
    }
  }
  const record = { id: nowMs, deal_code: deal, mall_name: mallName.trim(), image_url: url, status: 'ACTIVE', expire_at: '-', created_at: createdAt };
  list.unshift(record);
  return { record, moved };
}

/** @param {number} moved */
export function dealNotice(moved) {
  return moved > 0
    ? `신규 URL 등록 완료! 기존 딜 이미지 ${moved}건이 [30일 후 자동삭제 휴지통]으로 자동 이동되었습니다.`
    : '신규 딜 프로모션 URL이 등록되었습니다.';
}

/**
 * Whether a description preview has content: more than 5 characters, or an image (a detail page
 * made only of pictures is a detail page).
 * @param {unknown} preview
 */
export function hasDescription(preview) {
  const text = typeof preview === 'string' ? preview : '';
  return [...text].length > 5 || /<img\b/i.test(text) || text.includes('[이미지]');
}

/**
 * @param {unknown} photoUrl
 */
export function hasThumbnail(photoUrl) {
  const url = typeof photoUrl === 'string' ? photoUrl : '';
  return url !== '' && !url.includes('/static/icon.png');
}

/** @typedef {{result: string, kind: 'danger'|'warning'|'success', advice: string}} Verdict */

/**
 * The inspection's verdict on one product.
 * @param {{photo_url?: unknown, desc_preview?: unknown}} item
 * @returns {Verdict}
 */
export function inspectionVerdict(item) {
  if (!hasThumbnail(item.photo_url)) return { result: '썸네일 누락', kind: 'danger', advice: '대표 썸네일 미등록 — 담당 MD 확인 필요' };
  if (!hasDescription(item.desc_preview)) return { result: '상세 누락의심', kind: 'warning', advice: '상세페이지 HTML 이미지 확인 필요' };
  return { result: '정상', kind: 'success', advice: '썸네일 및 상세설명 정상 등록' };
}

/**
 * The inspection's product list query.
 * @param {string} brand the trimmed brand ("" for none)
 */
export function inspectionEndpoint(brand) {
  return `/api/v1/products/manage/list?page=1&limit=25&brand=${encodeURIComponent(brand)}`;
}

/**
 * The badge kind of a request status.
 * @param {unknown} status
 * @returns {'success'|'warning'|'sky'}
 */
export function requestStatusKind(status) {
  if (status === 'COMPLETED') return 'success';
  if (status === 'IN_PROGRESS') return 'warning';
  return 'sky';
}
