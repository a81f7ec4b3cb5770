// Local ERP state: seeded defaults, the shallow merge and the mend of old content.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_WAREHOUSES, defaultErpState, mendErpState, mergeErpState } from '../../ui/core/erp_state.js';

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
  ];
  for (const c of cases) {
    const { state, loaded } = mergeErpState(defaultErpState(), c.loaded);
    assert.equal(loaded, c.loadedFlag, c.name);
    if (c.check) assert.ok(c.check(state), c.name);
  }
});

test('mendErpState hashes clear passwords and empties the service account key', async () => {
  const state = mergeErpState(defaultErpState(), {
    staffUsers: [{ user_id: 'a', password: 'pw1' }, { user_id: 'b', password_hash: 'kept' }],
    gsheetConfig: { service_account_json: '{"private_key":"x"}' },
  }).state;
  const mended = await mendErpState(state, async (pw) => `hash(${pw})`);
  assert.equal(mended, true);
  assert.deepEqual(state.staffUsers, [{ user_id: 'a', password_hash: 'hash(pw1)' }, { user_id: 'b', password_hash: 'kept' }]);
  assert.equal(state.gsheetConfig.service_account_json, '');
  assert.equal(await mendErpState(defaultErpState(), async () => 'h'), false, 'defaults need no mend');
});
