// safeCloudFetch: the local route with its limit and accepted statuses, then one direct call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildAuthHeaders, createSafeCloudFetch } from '../../ui/core/api.js';

const CLOUD = 'https://cloud.example';

/**
 * A fetch stub answering from a script per URL, and a timer the test fires by hand.
 * @param {Record<string, Array<number | 'fail' | 'hang' | '502-cloud'>>} script
 * @param {(reachable: boolean) => void} [onReachability]
 */
function harness(script, onReachability) {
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
    if (step === '502-cloud') {
      return Promise.resolve({ status: 502, ok: false, from: url, headers: new Headers({ 'Content-Type': 'application/json' }) });
    }
    return Promise.resolve({ status: step, ok: step >= 200 && step < 300, from: url, headers: new Headers() });
  };
  const safeCloudFetch = createSafeCloudFetch({
    fetchFn,
    cloudBaseUrl: () => CLOUD,
    setTimer: (fn) => { pending = fn; return 1; },
    clearTimer: () => { cleared += 1; pending = null; },
    onReachability,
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

test('a write is sent again only when it certainly never reached the cloud', async () => {
  const cases = [
    { name: '200 final', local: [200], direct: [], status: 200, calls: 1 },
    ...[405, 409, 429, 500, 503, 504].map((s) => ({ name: `${s} from the cloud is final for a write`, local: [s], direct: [], status: s, calls: 1 })),
    { name: "the cloud's own 502 is final", local: ['502-cloud'], direct: [], status: 502, calls: 1 },
    { name: "the proxy's bare 502: the cloud never answered", local: [502], direct: [200], status: 200, calls: 2 },
    { name: 'local server unreachable', local: ['fail'], direct: [200], status: 200, calls: 2 },
  ];
  for (const c of cases) {
    const h = harness({ local: [...c.local], direct: [...c.direct] });
    const options = { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' };
    const res = await h.safeCloudFetch('/api/v1/erp/orders/status-action', options);
    assert.equal(res.status, c.status, c.name);
    assert.equal(h.calls.length, c.calls, c.name);
    assert.equal(h.calls[0].init.signal, undefined, `${c.name}: no time limit on a write`);
    assert.equal(h.cleared(), 0, `${c.name}: no timer`);
  }
});

test('a slow write is waited for, not cut off and repeated', async () => {
  /** @type {(v: unknown) => void} */
  let answer = () => {};
  const calls = [];
  const safeCloudFetch = createSafeCloudFetch({
    fetchFn: (url) => { calls.push(url); return new Promise((resolve) => { answer = resolve; }); },
    cloudBaseUrl: () => CLOUD,
    setTimer: () => { throw new Error('a write sets no timer'); },
  });
  const pending = safeCloudFetch('/api/v1/erp/invoices/onestep', { method: 'post', body: '{}' });
  answer({ status: 200, ok: true, headers: new Headers() });
  assert.equal((await pending).status, 200);
  assert.deepEqual(calls, ['/api/v1/erp/invoices/onestep']);
});

test('buildAuthHeaders', () => {
  assert.deepEqual(Object.entries(buildAuthHeaders('', 'TEST')), [
    ['Content-Type', 'application/json'], ['Authorization', 'Bearer '], ['X-Orbex-Mode', 'TEST'],
  ], 'no token: empty bearer, order kept');
  assert.deepEqual(buildAuthHeaders('t1', 'PROD', { 'Content-Type': 'text/csv', 'X-Extra': '1' }), {
    'Content-Type': 'text/csv', Authorization: 'Bearer t1', 'X-Orbex-Mode': 'PROD', 'X-Extra': '1',
  });
});

test('whether the cloud answered, as the header indicator hears it', async () => {
  const cases = [
    { name: 'local answer', local: [200], direct: [], reachable: true },
    { name: 'refusal is an answer', local: [401], direct: [], reachable: true },
    { name: 'cloud error is an answer', local: [500], direct: [503], reachable: true },
    { name: "cloud's own 502 is an answer", local: ['fail'], direct: ['502-cloud'], reachable: true },
    { name: "local server's own 502, then no answer", local: [502], direct: ['fail'], reachable: false },
    { name: 'no answer on either route', local: ['fail'], direct: ['fail'], reachable: false },
  ];
  for (const method of ['GET', 'POST']) {
    for (const c of cases) {
      const heard = [];
      const h = harness({ local: [...c.local], direct: [...c.direct] }, (r) => heard.push(r));
      await h.safeCloudFetch('/api/v1/orders', { method }).catch(() => {});
      assert.deepEqual(heard, [c.reachable], `${method} ${c.name}`);
    }
  }
  // A write whose local answer is the proxy's bare 502 goes direct; that one's bare 502 says nothing came.
  const heard = [];
  const h = harness({ local: [502], direct: [502] }, (r) => heard.push(r));
  const res = await h.safeCloudFetch('/api/v1/orders', { method: 'POST' });
  assert.equal(res.status, 502);
  assert.deepEqual(heard, [false]);
});
