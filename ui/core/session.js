// The staff session in browser storage: the token and the user record, kept across restarts only
// when the user asked for it ("이 PC에서 자동 로그인 유지").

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
