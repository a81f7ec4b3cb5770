// The settings screens' rules: mall saves, warehouses, the sheet link (its key is never kept), and
// staff accounts with presets, grants and roles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEPT_PRESETS, ERP_MENU_CATALOG } from '../../ui/core/menu.js';
import {
  ALL_MENU_IDS, applyStaffSave, grantCountText, grantList, mallSaveBody, newWarehouse, presetMenuIds, readStaffForm,
  roleForDepartment, sheetLink, staffSavedText, tickedForGrants,
} from '../../ui/core/settings_rules.js';

test('mall save: required fields, trimmed body', () => {
  assert.deepEqual(mallSaveBody({ name: ' CJ_본사 ', platform: ' CJ몰 ', sellerId: ' cj01 ', apiKey: ' k1 ' }), {
    body: { m_name: 'CJ_본사', scm_name: 'CJ몰', mid: 'cj01', mapikey: 'k1', m_stock_type: 1 },
  });
  for (const missing of ['name', 'platform', 'sellerId']) {
    const f = { name: 'a', platform: 'b', sellerId: 'c', apiKey: 'k', [missing]: '  ' };
    assert.deepEqual(mallSaveBody(f), { error: '쇼핑몰명, 플랫폼명, 셀러 ID는 필수입니다.' }, missing);
  }
});

test('warehouses: code upper-cased, system defaulted, code and name required', () => {
  assert.deepEqual(newWarehouse({ code: ' trg ', name: ' 티알지2 ', system: ' ' }), {
    record: { warehouse_code: 'TRG', warehouse_name: '티알지2', system_name: '수동/엑셀', sync_type: 'MANUAL_EXCEL', cutoff_time: '10:30', suffix_rule: '' },
  });
  assert.ok('error' in newWarehouse({ code: 'X', name: '', system: '' }));
  assert.ok('error' in newWarehouse({ code: ' ', name: 'n', system: '' }));
});

test('sheet link: the key goes to the cloud only', () => {
  const link = sheetLink({ url: ' https://docs.google.com/spreadsheets/d/x/edit ', tab: ' ', keyText: ' {"type":"service_account"} ' });
  assert.deepEqual(link.local, { sheet_url: 'https://docs.google.com/spreadsheets/d/x/edit', tab_name: '일매출_자동취합', service_account_json: '' });
  assert.equal(link.body.service_account_json, '{"type":"service_account"}');
  assert.equal(link.body.tab_name, '일매출_자동취합');
});

test('presets, grants and roles', () => {
  assert.equal(ALL_MENU_IDS.length, 33);
  assert.deepEqual(presetMenuIds('ALL'), ERP_MENU_CATALOG.map((m) => m.id));
  assert.deepEqual(presetMenuIds('DESIGN'), DEPT_PRESETS.DESIGN);
  assert.deepEqual(presetMenuIds('ADMIN'), []);
  assert.deepEqual(grantList([...ALL_MENU_IDS].reverse()), ['ALL'], '33 boxes in any order');
  const thirtyTwo = ALL_MENU_IDS.filter((id) => id !== 'order-gift');
  assert.deepEqual(grantList(thirtyTwo), thirtyTwo, '32 boxes give their ids');
  assert.deepEqual(tickedForGrants(['ALL']), ALL_MENU_IDS);
  assert.deepEqual(tickedForGrants(['design-thumb', 7]), ['design-thumb']);
  assert.deepEqual(tickedForGrants(undefined), []);
  const roles = [['ADMIN', 'TENANT_ADMIN'], ['SALES', 'STAFF'], ['CS', 'STAFF'], ['DESIGN', 'STAFF'], ['', 'STAFF']];
  for (const [dept, role] of roles) assert.equal(roleForDepartment(dept), role, dept);
  assert.equal(grantCountText(['ALL']), '전체 메뉴');
  assert.equal(grantCountText(['a', 'b']), '2개 메뉴');
});

test('staff form checks', () => {
  const f = { userId: ' u1 ', password: ' p ', displayName: ' ', department: 'CS', ticked: ['home-worker'] };
  assert.deepEqual(readStaffForm(f), { form: { userId: 'u1', password: 'p', displayName: 'u1', department: 'CS', ticked: ['home-worker'] } });
  assert.deepEqual(readStaffForm({ ...f, userId: '' }), { error: '직원 로그인 아이디를 입력해 주세요.' });
  assert.deepEqual(readStaffForm({ ...f, ticked: [] }), { error: '최소 1개 이상의 메뉴 권한을 체크해 주세요.' });
});

test('staff save: existing accounts updated, new ones appended, hashes only from a password', () => {
  const users = () => [
    { user_id: 'superadmin', display_name: '최고관리자', department: 'ADMIN', role: 'SUPER_ADMIN', can_edit: true, allowed_menus: ['ALL'] },
    { user_id: 'cs_park', password_hash: 'old-hash', display_name: 'CS팀/박지훈', department: 'CS', role: 'STAFF', can_edit: true, allowed_menus: ['home-worker'] },
  ];
  const form = (/** @type {any} */ over) => ({ userId: 'cs_park', password: '', displayName: 'CS팀/박지훈', department: 'CS', ticked: ['order-search'], ...over });

  const kept = users();
  const r1 = applyStaffSave(kept, form({}), null);
  assert.equal(r1.created, false);
  assert.equal(kept[1].password_hash, 'old-hash', 'an empty password keeps the hash');
  assert.equal(r1.body.password, '', 'the cloud gets the empty password');
  assert.deepEqual(kept[1].allowed_menus, ['order-search']);

  const admin = users();
  applyStaffSave(admin, form({ userId: 'superadmin', displayName: '최고관리자', department: 'ADMIN', ticked: [...ALL_MENU_IDS] }), null);
  assert.equal(admin[0].role, 'TENANT_ADMIN', 'the role follows the department at every save');
  assert.deepEqual(admin[0].allowed_menus, ['ALL']);

  const fresh = users();
  const r2 = applyStaffSave(fresh, form({ userId: 'design_han', password: 'pw', displayName: '디자인팀/한소희', department: 'DESIGN' }), 'new-hash');
  assert.equal(r2.created, true);
  assert.deepEqual(fresh[2], {
    user_id: 'design_han', password_hash: 'new-hash', display_name: '디자인팀/한소희', department: 'DESIGN', role: 'STAFF',
    can_edit: true, allowed_menus: ['order-search'],
  });
  assert.deepEqual(r2.body, {
    user_id: 'design_han', password: 'pw', display_name: '디자인팀/한소희', department: 'DESIGN', company_name: '(주)오르벡스',
    role: 'STAFF', can_edit: true, allowed_menus: ['order-search'],
  });

  const noPassword = users();
  applyStaffSave(noPassword, form({ userId: 'sales_yoon' }), null);
  assert.equal('password_hash' in noPassword[2], false, 'a new account without a password has no hash');

  const changed = users();
  applyStaffSave(changed, form({ password: 'pw2' }), 'hash-2');
  assert.equal(changed[1].password_hash, 'hash-2');
  assert.equal(staffSavedText(form({ ticked: ['a', 'b'] })), '[CS팀/박지훈 (cs_park)] 계정의 메뉴 배분 권한(2개 화면)이 저장되었습니다.');
});
