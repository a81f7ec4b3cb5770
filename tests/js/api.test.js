// safeCloudFetch: the local route with its limit and accepted statuses, then one direct call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildAuthHeaders, createSafeCloudFetch } from '../../ui/core/api.js';

const CLOUD = 'https://cloud.example';

/**
 * A fetch stub answering from a script per URL, and a timer the test fires by hand.
 * @param {Record<string, Array<number | 'fail' | 'hang'>>} script
 */
function harness(script) {
  const calls = [];
  /** @type {(() => void) | null} */
  let pending = null;
  let cleared = 0;
  const fetchFn = (url, init = {}) => {
    calls.push({ url, init });
    const step = script[url.startsWith(CLOUD) ? 'direct' : 'local'].shift();
    if (step === 'fail') return Promise.reject(new TypeError('Failed to fetch'));
    if (step === 'hang') {
      return new Promise((_, reject) => init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    }
    return Promise.resolve({ status: step, ok: step >= 200 && step < 300, from: url });
  };
  const safeCloudFetch = createSafeCloudFetch({
    fetchFn,
    cloudBaseUrl: () => CLOUD,
    setTimer: (fn) => { pending = fn; return 1; },
    clearTimer: () => { cleared += 1; pending = null; },
  });
  return { safeCloudFetch, calls, fire: () => pending?.(), cleared: () => cleared };
}

test('which answer reaches the caller', async () => {
  const cases = [
    { name: '200 local is final', local: [200], direct: [], status: 200, calls: 1 },
    { name: '204 local is final', local: [204], direct: [], status: 204, calls: 1 },
    ...[400, 401, 403, 404, 422].map((s) => ({ name: `${s} local is final`, local: [s], direct: [], status: s, calls: 1 })),
    ...[405, 409, 429, 500, 502, 503, 504].map((s) => ({ name: `${s} local retries directly`, local: [s], direct: [200], status: 200, calls: 2 })),
    { name: 'failed local retries directly', local: ['fail'], direct: [201], status: 201, calls: 2 },
    { name: 'direct answer is returned whatever its status', local: [500], direct: [503], status: 503, calls: 2 },
  ];
  for (const c of cases) {
    const h = harness({ local: [...c.local], direct: [...c.direct] });
    const res = await h.safeCloudFetch('/api/v1/orders?status=ALL', { method: 'GET' });
    assert.equal(res.status, c.status, c.name);
    assert.equal(h.calls.length, c.calls, c.name);
    assert.equal(h.calls[0].url, '/api/v1/orders?status=ALL', c.name);
    if (c.calls === 2) assert.equal(h.calls[1].url, `${CLOUD}/api/v1/orders?status=ALL`, c.name);
    assert.equal(h.cleared(), 1, `${c.name}: timer stopped`);
  }
});

test('a local route slower than the limit is aborted and retried once, with the caller options unchanged', async () => {
  const h = harness({ local: ['hang'], direct: [200] });
  const options = { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"a":1}' };
  const pending = h.safeCloudFetch('/api/v1/auth/login', options);
  h.fire();
  const res = await pending;
  assert.equal(res.status, 200);
  assert.equal(h.calls.length, 2);
  assert.ok(h.calls[0].init.signal, 'the local attempt carries the abort signal');
  assert.deepEqual(h.calls[1].init, options, 'the direct attempt gets the options as given');
});

test('a failing direct route reaches the caller as a failure', async () => {
  const h = harness({ local: ['fail'], direct: ['fail'] });
  await assert.rejects(h.safeCloudFetch('/api/v1/auth/login'), /Failed to fetch/);
  assert.equal(h.calls.length, 2, 'no further retry');
});

test('buildAuthHeaders', () => {
  assert.deepEqual(Object.entries(buildAuthHeaders('', 'TEST')), [
    ['Content-Type', 'application/json'], ['Authorization', 'Bearer '], ['X-Orbex-Mode', 'TEST'],
  ], 'no token: empty bearer, order kept');
  assert.deepEqual(buildAuthHeaders('t1', 'PROD', { 'Content-Type': 'text/csv', 'X-Extra': '1' }), {
    'Content-Type': 'text/csv', Authorization: 'Bearer t1', 'X-Orbex-Mode': 'PROD', 'X-Extra': '1',
  });
});
