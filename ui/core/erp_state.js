// The local ERP state document: its seeded defaults, the shallow merge over a loaded document, the
// mend of old content, how a stored answer reads and the one-at-a-time save; no DOM, no network.
import { DEPT_PRESETS } from './menu.js';

/**
 * @typedef {{warehouse_code: string, warehouse_name: string, system_name: string, sync_type: string,
 *   cutoff_time: string, suffix_rule: string, notes?: string}} Warehouse
 * @typedef {Record<string, any>} ErpState
 */

/** @type {readonly Warehouse[]} */
export const DEFAULT_WAREHOUSES = Object.freeze([
  { warehouse_code: 'TRG', warehouse_name: '티알지 물류', system_name: '오클릭 (oclick.example)', sync_type: 'AUTO_EXE', cutoff_time: '09:00', suffix_rule: '-T', notes: '자체코드 -T 접미사 / O브랜드' },
  { warehouse_code: 'KJ', warehouse_name: '케이제이어패럴', system_name: 'EMP', sync_type: 'API_OR_EXCEL', cutoff_time: '10:30', suffix_rule: '-K', notes: '제조사 기준 발주' },
  { warehouse_code: 'WTO', warehouse_name: '더블유티오', system_name: '위드유 WMS-Pro', sync_type: 'API_OR_EXCEL', cutoff_time: '10:30', suffix_rule: '-W', notes: '스트릿/캐주얼 13개 브랜드' },
  { warehouse_code: 'DONGKWANG', warehouse_name: '동광인터내셔널', system_name: '동광 ERP (매일 16:30)', sync_type: 'DAILY_FILE', cutoff_time: '10:30', suffix_rule: '-D', notes: '숲·비지트인뉴욕·스위트숲' },
  { warehouse_code: 'COMANGS', warehouse_name: '꼬망스', system_name: '수동 발주 (엑셀)', sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: '', notes: '일일 발주' },
  { warehouse_code: 'FARMSCO', warehouse_name: '팜스코', system_name: '수동 발주 (엑셀)', sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: '', notes: '식품 브랜드' },
  { warehouse_code: 'NONGHYUP', warehouse_name: '농협', system_name: '수동 발주 (엑셀)', sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: '', notes: '행사 시 최대 1,700건' },
  { warehouse_code: 'GEUMGANG', warehouse_name: '금강수림', system_name: '수동 발주 (엑셀)', sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: '', notes: '식품 브랜드' },
  { warehouse_code: 'SUMMERHOLIC', warehouse_name: '썸머홀릭', system_name: '수동 발주 (엑셀)', sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: '', notes: '일일 발주' },
].map((w) => Object.freeze(w)));

/** @param {string} userId @param {string} displayName @param {string} department @param {string} role @param {readonly string[]} menus */
const account = (userId, displayName, department, role, menus) => ({
  user_id: userId, display_name: displayName, department, role, can_edit: true, allowed_menus: [...menus],
});

const DEAL_IMAGE_HOST = 'https://image.gmarket.example';

/**
 * A fresh copy of the seeded defaults (callers may change it freely).
 * @returns {ErpState}
 */
export function defaultErpState() {
  return {
    staffUsers: [
      account('superadmin', '최고관리자', 'ADMIN', 'SUPER_ADMIN', ['ALL']),
      account('orbexcompany', '(주)오르벡스 관리자', 'ADMIN', 'TENANT_ADMIN', ['ALL']),
      account('sales_kim', '1팀/김민준', 'SALES', 'STAFF', DEPT_PRESETS.SALES),
      account('sales_lee', '1팀/이서연', 'SALES', 'STAFF', DEPT_PRESETS.SALES),
      account('cs_park', 'CS팀/박지훈', 'CS', 'STAFF', DEPT_PRESETS.CS),
      account('cs_choi', 'CS팀/최수아', 'CS', 'STAFF', DEPT_PRESETS.CS),
      account('design_jung', '디자인팀/정하윤', 'DESIGN', 'STAFF', DEPT_PRESETS.DESIGN),
      account('design_kang', '디자인팀/강도현', 'DESIGN', 'STAFF', DEPT_PRESETS.DESIGN),
    ],
    warehouses: DEFAULT_WAREHOUSES.map((w) => ({ ...w })),
    warehouseOverrides: {},
    assortRules: [
      { rule_id: 1, gender: '남성/공용', category_name: '상의 (티셔츠·맨투맨·셔츠)', keyword_filter: '티셔츠,맨투맨,니트,셔츠', main_sizes: '95,100,105', min_qty_per_size: 1 },
      { rule_id: 2, gender: '여성', category_name: '여성 상의·원피스·스커트', keyword_filter: '블라우스,원피스,스커트,가디건', main_sizes: '55,66', min_qty_per_size: 1 },
      { rule_id: 3, gender: '아동/키즈', category_name: '키즈 의류 공통', keyword_filter: '키즈', main_sizes: '110,120,130,140', min_qty_per_size: 1 },
      { rule_id: 4, gender: '공용', category_name: '슈즈/운동화', keyword_filter: '운동화,스니커즈,슈즈', main_sizes: '235,240,245,250,260,270', min_qty_per_size: 1 },
    ],
    unifiedParams: [
      {
        param_id: 1, template_name: '26FW 의류 표준 통합파라메타', category_std: '패션의류 > 남녀공용 > 티셔츠/맨투맨',
        notice_type: '의류 (표준 정보고시)', shipping_fee: 3000, free_ship_min: 30000, trans_day: 2,
        extra: { see_through: '비침없음', thickness: '보통', kc_cert: '해당사항없음', lowest_url: '' },
      },
    ],
    bundles: [],
    orderMemos: {},
    orderStates: {},
    giftLogs: [],
    designRequests: [
      { req_id: 1, gid: 'MIWKAE367T', brand: '미쏘', req_type: '대표썸네일 아더컬러 교체', req_detail: '기본 블랙 컬러 품절로 아이보리(_02) 컷으로 변경 요청', status: 'IN_PROGRESS', requested_by: '영업1팀', assigned_to: '디자인팀/정하윤', created_at: '2026-11-24 14:20' },
    ],
    dealUrls: [
      { id: 1, deal_code: 'DL-GMARKET-091', mall_name: 'G마켓2.0', brand: '스파오', hosting_type: 'ESM_PLUS', image_url: `${DEAL_IMAGE_HOST}/orbex1/261101_spao/SS/01.jpg`, status: 'EXPIRING_TRASH', expire_at: '2026-12-24', created_at: '2026-11-01 10:00' },
      { id: 2, deal_code: 'DL-GMARKET-091', mall_name: 'G마켓2.0', brand: '스파오', hosting_type: 'ESM_PLUS', image_url: `${DEAL_IMAGE_HOST}/orbex1/261124_spao_win/SS/01.jpg`, status: 'ACTIVE', expire_at: '-', created_at: '2026-11-24 11:00' },
    ],
    changeAlerts: [
      { alert_id: 1, gid: 'SPLSF38KU2', gname: '스파오 베이직 기모 맨투맨', brand: '스파오', changed_field: '판매가', old_value: '₩29,900', new_value: '₩24,900', changed_by: '영업1팀', is_checked: false, created_at: '2026-11-24 16:10:00' },
    ],
    transferJobs: [
      { job_id: 1, job_type: 'REG_GOODS', mall_name: 'CJ온스타일 (OpenAPI 전환대기)', item_count: 120, status: 'COMPLETED', auth_channel: 'OPEN_API_READY', message: '백그라운드 독립 큐 처리 완료 (타 몰 블로킹 없음)', created_by: '시스템', created_at: '2026-11-24 17:00:00' },
    ],
    gsheetConfig: { sheet_url: '', tab_name: '일매출_자동취합', service_account_json: '' },
  };
}

/**
 * The kind of a stored member for the type check: 'array', 'object', 'null' or the typeof name.
 * @param {unknown} value
 */
function kindOf(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

/**
 * Lays the loaded document's top-level keys over the defaults (shallow); anything that is not an
 * object with at least one key leaves the defaults alone. A member whose kind differs from its
 * default's (`"orderMemos": null`, a list where an object belongs) falls back to the default, so
 * no screen writes into a value of the wrong kind; members without a default are kept as they are.
 * @param {ErpState} defaults
 * @param {unknown} loaded
 * @returns {{state: ErpState, loaded: boolean, replaced: string[]}}
 */
export function mergeErpState(defaults, loaded) {
  if (!loaded || typeof loaded !== 'object' || Array.isArray(loaded) || Object.keys(loaded).length === 0) {
    return { state: defaults, loaded: false, replaced: [] };
  }
  /** @type {ErpState} */
  const state = { ...defaults };
  /** @type {string[]} */
  const replaced = [];
  for (const [key, value] of Object.entries(/** @type {Record<string, unknown>} */ (loaded))) {
    if (Object.hasOwn(defaults, key) && kindOf(value) !== kindOf(defaults[key])) {
      replaced.push(key);
      continue;
    }
    state[key] = value;
  }
  return { state, loaded: true, replaced };
}

/**
 * What the page got when it asked for the stored document:
 * - 'none': no document yet ({}), the defaults are the truth;
 * - 'loaded': a document, in `doc`;
 * - 'corrupt': stored bytes that are not a JSON object (truncated, not JSON); the host keeps a
 *   backup copy before the first save replaces them;
 * - 'unreadable': the host could not read its file, or did not answer; nothing may be saved over it.
 * @param {number} status 0 when no answer came
 * @param {string} text the answer body
 * @returns {{kind: 'none'|'loaded'|'corrupt'|'unreadable', doc: Record<string, unknown>|null}}
 */
export function readStoredAnswer(status, text) {
  if (status < 200 || status > 299) return { kind: 'unreadable', doc: null };
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    return { kind: 'corrupt', doc: null };
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return { kind: 'corrupt', doc: null };
  if (Object.keys(doc).length === 0) return { kind: 'none', doc: null };
  return { kind: 'loaded', doc };
}

/**
 * Mends old content in place: clear `password` fields become `password_hash`, and a stored service
 * account key is dropped (it belongs to the cloud only). An empty or blank clear password gets no
 * hash at all: a hash of the empty text would open the account with a blank password.
 * @param {ErpState} state
 * @param {(password: string) => Promise<string>} hashPassword
 * @returns {Promise<boolean>} whether anything changed
 */
export async function mendErpState(state, hashPassword) {
  let mended = false;
  if (Array.isArray(state.staffUsers)) {
    for (const user of state.staffUsers) {
      if (!user || typeof user !== 'object' || !Object.hasOwn(user, 'password')) continue;
      const clear = typeof user.password === 'string' ? user.password : String(user.password ?? '');
      if (clear.trim() === '') delete user.password_hash;
      else user.password_hash = await hashPassword(clear);
      delete user.password;
      mended = true;
    }
  }
  const sheet = state.gsheetConfig;
  if (sheet && typeof sheet === 'object' && sheet.service_account_json) {
    sheet.service_account_json = '';
    mended = true;
  }
  return mended;
}

// One save of the document at a time: saves sent on separate connections could land out of order
// and let an older document win. A save asked for while one is on its way waits for it and then
// sends the document as it is by then, so every change made meanwhile is folded into that one save.
/**
 * @param {() => Promise<boolean>} send writes the current document; true when it was stored
 * @returns {() => Promise<boolean>} asks for a save; resolves with the outcome of the save that
 *   carries the changes made before the call
 */
export function createSaveQueue(send) {
  /** @type {Promise<boolean>|null} */
  let inFlight = null;
  /** @type {Promise<boolean>|null} */
  let queued = null;

  const launch = () => {
    const running = (async () => {
      try {
        return await send();
      } catch {
        return false;
      }
    })();
    inFlight = running;
    // Registered before any queued save's hand-over, so it runs first.
    void running.then(() => {
      if (inFlight === running) inFlight = null;
    });
    return running;
  };

  return function save() {
    if (!inFlight) return launch();
    if (!queued) {
      queued = inFlight.then(() => {
        queued = null;
        return launch();
      });
    }
    return queued;
  };
}
