// The menu catalogue, the department presets and who may see which menu; no DOM.

/** @typedef {{id: string, category: string, title: string, dept: string, isNew: boolean}} MenuEntry */

/** @param {string} id @param {string} category @param {string} title @param {string} dept @param {boolean} isNew @returns {MenuEntry} */
const entry = (id, category, title, dept, isNew) => Object.freeze({ id, category, title, dept, isNew });

const C0 = '0. 홈 · 로컬 수집기';
const C1 = '1. 매출관리';
const C2 = '2. 재고관리';
const C3 = '3. 상품관리';
const C4 = '4. 주문·발주·CS';
const C5 = '5. 디자인·이미지';
const C6 = '6. 초기설정·권한';

/** @type {readonly MenuEntry[]} */
export const ERP_MENU_CATALOG = Object.freeze([
  entry('home-worker', C0, '실시간 수집 워커 & 바코드 송장', '공통', false),
  entry('sales-daily', C1, '매출 조회 (판매가/쿠폰가/수수료·시트연동)', '영업', false),
  entry('sales-product-report', C1, '자체상품별 판매·소진예측 리포트', '영업', true),
  entry('stock-current', C2, '단품별 현재재고 / 전몰 강제품절', '영업', false),
  entry('stock-assort', C2, '아소트(메인사이즈) 부족 자동 체크', '영업', true),
  entry('stock-option-master', C2, '단품(옵션·바코드) 정보 관리', '영업/CS', false),
  entry('prod-search', C3, '상품 등록·검색 & 물류처 코드 지정', '영업', false),
  entry('prod-bundle', C3, '묶음(딜·세트) 생성 & 25바이트 체크', '영업', true),
  entry('prod-mall-edit', C3, '쇼핑몰 상품수정 (몰별 가격/딜재고/품절)', '영업', false),
  entry('prod-mall-reg', C3, '쇼핑몰 통합 상품 등록', '영업', true),
  entry('prod-unified-param', C3, '통합 파라메타(추가정보) 설정', '영업', true),
  entry('prod-bulk-edit', C3, '상품 일괄 수정 (엑셀/이미지)', '영업', false),
  entry('prod-bulk-reg', C3, '상품 일괄 등록 (원장 업로드)', '영업', false),
  entry('prod-ai-class', C3, 'AI 자동 상품분류 (복종·시즌 승인)', '영업', true),
  entry('prod-transfer', C3, '정보 전송 큐 (인증대기 분리 병렬전송)', '영업', false),
  entry('prod-qna-down', C3, 'Q&A 데이터 다운로드 (마감보고)', 'CS', false),
  entry('order-search', C4, '주문 초고속 검색 & 메모 일괄 삽입', '영업/CS', false),
  entry('order-code-match', C4, '상품코드 매칭 (쇼핑몰↔자체코드)', '영업', false),
  entry('order-opt-match', C4, '선택사항(옵션) 정리 & 딜 이력매칭', '영업', false),
  entry('order-gift', C4, '사은품 일괄 주문 추가 (0원 합포장)', '영업', true),
  entry('order-dispatch', C4, '미발주 추출·품절종결 & 물류별 발주', 'CS', true),
  entry('order-invoice', C4, '운송장 등록·일괄수정·쇼핑몰 전송 통합', 'CS', true),
  entry('order-cancel', C4, '주문 취소 & 취소철회 정상복구', 'CS', true),
  entry('order-return', C4, '반품·회수 접수 & 원주문 통합 이력', 'CS', true),
  entry('order-cs-down', C4, 'CS 데이터 다운로드 (마감보고)', 'CS', false),
  entry('design-thumb', C5, '상품·컬러별 대표 썸네일 직접 선택/변경', '디자인/영업', true),
  entry('design-req-history', C5, '이미지 수정 요청 & 처리 이력 관리', '디자인', true),
  entry('design-deal-url', C5, '딜 프로모션 URL & 만료예정(30일) 관리', '디자인', true),
  entry('design-inspect', C5, '이미지 누락 · 링크 오류(엑박) 자동 검수', '디자인/영업', true),
  entry('design-change-log', C5, '상품정보(상품명·가격·컬러) 변경 알림', '디자인', true),
  entry('setting-malls', C6, '쇼핑몰 목록 · OpenAPI · 배분율 설정', '관리자/영업', false),
  entry('setting-warehouses', C6, '물류처 코드(9곳) · 구글시트 연동 설정', '관리자', true),
  entry('setting-permissions', C6, '👑 최고관리자 직원 계정 · 메뉴 권한 배분', '최고관리자', true),
]);

/** @type {Readonly<Record<string, readonly string[]>>} */
export const DEPT_PRESETS = Object.freeze({
  ALL: Object.freeze(['ALL']),
  SALES: Object.freeze([
    'home-worker', 'sales-daily', 'sales-product-report', 'stock-current', 'stock-assort', 'stock-option-master',
    'prod-search', 'prod-bundle', 'prod-mall-edit', 'prod-mall-reg', 'prod-unified-param', 'prod-bulk-edit',
    'prod-bulk-reg', 'prod-ai-class', 'prod-transfer', 'order-search', 'order-code-match', 'order-opt-match',
    'order-gift', 'design-thumb', 'design-change-log', 'setting-malls',
  ]),
  CS: Object.freeze([
    'home-worker', 'order-search', 'order-dispatch', 'order-invoice', 'order-cancel', 'order-return',
    'order-cs-down', 'stock-option-master', 'prod-qna-down',
  ]),
  // No home screen: design staff open on their first menu.
  DESIGN: Object.freeze([
    'design-thumb', 'design-req-history', 'design-deal-url', 'design-inspect', 'design-change-log', 'prod-search',
  ]),
});

/**
 * @typedef {{user_id?: string, username?: string, display_name?: string, department?: string, role?: string,
 *   company_name?: string, allowed_menus?: string[], [key: string]: unknown}} StaffUser
 */

/**
 * The login id of a user record: `user_id`, else `username`.
 * @param {StaffUser|null|undefined} user
 * @returns {string}
 */
export function loginIdOf(user) {
  return String(user?.user_id || user?.username || '');
}

/**
 * @param {StaffUser|null|undefined} user
 * @returns {boolean}
 */
export function isSuperOrAdmin(user) {
  if (!user) return false;
  const role = String(user.role ?? '').toUpperCase();
  if (role === 'SUPER_ADMIN' || role === 'TENANT_ADMIN') return true;
  const id = loginIdOf(user).toLowerCase();
  return id === 'superadmin' || id === 'orbexcompany';
}

/**
 * The menu ids the tree may show.
 * @param {{staff: StaffUser|null, preview: readonly string[]|null, staffUsers: StaffUser[]}} who
 * @returns {string[]}
 */
export function effectiveMenus({ staff, preview, staffUsers }) {
  if (preview) return [...preview];
  if (!staff) return [...DEPT_PRESETS.SALES];
  const id = loginIdOf(staff);
  const local = staffUsers.find((u) => u.user_id === id);
  /** @type {readonly string[]} */
  let granted = DEPT_PRESETS.SALES;
  if (Array.isArray(staff.allowed_menus)) granted = staff.allowed_menus;
  else if (local && Array.isArray(local.allowed_menus)) granted = local.allowed_menus;
  else if (isSuperOrAdmin(staff)) granted = DEPT_PRESETS.ALL;
  if (granted.includes('ALL')) {
    const admin = isSuperOrAdmin(staff);
    return ERP_MENU_CATALOG.filter((m) => admin || m.id !== 'setting-permissions').map((m) => m.id);
  }
  return [...granted];
}

/**
 * Catalogue entries of the list, filtered by title or category, grouped by category in catalogue order.
 * @param {readonly string[]} allowed
 * @param {string} [filterText]
 * @returns {{category: string, entries: MenuEntry[]}[]}
 */
export function menuGroups(allowed, filterText = '') {
  const needle = filterText.toLowerCase();
  const ids = new Set(allowed);
  /** @type {Map<string, MenuEntry[]>} */
  const groups = new Map();
  for (const m of ERP_MENU_CATALOG) {
    if (!ids.has(m.id)) continue;
    if (needle && !m.title.toLowerCase().includes(needle) && !m.category.toLowerCase().includes(needle)) continue;
    const list = groups.get(m.category) ?? [];
    list.push(m);
    groups.set(m.category, list);
  }
  return [...groups].map(([category, entries]) => ({ category, entries }));
}

/**
 * The menu that opens after login: home when granted, else the first granted id, else home.
 * @param {readonly string[]} allowed
 * @returns {string}
 */
export function openingMenu(allowed) {
  if (allowed.includes('home-worker')) return 'home-worker';
  return allowed[0] ?? 'home-worker';
}

/**
 * A catalogue entry; ids outside the catalogue take the first entry's texts.
 * @param {string} id
 * @returns {MenuEntry}
 */
export function menuEntry(id) {
  return ERP_MENU_CATALOG.find((m) => m.id === id) ?? ERP_MENU_CATALOG[0];
}

/**
 * The preview list of a preview key: its preset, or "ALL" for a key without one; null ends the preview.
 * @param {string} key
 * @returns {readonly string[]|null}
 */
export function previewListFor(key) {
  if (key === 'ALL') return null;
  return DEPT_PRESETS[key] ?? DEPT_PRESETS.ALL;
}

/**
 * The menu the quick search's Enter opens: the first entry the tree shows, or null when none matches.
 * @param {{category: string, entries: MenuEntry[]}[]} groups
 * @returns {string|null}
 */
export function firstMatch(groups) {
  return groups.flatMap((g) => g.entries)[0]?.id ?? null;
}

/**
 * Where an arrow key moves the keyboard among the menu tree's entries: index -1 is the search field
 * above them. Down from the field reaches the first entry, Up from the first entry goes back to the
 * field; the ends hold. Gives null for a key that does not move (or when nothing is listed).
 * @param {number} count entries listed
 * @param {number} index where the keyboard is now (-1: the search field)
 * @param {string} key KeyboardEvent.key
 * @returns {number|null}
 */
export function menuKeyTarget(count, index, key) {
  if (count <= 0) return null;
  const inTree = index >= 0;
  if (key === 'ArrowDown') return Math.min(index + 1, count - 1);
  if (key === 'ArrowUp') return inTree ? index - 1 : null;
  if (key === 'Home' && inTree) return 0;
  if (key === 'End' && inTree) return count - 1;
  return null;
}
