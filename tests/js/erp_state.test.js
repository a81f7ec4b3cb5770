// Local ERP state: seeded defaults, the shallow merge and the mend of old content.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_WAREHOUSES, defaultErpState, mendErpState, mergeErpState, readStoredAnswer } from '../../ui/core/erp_state.js';

const KEYS = ['staffUsers', 'warehouses', 'warehouseOverrides', 'assortRules', 'unifiedParams', 'bundles', 'orderMemos',
  'orderStates', 'giftLogs', 'designRequests', 'dealUrls', 'changeAlerts', 'transferJobs', 'gsheetConfig'];

test('defaults hold every key in order with the seeded rows', () => {
  const d = defaultErpState();
  assert.deepEqual(Object.keys(d), KEYS);
  assert.equal(d.staffUsers.length, 8);
  assert.ok(d.staffUsers.every((u) => u.can_edit === true && !('password_hash' in u) && !('password' in u)));
  assert.deepEqual(d.staffUsers.slice(2).map((u) => u.user_id.split('_')[0]), ['sales', 'sales', 'cs', 'cs', 'design', 'design']);
  assert.deepEqual(d.warehouses.map((w) => w.warehouse_code), DEFAULT_WAREHOUSES.map((w) => w.warehouse_code));
  assert.equal(d.warehouses.length, 9);
  assert.equal(d.assortRules.length, 4);
  assert.equal(d.gsheetConfig.tab_name, '일매출_자동취합');
  d.warehouses[0].notes = 'changed';
  assert.notEqual(defaultErpState().warehouses[0].notes, 'changed', 'each call is a fresh copy');
});

test('mergeErpState', () => {
  const cases = [
    { name: 'empty object keeps defaults', loaded: {}, loadedFlag: false },
    { name: 'not an object', loaded: [1, 2], loadedFlag: false },
    { name: 'null', loaded: null, loadedFlag: false },
    { name: 'only bundles', loaded: { bundles: [{ deal_code: 'D1' }] }, loadedFlag: true, check: (s) => s.bundles.length === 1 && s.staffUsers.length === 8 },
    { name: 'three warehouses replace nine', loaded: { warehouses: [{}, {}, {}] }, loadedFlag: true, check: (s) => s.warehouses.length === 3 },
    { name: 'shallow: gsheetConfig without tab_name', loaded: { gsheetConfig: { sheet_url: 'u' } }, loadedFlag: true, check: (s) => !('tab_name' in s.gsheetConfig) },
    { name: 'unknown keys stay', loaded: { futureKey: 1 }, loadedFlag: true, check: (s) => s.futureKey === 1 },
    // A member of the wrong kind falls back to its default; its neighbours load as stored.
    { name: 'null memos', loaded: { orderMemos: null, bundles: [{ deal_code: 'D1' }] }, loadedFlag: true, replaced: ['orderMemos'], check: (s) => JSON.stringify(s.orderMemos) === '{}' && s.bundles.length === 1 },
    { name: 'list where an object belongs', loaded: { orderStates: [1], warehouseOverrides: 'x' }, loadedFlag: true, replaced: ['orderStates', 'warehouseOverrides'], check: (s) => JSON.stringify(s.orderStates) === '{}' && JSON.stringify(s.warehouseOverrides) === '{}' },
    { name: 'object where a list belongs', loaded: { staffUsers: { a: 1 } }, loadedFlag: true, replaced: ['staffUsers'], check: (s) => s.staffUsers.length === 8 },
  ];
  for (const c of cases) {
    const { state, loaded, replaced } = mergeErpState(defaultErpState(), c.loaded);
    assert.equal(loaded, c.loadedFlag, c.name);
    assert.deepEqual(replaced, c.replaced ?? [], c.name);
    if (c.check) assert.ok(c.check(state), c.name);
  }
});

test('mendErpState hashes clear passwords and empties the service account key', async () => {
  const state = mergeErpState(defaultErpState(), {
    staffUsers: [
      { user_id: 'a', password: 'pw1' }, { user_id: 'b', password_hash: 'kept' },
      // A blank clear password gets no hash, which would open the account with a blank password.
      { user_id: 'c', password: '' }, { user_id: 'd', password: '   ', password_hash: 'old' }, { user_id: 'e', password: null },
    ],
    gsheetConfig: { service_account_json: '{"private_key":"x"}' },
  }).state;
  const mended = await mendErpState(state, async (pw) => `hash(${pw})`);
  assert.equal(mended, true);
  assert.deepEqual(state.staffUsers, [
    { user_id: 'a', password_hash: 'hash(pw1)' }, { user_id: 'b', password_hash: 'kept' },
    { user_id: 'c' }, { user_id: 'd' }, { user_id: 'e' },
  ]);
  assert.equal(state.gsheetConfig.service_account_json, '');
  assert.equal(await mendErpState(defaultErpState(), async () => 'h'), false, 'defaults need no mend');
});

test('readStoredAnswer tells no document from one that could not be read', () => {
  const cases = [
    { name: 'no file yet', status: 200, text: '{}', kind: 'none' },
    { name: 'a document', status: 200, text: '{"bundles":[]}', kind: 'loaded' },
    { name: 'truncated', status: 200, text: '{"staffUsers":[{"user_id":"kim"', kind: 'corrupt' },
    { name: 'not JSON', status: 200, text: 'abc', kind: 'corrupt' },
    { name: 'a list', status: 200, text: '[1]', kind: 'corrupt' },
    { name: 'null', status: 200, text: 'null', kind: 'corrupt' },
    { name: 'host could not read its file', status: 500, text: '{"error":"unreadable"}', kind: 'unreadable' },
    { name: 'no answer', status: 0, text: '', kind: 'unreadable' },
  ];
  for (const c of cases) {
    const got = readStoredAnswer(c.status, c.text);
    assert.equal(got.kind, c.kind, c.name);
    assert.equal(got.doc !== null, c.kind === 'loaded', c.name);
  }
});
