// Every network call of the page: cloud calls through the local server with one direct retry, and
// plain calls to the local routes. The only module that calls fetch.

/** Local-route answers that are the cloud's final word, besides 2xx. */
export const FINAL_LOCAL_STATUSES = Object.freeze([400, 401, 403, 404, 422]);
export const LOCAL_ROUTE_LIMIT_MS = 2200;

/**
 * @typedef {{method?: string, headers?: Record<string, string>, body?: string}} CallOptions
 * @typedef {(url: string, init?: RequestInit) => Promise<Response>} FetchFn
 */

/**
 * @param {number} status
 * @returns {boolean}
 */
export function isFinalLocalStatus(status) {
  return (status >= 200 && status <= 299) || FINAL_LOCAL_STATUSES.includes(status);
}

// A login changes nothing on the cloud, so it may be sent again like a read.
const REPEATABLE_POSTS = Object.freeze(['/api/v1/auth/login']);

/**
 * Whether a call may be sent a second time whatever happened to the first: reads (GET, HEAD) and the
 * login. Every other call is a write the cloud may already have carried out.
 * @param {string} endpoint
 * @param {CallOptions} options
 * @returns {boolean}
 */
export function isRepeatableCall(endpoint, options) {
  const method = String(options.method ?? 'GET').toUpperCase();
  if (method === 'GET' || method === 'HEAD') return true;
  return REPEATABLE_POSTS.includes(endpoint.split('?')[0]);
}

/**
 * Whether a local answer is the local server's own 502 for a cloud that never answered: the proxy
 * writes it bare, while a 502 that the cloud (or a gateway in front of it) sends carries a body type.
 * @param {Response} res
 * @returns {boolean}
 */
export function isProxyUnreachable(res) {
  return res.status === 502 && !res.headers?.get?.('Content-Type');
}

/**
 * Builds `safeCloudFetch` over the given fetch and timer, so tests can drive both.
 *
 * Reads go to the local route with a time limit and are sent once more, directly, when that route is
 * slow, fails or answers with a status outside the final set. A write is not cut off by the limit and
 * is sent again only when it certainly never reached the cloud: the local server could not be
 * reached, or its proxy answered its own 502 because the cloud never answered. Any other answer of a
 * write, 409, 429 and 5xx included, goes to the caller, so an invoice batch or a status action is
 * never carried out twice.
 *
 * `onReachability` hears after every call whether the cloud answered: false when no answer came on
 * either route (the call throws) or the answer is the local server's own 502 for a cloud that never
 * answered; true for any answer of the cloud, refusals and errors included.
 * @param {{fetchFn: FetchFn, cloudBaseUrl: () => string, setTimer?: typeof setTimeout,
 *   clearTimer?: typeof clearTimeout, limitMs?: number, onReachability?: (reachable: boolean) => void}} deps
 * @returns {(endpoint: string, options?: CallOptions) => Promise<Response>}
 */
export function createSafeCloudFetch({ fetchFn, cloudBaseUrl, setTimer = setTimeout, clearTimer = clearTimeout,
  limitMs = LOCAL_ROUTE_LIMIT_MS, onReachability = () => {} }) {
  const call = callThroughBothRoutes({ fetchFn, cloudBaseUrl, setTimer, clearTimer, limitMs });
  return async function safeCloudFetch(endpoint, options = {}) {
    let res;
    try {
      res = await call(endpoint, options);
    } catch (err) {
      onReachability(false);
      throw err;
    }
    onReachability(!isProxyUnreachable(res));
    return res;
  };
}

/**
 * The two routes of a cloud call, as createSafeCloudFetch describes them.
 * @param {{fetchFn: FetchFn, cloudBaseUrl: () => string, setTimer: typeof setTimeout,
 *   clearTimer: typeof clearTimeout, limitMs: number}} deps
 * @returns {(endpoint: string, options: CallOptions) => Promise<Response>}
 */
function callThroughBothRoutes({ fetchFn, cloudBaseUrl, setTimer, clearTimer, limitMs }) {
  return async (endpoint, options) => {
    if (!isRepeatableCall(endpoint, options)) {
      let res;
      try {
        res = await fetchFn(endpoint, options);
      } catch {
        return fetchFn(cloudBaseUrl() + endpoint, options);
      }
      if (isProxyUnreachable(res)) return fetchFn(cloudBaseUrl() + endpoint, options);
      return res;
    }
    const controller = new AbortController();
    // Bounds the wait for status and headers only; the body is read by the caller afterwards.
    const timer = setTimer(() => controller.abort(), limitMs);
    try {
      const res = await fetchFn(endpoint, { ...options, signal: controller.signal });
      clearTimer(timer);
      if (isFinalLocalStatus(res.status)) return res;
    } catch {
      clearTimer(timer);
    }
    return fetchFn(cloudBaseUrl() + endpoint, options);
  };
}

let cloudBase = '';

/** @param {string} baseUrl the cloud base URL of the build, without a trailing slash */
export function setCloudBaseUrl(baseUrl) {
  cloudBase = baseUrl.replace(/\/+$/, '');
}

/** @type {FetchFn} */
const pageFetch = (url, init) => fetch(url, init);

/** @type {Set<(reachable: boolean) => void>} */
const reachabilityListeners = new Set();

/**
 * Hears after every cloud call of the page whether the cloud answered (see createSafeCloudFetch).
 * @param {(reachable: boolean) => void} listener
 */
export function onCloudReachability(listener) {
  reachabilityListeners.add(listener);
}

export const safeCloudFetch = createSafeCloudFetch({
  fetchFn: pageFetch,
  cloudBaseUrl: () => cloudBase,
  onReachability: (reachable) => {
    for (const listener of reachabilityListeners) listener(reachable);
  },
});

/**
 * Headers of a cloud write, in the order the cloud expects them; `extra` entries replace earlier ones.
 * @param {string} token
 * @param {string} mode
 * @param {Record<string, string>} [extra]
 * @returns {Record<string, string>}
 */
export function buildAuthHeaders(token, mode, extra = {}) {
  return { 'Content-Type': 'application/json', Authorization: `Bearer ${token}`, 'X-Orbex-Mode': mode, ...extra };
}

/**
 * Status of a plain GET of a page path (a local route or a file of the page), 0 when it got no answer.
 * @param {string} path
 * @returns {Promise<number>}
 */
export async function localStatus(path) {
  try {
    const res = await pageFetch(path, { method: 'HEAD' });
    return res.status;
  } catch {
    return 0;
  }
}

/**
 * GET of a local route; the parsed JSON of a 2xx answer, else null (failures are the caller's silence).
 * @param {string} path
 * @returns {Promise<any>}
 */
export async function getLocalJson(path) {
  try {
    const res = await pageFetch(path);
    if (!res.ok) return null;
    return await res.json();
  } catch {
    return null;
  }
}

/**
 * POST to a local route, JSON body when given; the answer is not read and failures are ignored.
 * @param {string} path
 * @param {unknown} [body]
 * @returns {Promise<void>}
 */
export async function postLocal(path, body) {
  /** @type {RequestInit} */
  const init = { method: 'POST' };
  if (body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  try {
    await pageFetch(path, init);
  } catch {
    // The local routes' answers carry nothing the page needs.
  }
}

/**
 * A cloud call read as JSON: `{ok, status, data}`; a body that isn't JSON or a call that never
 * arrived throws with its message.
 * @param {string} endpoint
 * @param {CallOptions} [options]
 * @returns {Promise<{ok: boolean, status: number, data: any}>}
 */
export async function cloudJson(endpoint, options) {
  const res = await safeCloudFetch(endpoint, options);
  const data = await res.json();
  return { ok: res.ok, status: res.status, data };
}

// Local calls whose answer the page must read: the state document (a read must tell "no document
// yet" from "could not read it", a save must know it was stored) and the collector's mode and
// interval changes (the page shows what the host took, not what it asked for).

/**
 * GET of a local route: the status (0 when no answer came) and the body text.
 * @param {string} path
 * @returns {Promise<{status: number, text: string}>}
 */
export async function readLocalDocument(path) {
  try {
    const res = await pageFetch(path);
    return { status: res.status, text: await res.text() };
  } catch {
    return { status: 0, text: '' };
  }
}

/**
 * POST of a whole JSON document; true only for a 2xx answer.
 * @param {string} path
 * @param {unknown} doc
 * @returns {Promise<boolean>}
 */
export async function writeLocalDocument(path, doc) {
  try {
    const res = await pageFetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(doc),
    });
    return res.ok;
  } catch {
    return false;
  }
}

/**
 * POST to a local route whose answer the page acts on: `{ok, data}` (data null when the body is
 * not JSON), or null when no answer came.
 * @param {string} path
 * @param {unknown} [body]
 * @returns {Promise<{ok: boolean, data: any}|null>}
 */
export function postLocalForAnswer(path, body) {
  return callLocalForAnswer('POST', path, body);
}

/**
 * A call of any method to a local route whose answer the page acts on, error answers included (the
 * marketplace keys route says in its error what went wrong): as postLocalForAnswer.
 * @param {'GET'|'POST'|'DELETE'} method
 * @param {string} path
 * @param {unknown} [body]
 * @returns {Promise<{ok: boolean, data: any}|null>}
 */
export async function callLocalForAnswer(method, path, body) {
  /** @type {RequestInit} */
  const init = { method };
  if (body !== undefined) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await pageFetch(path, init);
  } catch {
    return null;
  }
  const data = await res.json().catch(() => null);
  return { ok: res.ok, data };
}

/**
 * A multipart form posted straight to the cloud (the packing-list upload goes around the local
 * proxy). Resolves to the Response; rejects when no answer came.
 * @param {string} endpoint
 * @param {FormData} form
 * @returns {Promise<Response>}
 */
export function postCloudForm(endpoint, form) {
  return pageFetch(`${cloudBase}${endpoint}`, { method: 'POST', body: form });
}
