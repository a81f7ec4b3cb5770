// The warehouse a product is shipped from. The cloud stand-in applies the same rule without the
// stored overrides; its test reads the same table of cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { inferWarehouse } from '../../ui/core/warehouse_rules.js';

const cases = JSON.parse(fs.readFileSync(new URL('../fixtures/cases/warehouse_inference.json', import.meta.url), 'utf8'));

test('inferWarehouse by suffix and brand', () => {
  assert.ok(cases.length > 0);
  for (const c of cases) {
    assert.equal(inferWarehouse(c.gid, c.model, c.brand, {}), c.expected, c.name);
    // The page passes undefined as often as null for a field it does not have.
    const absent = (/** @type {string|null} */ v) => (v === null ? undefined : v);
    assert.equal(inferWarehouse(absent(c.gid), absent(c.model), absent(c.brand)), c.expected, `${c.name} (undefined)`);
  }
});

test('a stored override for the exact code wins over every rule', () => {
  const cases = [
    { name: 'override wins', gid: 'ab-t', brand: '숲', overrides: { 'ab-t': 'FARMSCO' }, want: 'FARMSCO' },
    { name: 'override key is exact', gid: 'AB-T', brand: '', overrides: { 'ab-t': 'FARMSCO' }, want: 'TRG' },
    { name: 'empty override is no override', gid: 'ab-t', brand: '', overrides: { 'ab-t': '' }, want: 'TRG' },
    { name: 'no code reads no override', gid: null, brand: '숲', overrides: { null: 'FARMSCO', '': 'FARMSCO' }, want: 'DONGKWANG' },
  ];
  for (const c of cases) assert.equal(inferWarehouse(c.gid, '', c.brand, c.overrides), c.want, c.name);
});
