// The settings screens: mall keys (never shown, never kept here), warehouses and the sheet link (its
// key goes to the cloud only), and staff accounts: administrators only, grants and roles, the
// preview, and a new account logging in through the cloud with exactly its menus.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD } from '../support/env.js';
import { plantFault, readLocalState } from '../support/cloud.js';
import { SettingsPage } from '../pages/settings_page.js';

test.describe.configure({ timeout: 120_000 });

const SCREENS = ['setting-malls', 'setting-warehouses', 'setting-permissions'];

for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
  test(`every settings screen opens without an error panel at ${size.width}x${size.height}`, async ({ page, loginPage }) => {
    await page.setViewportSize(size);
    const settings = new SettingsPage(page);
    await loginPage.open();
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    for (const id of SCREENS) {
      await settings.open(id);
      await expect(settings.host.locator('[data-screen-error]')).toHaveCount(0);
      await expect(settings.host.locator('.empty-row', { hasText: '불러오는 중...' })).toHaveCount(0);
      if (process.env.BRIMVAULT_SHOTS) {
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${id}-${size.width}.png` });
      }
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), id).toBe(true);
    }
  });
}

test('mall keys: required fields, a saved key links the account, the key is kept nowhere here', async ({ page, loginPage, request }) => {
  const settings = new SettingsPage(page);
  const apiRequests = /** @type {string[]} */ ([]);
  page.on('request', (r) => { if (r.url().includes('/api/v1/malls') && r.method() === 'POST') apiRequests.push(r.url()); });
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await settings.open('setting-malls');
  await expect(settings.mallRows).toHaveCount(7);
  await expect(settings.mallRow('쿠팡_아울렛관').locator('.badge-warning')).toHaveText('WEB_SESSION');

  await settings.saveMall({ name: '쿠팡_아울렛관', platform: 'Coupang', sellerId: ' ', key: 'k' });
  await expect(settings.notice).toHaveText('⚠️ 쇼핑몰명, 플랫폼명, 셀러 ID는 필수입니다.');
  expect(apiRequests).toHaveLength(0);

  const key = 'cp-outlet-key-987654';
  await settings.saveMall({ name: '쿠팡_아울렛관', platform: 'Coupang', sellerId: 'A00987654', key });
  await expect(settings.notice).toHaveText('✓ 쇼핑몰 [쿠팡_아울렛관] OpenAPI 설정이 저장되었습니다.');
  await expect(settings.mallRow('쿠팡_아울렛관').locator('.badge-success')).toHaveText('OPEN_API');
  await expect(settings.mallRows).not.toContainText([key]);

  await plantFault(request, { path: '/api/v1/malls', method: 'POST', status: 500, times: 10 });
  await settings.saveMall({ name: '쿠팡_아울렛관', platform: 'Coupang', sellerId: 'A00987654', key });
  await expect(settings.notice).toContainText('⚠️ 쇼핑몰 [쿠팡_아울렛관] 계정 저장 클라우드 전송 실패');

  await settings.open('setting-warehouses');
  await settings.open('setting-malls');
  await expect(settings.mallKey).toHaveValue('');
  const stored = JSON.stringify(await readLocalState(request));
  const browser = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  expect(stored).not.toContain(key);
  expect(browser).not.toContain(key);
});

test('warehouses and the sheet link: trg stored as TRG, the key sent but not kept', async ({ page, loginPage, request }) => {
  const settings = new SettingsPage(page);
  let sentKey = '';
  page.on('request', (r) => { if (r.url().endsWith('/api/v1/erp/sales/gsheet-config')) sentKey = r.postDataJSON().service_account_json; });
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await settings.open('setting-warehouses');
  await expect(settings.warehouseRows).toHaveCount(9);
  await settings.addWarehouse({ code: 'trg', name: '티알지 2센터' });
  await expect(settings.notice).toHaveText('✓ 물류처 [TRG]가 추가되었습니다.');
  await expect(settings.warehouseRows).toHaveCount(10);
  await expect(settings.warehouseRows.nth(9)).toContainText('TRG');
  await expect(settings.warehouseRows.nth(9)).toContainText('수동/엑셀');
  const codes = (await readLocalState(request)).warehouses.map((/** @type {any} */ w) => w.warehouse_code);
  expect(codes.filter((/** @type {string} */ c) => c === 'TRG')).toHaveLength(2);
  await settings.addWarehouse({ code: '', name: 'x' });
  await expect(settings.notice).toHaveText('⚠️ 물류처 코드와 명칭을 입력해 주세요.');

  const key = '{"type": "service_account", "private_key": "e2e-secret-material"}';
  await settings.saveSheetLink({ url: 'https://docs.google.com/spreadsheets/d/e2e/edit', tab: '', key });
  await expect(settings.notice).toHaveText('✓ 구글 공유시트 일매출 연동 정보가 저장되었습니다.');
  expect(sentKey).toBe(key);
  await settings.open('setting-malls');
  await settings.open('setting-warehouses');
  await expect(settings.sheetKey).toHaveValue('');
  await expect(page.locator('#gsTab')).toHaveValue('일매출_자동취합');
  const state = await readLocalState(request);
  expect(state.gsheetConfig).toEqual({ sheet_url: 'https://docs.google.com/spreadsheets/d/e2e/edit', tab_name: '일매출_자동취합', service_account_json: '' });
  expect(JSON.stringify(state)).not.toContain('e2e-secret-material');
  expect(await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }))).not.toContain('e2e-secret-material');
});

test('staff accounts: the third account opens, grants and roles are stored, the preview switches the tree', async ({ page, loginPage, request, workstation }) => {
  const settings = new SettingsPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await settings.open('setting-permissions');
  await expect(settings.accountRows).toHaveCount(8);
  await expect(settings.userIdField).toHaveValue('sales_kim');
  await expect(settings.editorTitle).toHaveText('👑 [1팀/김민준 (sales_kim)] 메뉴 권한 편집 중');
  expect(await settings.tickedMenus()).toHaveLength(22);

  await settings.applyPreset('전체선택');
  await settings.saveAccount();
  await expect(settings.notice).toHaveText('✓ [1팀/김민준 (sales_kim)] 계정의 메뉴 배분 권한(33개 화면)이 저장되었습니다.');
  await settings.setMenuBox('order-gift', false);
  await settings.saveAccount();
  await expect(settings.notice).toHaveText('✓ [1팀/김민준 (sales_kim)] 계정의 메뉴 배분 권한(32개 화면)이 저장되었습니다.');
  let users = (await readLocalState(request)).staffUsers;
  expect(users[2].allowed_menus).toHaveLength(32);
  expect(users[2].allowed_menus).not.toContain('order-gift');
  expect(users[2]).not.toHaveProperty('password_hash');

  await settings.editAccount('superadmin');
  await expect(settings.departmentField).toHaveValue('ADMIN');
  await settings.saveAccount();
  await expect(settings.notice).toHaveText('✓ [최고관리자 (superadmin)] 계정의 메뉴 배분 권한(33개 화면)이 저장되었습니다.');
  users = (await readLocalState(request)).staffUsers;
  expect(users[0].role).toBe('TENANT_ADMIN');
  expect(users[0].allowed_menus).toEqual(['ALL']);

  await settings.startNewAccount();
  await expect(settings.editorTitle).toHaveText('👑 신규 직원 계정 생성 및 메뉴 배분');
  await settings.clearMenuBoxes();
  await settings.saveAccount();
  await expect(settings.notice).toHaveText('⚠️ 직원 로그인 아이디를 입력해 주세요.');
  await settings.fillAccount({ id: 'x1' });
  await settings.saveAccount();
  await expect(settings.notice).toHaveText('⚠️ 최소 1개 이상의 메뉴 권한을 체크해 주세요.');
  await settings.previewTicked();
  await expect(settings.notice).toHaveText('⚠️ 미리보기할 메뉴를 1개 이상 체크하세요.');

  await settings.applyPreset('디자인 기본세트');
  await settings.previewTicked();
  await expect(settings.notice).toHaveText('✓ 체크된 6개 메뉴 기준으로 좌측 메뉴 트리가 실시간 전환되었습니다. (상단 [미리보기 해제]로 복귀 가능)');
  await expect(workstation.menuEntries).toHaveCount(6);
  await expect(workstation.resetPreviewButton).toBeVisible();
  await expect(settings.host.locator('[data-screen="setting-permissions"]')).toBeVisible();
  await workstation.endPreview();
  await expect(workstation.menuEntries).toHaveCount(33);
});

test('a new account logs in through the cloud with its password and sees exactly its menus; one without a password cannot log in', async ({ page, loginPage, workstation, request }) => {
  const settings = new SettingsPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await settings.open('setting-permissions');
  await settings.startNewAccount();
  await settings.fillAccount({ id: 'design_e2e', password: 'e2e-new-pass-1', name: '디자인팀/이투이', department: 'DESIGN' });
  await settings.clearMenuBoxes();
  for (const id of ['design-thumb', 'design-inspect', 'setting-permissions']) await settings.setMenuBox(id, true);
  await settings.saveAccount();
  await expect(settings.notice).toHaveText('✓ [디자인팀/이투이 (design_e2e)] 계정의 메뉴 배분 권한(3개 화면)이 저장되었습니다.');
  const saved = (await readLocalState(request)).staffUsers.find((/** @type {any} */ u) => u.user_id === 'design_e2e');
  expect(saved.password_hash).toMatch(/^pbkdf2-sha256\$/);
  expect(JSON.stringify(saved)).not.toContain('e2e-new-pass-1');

  await settings.startNewAccount();
  await settings.fillAccount({ id: 'sales_nopass', name: '1팀/무암호' });
  await settings.saveAccount();
  await expect(settings.notice).toContainText('sales_nopass');

  await workstation.logOut();
  await loginPage.logIn('sales_nopass', 'anything-1');
  await expect(loginPage.error).toBeVisible();
  await expect(workstation.view).toBeHidden();

  await loginPage.logIn('design_e2e', 'e2e-new-pass-1');
  await expect(workstation.view).toBeVisible();
  expect((await loginPage.storedSession()).localToken).not.toMatch(/^local-session-/);
  await expect(workstation.menuEntries).toHaveCount(3);
  await expect(workstation.activeTitle).toHaveText('상품·컬러별 대표 썸네일 직접 선택/변경');
  // Granted the menu explicitly, a staff member sees only the administrators' line.
  await settings.open('setting-permissions');
  await expect(settings.host).toContainText('최고관리자만 접근 가능한 화면입니다.');
  await expect(page.locator('#permUsersTbody')).toHaveCount(0);
  await expect(page.locator('#btnSaveStaffPerm')).toHaveCount(0);
});
