// Menu catalogue, department presets and the effective menu list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  DEPT_PRESETS, ERP_MENU_CATALOG, effectiveMenus, firstMatch, isSuperOrAdmin, menuEntry, menuGroups, menuKeyTarget, openingMenu,
  previewListFor,
} from '../../ui/core/menu.js';

test('catalogue and presets name only catalogue ids', () => {
  assert.equal(ERP_MENU_CATALOG.length, 33);
  assert.equal(new Set(ERP_MENU_CATALOG.map((m) => m.id)).size, 33, 'ids are unique');
  const ids = new Set(ERP_MENU_CATALOG.map((m) => m.id));
  for (const key of ['SALES', 'CS', 'DESIGN']) {
    for (const id of DEPT_PRESETS[key]) assert.ok(ids.has(id), `${key}: ${id}`);
  }
  assert.deepEqual([DEPT_PRESETS.SALES.length, DEPT_PRESETS.CS.length, DEPT_PRESETS.DESIGN.length], [22, 9, 6]);
});

test('isSuperOrAdmin', () => {
  const cases = [
    { name: 'nobody', user: null, want: false },
    { name: 'role in lower case', user: { role: 'super_admin' }, want: true },
    { name: 'tenant admin', user: { role: 'TENANT_ADMIN' }, want: true },
    { name: 'staff', user: { role: 'STAFF', user_id: 'sales_kim' }, want: false },
    { name: 'id superadmin in any case', user: { user_id: 'SuperAdmin' }, want: true },
    { name: 'username only', user: { username: 'orbexcompany' }, want: true },
  ];
  for (const c of cases) assert.equal(isSuperOrAdmin(c.user), c.want, c.name);
});

test('effectiveMenus', () => {
  const staffUsers = [{ user_id: 'cs_park', allowed_menus: [...DEPT_PRESETS.CS] }];
  const cases = [
    { name: 'administrator with ALL sees 33', who: { staff: { user_id: 'superadmin', allowed_menus: ['ALL'] } }, count: 33 },
    { name: 'non-administrator with ALL sees 32', who: { staff: { user_id: 'x', role: 'STAFF', allowed_menus: ['ALL'] } }, count: 32, lacks: 'setting-permissions' },
    { name: 'nobody gets SALES', who: { staff: null }, want: [...DEPT_PRESETS.SALES] },
    { name: 'no grants, local account grants', who: { staff: { user_id: 'cs_park' } }, want: [...DEPT_PRESETS.CS] },
    { name: 'no grants, no account, administrator', who: { staff: { role: 'TENANT_ADMIN', user_id: 'boss' } }, count: 33 },
    { name: 'no grants, no account, staff', who: { staff: { user_id: 'nobody' } }, want: [...DEPT_PRESETS.SALES] },
    { name: 'empty list is a list', who: { staff: { user_id: 'cs_park', allowed_menus: [] } }, want: [] },
    { name: 'own order kept', who: { staff: { user_id: 'x', allowed_menus: ['order-search', 'home-worker'] } }, want: ['order-search', 'home-worker'] },
    { name: 'preview wins', who: { staff: { user_id: 'superadmin' }, preview: DEPT_PRESETS.DESIGN }, want: [...DEPT_PRESETS.DESIGN] },
  ];
  for (const c of cases) {
    const got = effectiveMenus({ preview: null, staffUsers, ...c.who });
    if (c.want) assert.deepEqual(got, c.want, c.name);
    if (c.count) assert.equal(got.length, c.count, c.name);
    if (c.lacks) assert.ok(!got.includes(c.lacks), c.name);
  }
});

test('menuGroups filters by title or category and keeps catalogue order', () => {
  const all = ERP_MENU_CATALOG.map((m) => m.id);
  const invoice = menuGroups(all, '송장').flatMap((g) => g.entries.map((m) => m.id));
  assert.deepEqual(invoice, ['home-worker', 'order-invoice']);
  const design = menuGroups(all, '디자인');
  assert.equal(design.length, 1, 'a category match keeps the whole category');
  assert.equal(design[0].entries.length, 5);
  const custom = menuGroups(['setting-malls', 'ghost-id', 'home-worker']);
  assert.deepEqual(custom.map((g) => g.category), ['0. 홈 · 로컬 수집기', '6. 초기설정·권한'], 'unknown ids ignored');
  assert.deepEqual(menuGroups(all, 'OPENAPI').flatMap((g) => g.entries.map((m) => m.id)), ['setting-malls'], 'case ignored');
});

test('openingMenu, menuEntry, previewListFor', () => {
  assert.equal(openingMenu(DEPT_PRESETS.DESIGN), 'design-thumb');
  assert.equal(openingMenu(['order-search', 'home-worker']), 'home-worker');
  assert.equal(openingMenu([]), 'home-worker');
  assert.equal(menuEntry('ghost').id, 'home-worker');
  assert.equal(previewListFor('ALL'), null);
  assert.deepEqual(previewListFor('CS'), DEPT_PRESETS.CS);
  assert.deepEqual(previewListFor('OTHER'), ['ALL']);
});

test('the quick search opens its first listed match, in catalogue order', () => {
  const all = ERP_MENU_CATALOG.map((m) => m.id);
  const cases = [
    { name: 'title match', allowed: all, text: '송장', want: 'home-worker' },
    { name: 'a hidden menu is never opened', allowed: ['order-invoice', 'order-search'], text: '송장', want: 'order-invoice' },
    { name: 'category match', allowed: all, text: '5. 디자인', want: 'design-thumb' },
    { name: 'no match', allowed: all, text: '없는메뉴', want: null },
    { name: 'nothing granted', allowed: [], text: '', want: null },
  ];
  for (const c of cases) assert.equal(firstMatch(menuGroups(c.allowed, c.text)), c.want, c.name);
});

test('arrow keys walk the search field (-1) and the listed entries, holding at the ends', () => {
  const cases = [
    { name: 'down from the field', count: 3, index: -1, key: 'ArrowDown', want: 0 },
    { name: 'down in the list', count: 3, index: 0, key: 'ArrowDown', want: 1 },
    { name: 'down at the last entry', count: 3, index: 2, key: 'ArrowDown', want: 2 },
    { name: 'up from the first entry back to the field', count: 3, index: 0, key: 'ArrowUp', want: -1 },
    { name: 'up in the field does nothing', count: 3, index: -1, key: 'ArrowUp', want: null },
    { name: 'home and end in the list', count: 5, index: 2, key: 'End', want: 4 },
    { name: 'home in the list', count: 5, index: 3, key: 'Home', want: 0 },
    { name: 'home in the field is the field\'s own', count: 5, index: -1, key: 'Home', want: null },
    { name: 'nothing listed', count: 0, index: -1, key: 'ArrowDown', want: null },
    { name: 'other keys', count: 3, index: 1, key: 'a', want: null },
  ];
  for (const c of cases) assert.equal(menuKeyTarget(c.count, c.index, c.key), c.want, c.name);
});
