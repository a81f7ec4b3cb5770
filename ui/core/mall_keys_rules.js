// Marketplace keys on the page: which marketplace a listed account belongs to (the collector's own
// rule), the fields each marketplace needs, the save body, and the texts of an account's key row.
// No DOM, no network.

export const COUPANG = 'COUPANG';
export const NAVER = 'NAVER_SMARTSTORE';
export const ELEVEN_STREET = '11ST';

export const MALL_KEYS_PATH = '/api/local/mall-keys';

/**
 * Upper case as the collector takes it for its rule: ASCII letters, plus the two letters whose
 * capitals are ASCII (U+0131 dotless i -> I, U+017F long s -> S). Everything else stays as it is,
 * unlike toUpperCase(), which would also turn "ß" into "SS" and "ﬆ" into "ST".
 * @param {unknown} text
 * @returns {string}
 */
export function upperForMatching(text) {
  return String(text ?? '').replace(/[a-z\u0131\u017f]/g, (c) => {
    if (c === '\u0131') return 'I';
    if (c === '\u017f') return 'S';
    return c.toUpperCase();
  });
}

/**
 * The marketplace of a mall account, by the rule the collector picks its adapter with: Coupang
 * first, then Naver (the name has SMARTSTORE or NAVER, or the type NAVER), then 11st (the name has
 * 11ST or 11번가, or the type 11ST); Coupang when none matches.
 * @param {unknown} scmName
 * @param {unknown} mType
 * @returns {string}
 */
export function marketplaceOf(scmName, mType) {
  const s = upperForMatching(scmName);
  const t = upperForMatching(mType);
  if (s.includes('COUPANG') || t.includes('COUPANG')) return COUPANG;
  if (s.includes('SMARTSTORE') || s.includes('NAVER') || t.includes('NAVER')) return NAVER;
  if (s.includes('11ST') || s.includes('11번가') || t.includes('11ST')) return ELEVEN_STREET;
  return COUPANG;
}

/** @typedef {{name: string, label: string, secret: boolean, required: boolean}} KeyField */

/** @type {Readonly<Record<string, readonly KeyField[]>>} */
const KEY_FIELDS = Object.freeze({
  [COUPANG]: Object.freeze([
    { name: 'vendor_id', label: '업체코드', secret: false, required: true },
    { name: 'access_key', label: 'Access Key', secret: false, required: true },
    { name: 'secret_key', label: 'Secret Key', secret: true, required: true },
  ]),
  // The seller id only matters for a token of type SELLER.
  [NAVER]: Object.freeze([
    { name: 'client_id', label: '애플리케이션 ID', secret: false, required: true },
    { name: 'client_secret', label: '애플리케이션 시크릿', secret: true, required: true },
    { name: 'account_id', label: '판매자 ID', secret: false, required: false },
  ]),
  [ELEVEN_STREET]: Object.freeze([{ name: 'api_key', label: 'API 키', secret: true, required: true }]),
});

/** @type {Readonly<Record<string, string>>} */
const MARKETPLACE_NAMES = Object.freeze({ [COUPANG]: '쿠팡', [NAVER]: '네이버 스마트스토어', [ELEVEN_STREET]: '11번가' });

/**
 * @param {string} marketplace
 * @returns {readonly KeyField[]}
 */
export function keyFieldsOf(marketplace) {
  return KEY_FIELDS[marketplace] ?? [];
}

/** @param {string} marketplace */
export function marketplaceName(marketplace) {
  return MARKETPLACE_NAMES[marketplace] ?? marketplace;
}

/**
 * The body of a keys save from the form's values (trimmed), or the text of what is missing.
 * @param {string} mName the account's name as the cloud lists it (sent as it is)
 * @param {string} marketplace
 * @param {Record<string, string>} values by field name
 * @returns {{body: Record<string, string>}|{error: string}}
 */
export function keysSaveBody(mName, marketplace, values) {
  /** @type {Record<string, string>} */
  const body = { m_name: mName, marketplace };
  const missing = [];
  for (const f of keyFieldsOf(marketplace)) {
    const value = String(values[f.name] ?? '').trim();
    if (f.required && !value) missing.push(f.label);
    if (value || f.required) body[f.name] = value;
  }
  if (missing.length > 0) return { error: `${missing.join(', ')}을(를) 입력해 주세요.` };
  return { body };
}

/**
 * The stored keys of an account from the route's listing, or null.
 * @param {unknown} listing the answer of GET /api/local/mall-keys
 * @param {string} mName
 * @returns {{m_name: string, marketplace: string, last4: Record<string, string>}|null}
 */
export function storedKeysOf(listing, mName) {
  const keys = /** @type {any} */ (listing)?.keys;
  if (!Array.isArray(keys)) return null;
  return keys.find((k) => k && k.m_name === mName) ?? null;
}

/**
 * What the row says of this PC's keys for an account: stored, with the last characters of each.
 * @param {{marketplace: string, last4: Record<string, string>}|null} stored
 * @returns {{text: string, stored: boolean}}
 */
export function keysStateText(stored) {
  if (!stored) return { text: '이 PC에 저장된 키 없음', stored: false };
  const parts = keyFieldsOf(stored.marketplace)
    .filter((f) => f.required || stored.last4?.[f.name])
    .map((f) => `${f.label} ····${stored.last4?.[f.name] ?? ''}`);
  return { text: `이 PC에 저장됨 (${marketplaceName(stored.marketplace)}: ${parts.join(', ')})`, stored: true };
}

/**
 * The last collection of an account from the collector's status, or null when the last cycle did
 * not include it.
 * @param {unknown} status the answer of GET /api/local/worker/status
 * @param {string} mName
 * @returns {{text: string, isError: boolean}|null}
 */
export function lastCollectionText(status, mName) {
  const malls = /** @type {any} */ (status)?.last_cycle_malls;
  if (!Array.isArray(malls)) return null;
  const entry = malls.find((m) => m && m.m_name === mName);
  if (!entry) return null;
  const how = entry.live ? '실연동' : '시뮬레이션';
  if (typeof entry.error === 'string' && entry.error) return { text: `최근 수집 실패 (${how}): ${entry.error}`, isError: true };
  if (entry.fetch_ok === false) return { text: `최근 수집 실패 (${how})`, isError: true };
  const orders = Number.isFinite(entry.orders) ? `${entry.orders}건` : '';
  return { text: `최근 수집 성공 (${how})${orders ? ` ${orders}` : ''}`, isError: false };
}

/**
 * The notice of a failed keys call: the route's own Korean message when it gave one.
 * @param {{ok: boolean, data: any}|null} answer
 * @param {string} what e.g. "마켓 API 키 저장"
 */
export function keysFailureText(answer, what) {
  if (answer === null) return `${what} 실패: 이 PC의 Brimvault 프로그램이 응답하지 않습니다.`;
  const message = typeof answer.data?.error === 'string' ? answer.data.error : '';
  return `${what} 실패${message ? `: ${message}` : ''}`;
}
