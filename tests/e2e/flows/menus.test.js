// Menu access per user, the administrator's preview and the quick search.
import { test, expect } from '../support/fixtures.js';
import { putLocalState } from '../support/cloud.js';
import { ADMIN_PASSWORD, STAFF_PASSWORD } from '../support/env.js';

test('non-administrator granted ALL sees every menu but the permissions screen', async ({ request, loginPage, workstation }) => {
  await putLocalState(request, {
    staffUsers: [{ user_id: 'local_all', department: 'SALES', role: 'STAFF', can_edit: true, allowed_menus: ['ALL'], password: 'all-pass-1' }],
  });
  await loginPage.open();
  await expect.poll(async () => (await (await request.get('/api/local/erp-state')).json()).staffUsers[0].password_hash ?? '', { timeout: 15000 }).not.toBe('');
  await loginPage.open();
  await loginPage.logIn('local_all', 'all-pass-1');
  await expect(workstation.menuCount).toHaveText('32개 메뉴');
  await expect(workstation.menuEntries).toHaveCount(32);
  expect(await workstation.menuTitles()).not.toContain('👑 최고관리자 직원 계정 · 메뉴 권한 배분');
  await expect(workstation.previewBar).toBeHidden();
});

test('a design user lands on the thumbnail screen', async ({ loginPage, workstation, home }) => {
  await loginPage.open();
  await loginPage.logIn('design_jung', STAFF_PASSWORD);
  await expect(workstation.activeTitle).toHaveText('상품·컬러별 대표 썸네일 직접 선택/변경');
  await expect(workstation.menuCount).toHaveText('6개 메뉴');
  await expect(home.screen).toBeHidden();
  await expect(workstation.screenHost.locator('[data-screen="design-thumb"]')).toBeVisible();
});

test('administrator preview of a department and its reset', async ({ loginPage, workstation, home }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.menuEntries).toHaveCount(33);
  await workstation.openMenu('묶음(딜·세트) 생성 & 25바이트 체크');
  await expect(workstation.activeTitle).toHaveText('묶음(딜·세트) 생성 & 25바이트 체크');

  await workstation.previewAs('CS');
  await expect(workstation.menuCount).toHaveText('9개 메뉴');
  await expect(workstation.notice).toHaveText('✓ [CS] 부서 직원에게 보이는 메뉴 화면으로 미리보기 중입니다.');
  await expect(workstation.resetPreviewButton).toBeVisible();
  await expect(workstation.activeTitle).toHaveText('실시간 수집 워커 & 바코드 송장');
  await expect(home.screen).toBeVisible();

  await workstation.endPreview();
  await expect(workstation.menuCount).toHaveText('33개 메뉴');
  await expect(workstation.notice).toHaveText('✓ 미리보기가 해제되었습니다.');
  await expect(workstation.resetPreviewButton).toBeHidden();
});

test('quick search keeps the entries whose title or category matches', async ({ loginPage, workstation }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await workstation.searchMenus('송장');
  await expect(workstation.menuEntries).toHaveCount(2);
  expect(await workstation.menuTitles()).toEqual(['실시간 수집 워커 & 바코드 송장', '운송장 등록·일괄수정·쇼핑몰 전송 통합']);
  await workstation.searchMenus('5. 디자인');
  await expect(workstation.menuEntries).toHaveCount(5);
  await workstation.searchMenus('');
  await expect(workstation.menuEntries).toHaveCount(33);
});

test('every menu opens its screen: no error panel, no script error, no policy violation', async ({ page, loginPage, workstation }) => {
  /** @type {string[]} */
  const problems = [];
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy|Refused to/.test(msg.text())) problems.push(msg.text());
  });
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.menuEntries).toHaveCount(33);
  const ids = await workstation.menuEntries.evaluateAll((els) => els.map((el) => /** @type {HTMLElement} */ (el).dataset.menuId ?? ''));
  expect(ids).toHaveLength(33);
  for (const id of ids.filter((m) => m !== 'home-worker')) {
    await workstation.menuEntries.and(page.locator(`[data-menu-id="${id}"]`)).click();
    await expect(workstation.screenHost.locator('.screen[data-screen]'), id).toBeVisible();
    await expect(workstation.screenHost.locator('[data-screen-error]'), id).toHaveCount(0);
  }
  expect(problems).toEqual([]);
});
