// The staff login, all of it on the login view's start path (one module instead of three, each a
// request before the form works): the decision (the cloud's grant first, the workstation's own staff
// accounts when the cloud answered but granted nothing), the local accounts' password hashes and the
// session in browser storage. No DOM, no network.

export const LOGIN_FAILED = '아이디 또는 비밀번호가 올바르지 않습니다.';
export const LOCAL_COMPANY = '(주)오르벡스';
export const PASSWORD_REQUIRED = '비밀번호를 입력하세요.';

/**
 * Whether the form may be sent: an empty or blank password never is.
 * @param {string} password
 * @returns {string} '' when it may, else the message to show
 */
export function loginFormError(password) {
  return password.trim() === '' ? PASSWORD_REQUIRED : '';
}

/**
 * @typedef {{ok: boolean, data: any}} CloudAnswer
 * @typedef {{user: Record<string, any>, token: string}} LoginGrant
 */

/**
 * @param {{answer: CloudAnswer, staffUsers: Record<string, any>[], id: string, password: string,
 *   defaultStaffPassword: string, verify: (password: string, stored: unknown) => Promise<boolean>,
 *   nowMs: number}} input
 * @returns {Promise<LoginGrant>} rejects with the message to show
 */
export async function decideLogin({ answer, staffUsers, id, password, defaultStaffPassword, verify, nowMs }) {
  if (password.trim() === '') throw new Error(PASSWORD_REQUIRED);
  const data = answer.data && typeof answer.data === 'object' ? answer.data : {};
  if (answer.ok && data.user && typeof data.user === 'object') {
    return { user: data.user, token: String(data.token ?? '') };
  }
  for (const account of staffUsers) {
    if (!account || account.user_id !== id) continue;
    if (await localPasswordMatches(account, password, defaultStaffPassword, verify)) {
      const { password_hash: _h, password: _p, ...user } = account;
      return {
        user: { ...user, username: account.user_id, company_name: LOCAL_COMPANY },
        token: `local-session-${nowMs}`,
      };
    }
  }
  throw new Error(typeof data.error === 'string' && data.error ? data.error : LOGIN_FAILED);
}

/**
 * An administrator account: opened only with a password of its own.
 * @param {Record<string, any>} account
 */
function isAdministrator(account) {
  const role = String(account.role ?? '').toUpperCase();
  const id = String(account.user_id ?? '').toLowerCase();
  return role === 'SUPER_ADMIN' || role === 'TENANT_ADMIN' || String(account.department ?? '').toUpperCase() === 'ADMIN' ||
    id === 'superadmin' || id === 'orbexcompany';
}

/**
 * An account with its own hash opens only with its own password; the configured default staff
 * password opens only the staff accounts that have none (the seeded ones), never an administrator.
 * @param {Record<string, any>} account
 * @param {string} password
 * @param {string} defaultStaffPassword
 * @param {(password: string, stored: unknown) => Promise<boolean>} verify
 */
async function localPasswordMatches(account, password, defaultStaffPassword, verify) {
  if (account.password_hash) return verify(password, account.password_hash);
  if (isAdministrator(account)) return false;
  return defaultStaffPassword.trim() !== '' && password === defaultStaffPassword;
}

// Salted slow password hashes for the local staff accounts (PBKDF2-SHA-256 via WebCrypto), stored
// as "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so the parameters travel with them.

export const HASH_SCHEME = 'pbkdf2-sha256';
export const HASH_ITERATIONS = 600000;
const SALT_BYTES = 16;
const HASH_BITS = 256;
// A stored hash names its own cost; beyond this a tampered state file could hang the page.
const MAX_ITERATIONS = 10000000;

/** @param {Uint8Array} bytes */
const toBase64 = (bytes) => btoa(String.fromCharCode(...bytes));

/** @param {string} text @returns {Uint8Array<ArrayBuffer>|null} */
function fromBase64(text) {
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

/**
 * @param {string} password
 * @param {Uint8Array<ArrayBuffer>} salt
 * @param {number} iterations
 * @returns {Promise<Uint8Array>}
 */
async function derive(password, salt, iterations) {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, HASH_BITS);
  return new Uint8Array(bits);
}

/**
 * A new hash with a random salt.
 * @param {string} password
 * @param {number} [iterations]
 * @returns {Promise<string>}
 */
export async function hashPassword(password, iterations = HASH_ITERATIONS) {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const hash = await derive(password, salt, iterations);
  return `${HASH_SCHEME}$${iterations}$${toBase64(salt)}$${toBase64(hash)}`;
}

/**
 * Whether the password hashes to the stored value; anything unreadable never matches.
 * @param {string} password
 * @param {unknown} stored
 * @returns {Promise<boolean>}
 */
export async function verifyPassword(password, stored) {
  if (typeof stored !== 'string') return false;
  const [scheme, iterText, saltText, hashText, ...rest] = stored.split('$');
  if (scheme !== HASH_SCHEME || rest.length > 0 || !/^[1-9][0-9]*$/.test(iterText ?? '')) return false;
  const iterations = Number(iterText);
  const salt = fromBase64(saltText ?? '');
  const expected = fromBase64(hashText ?? '');
  if (iterations > MAX_ITERATIONS || !salt || salt.length === 0 || !expected || expected.length !== HASH_BITS / 8) {
    return false;
  }
  const actual = await derive(password, salt, iterations);
  let diff = 0;
  for (let i = 0; i < actual.length; i++) diff |= actual[i] ^ expected[i];
  return diff === 0;
}

// The session: the token and the user record, kept across restarts only when the user asked for it
// ("이 PC에서 자동 로그인 유지").

export const TOKEN_KEY = 'orbex_staff_token';
export const USER_KEY = 'orbex_staff_user';

/** @typedef {Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>} KeyStore */
/** @typedef {{local: KeyStore, session: KeyStore}} Stores */

/** @returns {Stores} */
export const browserStores = () => ({ local: localStorage, session: sessionStorage });

/**
 * Stores a new session. Kept: token in both stores, user in local storage. Not kept: both in session
 * storage only, and nothing of an earlier kept session stays behind in local storage.
 * @param {Stores} stores
 * @param {string} token
 * @param {Record<string, unknown>} user
 * @param {boolean} keep
 */
export function storeSession(stores, token, user, keep) {
  const { password: _p, password_hash: _h, ...clean } = user;
  const userText = JSON.stringify(clean);
  clearSession(stores);
  stores.session.setItem(TOKEN_KEY, token);
  if (keep) {
    stores.local.setItem(TOKEN_KEY, token);
    stores.local.setItem(USER_KEY, userText);
  } else {
    stores.session.setItem(USER_KEY, userText);
  }
}

/** @param {Stores} stores */
export function clearSession(stores) {
  for (const store of [stores.local, stores.session]) {
    store.removeItem(TOKEN_KEY);
    store.removeItem(USER_KEY);
  }
}

/**
 * The bearer token: local storage first, then session storage; "" without one.
 * @param {Stores} stores
 * @returns {string}
 */
export function storedToken(stores) {
  return stores.local.getItem(TOKEN_KEY) || stores.session.getItem(TOKEN_KEY) || '';
}

/**
 * The session to restore, or null when there is none or its user text doesn't parse.
 * @param {Stores} stores
 * @returns {{token: string, user: Record<string, any>}|null}
 */
export function storedSession(stores) {
  const token = storedToken(stores);
  const userText = stores.local.getItem(USER_KEY) ?? stores.session.getItem(USER_KEY);
  if (!token || userText === null) return null;
  try {
    const user = JSON.parse(userText);
    return user && typeof user === 'object' && !Array.isArray(user) ? { token, user } : null;
  } catch {
    return null;
  }
}
