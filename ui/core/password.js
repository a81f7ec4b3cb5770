// Salted slow password hashes for the workstation's local staff accounts (PBKDF2-SHA-256 via WebCrypto),
// stored as "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so the parameters travel with them.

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
