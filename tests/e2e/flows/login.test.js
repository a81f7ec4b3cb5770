// Login through the cloud, the local-account fallback, transport failures and the kept session.
import { test, expect } from '../support/fixtures.js';
import { plantFault, putLocalState, readLocalState, workerStatus } from '../support/cloud.js';
import { ADMIN_PASSWORD } from '../support/env.js';

const LOCAL_ACCOUNT = {
  user_id: 'local_yoon', display_name: '1팀/윤', department: 'SALES', role: 'STAFF', can_edit: true,
  allowed_menus: ['home-worker', 'order-search'], password: 'local-pass-1',
};

/** Stores a local account with a clear password and lets a page load mend it into a hash. */
async function seedLocalAccount(request, loginPage) {
  await putLocalState(request, { staffUsers: [LOCAL_ACCOUNT] });
  await loginPage.open();
  await expect.poll(async () => (await readLocalState(request)).staffUsers[0].password_hash ?? '', { timeout: 15000 })
    .toMatch(/^pbkdf2-sha256\$600000\$/);
}

test('login through the cloud opens the workstation and keeps only the token and the user', async ({ page, loginPage, workstation }) => {
  const violations = [];
  page.on('console', (m) => { if (/Content Security Policy/i.test(m.text())) violations.push(m.text()); });
  await loginPage.open();
  await expect(page.locator('#cloudHostName')).toHaveText('127.0.0.1');
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await expect(workstation.view).toBeVisible();
  await expect(loginPage.view).toBeHidden();
  await expect(workstation.departmentBadge).toHaveText('ADMIN');
  await expect(workstation.nameLine).toHaveText('🏢 (주)오르벡스 [최고관리자]');
  await expect(workstation.menuCount).toHaveText('33개 메뉴');
  const stored = await loginPage.storedSession();
  expect(stored.localToken).toMatch(/^[0-9a-f]{64}$/);
  expect(stored.sessionToken).toBe(stored.localToken);
  expect(stored.localUser).not.toContain(ADMIN_PASSWORD);
  expect(violations).toEqual([]);
});

test('a cloud 401 with a matching local account logs in locally', async ({ request, loginPage, workstation }) => {
  await seedLocalAccount(request, loginPage);
  const state = await readLocalState(request);
  expect(state.staffUsers[0]).not.toHaveProperty('password');
  await loginPage.open();
  await loginPage.logIn('local_yoon', '  local-pass-1 ');
  await expect(workstation.view).toBeVisible();
  await expect(workstation.menuCount).toHaveText('2개 메뉴');
  expect((await loginPage.storedSession()).localToken).toMatch(/^local-session-\d+$/);
  expect((await loginPage.storedSession()).localUser).not.toContain('password_hash');
});

test('login failures stay on the login view with their message', async ({ request, loginPage, workstation }) => {
  await seedLocalAccount(request, loginPage);
  const cases = [
    { name: 'unknown id: the cloud text', id: 'nobody_here', password: 'whatever', fault: null, message: /^아이디 또는 비밀번호가 올바르지 않습니다\.$/ },
    { name: 'empty password is refused at the form', id: 'local_yoon', password: '   ', fault: null, message: /^비밀번호를 입력하세요\.$/ },
    { name: 'no route to the cloud, even for a local account', id: 'local_yoon', password: 'local-pass-1', fault: { path: '/api/v1/auth/login', drop: true, times: 100 }, message: /fetch/i },
  ];
  for (const c of cases) {
    if (c.fault) await plantFault(request, c.fault);
    await loginPage.open();
    await loginPage.logIn(c.id, c.password);
    await expect(loginPage.error, c.name).toBeVisible();
    await expect(loginPage.error, c.name).toHaveText(c.message);
    await expect(workstation.view, c.name).toBeHidden();
  }
});

test('a kept session comes back in TEST mode without the login form', async ({ request, loginPage, workstation }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD, { mode: 'PROD' });
  await expect(workstation.view).toBeVisible();
  await expect(workstation.modeBadge).toContainText('실서버 운영 모드');
  await expect.poll(async () => (await workerStatus(request)).mode).toBe('PROD');
  await loginPage.reopen();
  await expect(workstation.view).toBeVisible();
  await expect(loginPage.view).toBeHidden();
  await expect(workstation.modeBadge).toHaveText('🟡 [가상 테스트 모드] 안전 수집 중 • 재고 변동 차단됨');
  await expect.poll(async () => (await workerStatus(request)).mode).toBe('TEST');
});

test('an unticked keep-login box leaves nothing in local storage', async ({ loginPage, workstation }) => {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD, { keep: false });
  await expect(workstation.view).toBeVisible();
  const stored = await loginPage.storedSession();
  expect(stored.localToken).toBeNull();
  expect(stored.localUser).toBeNull();
  expect(stored.sessionToken).toMatch(/^[0-9a-f]{64}$/);
  await loginPage.reopen();
  await expect(workstation.view).toBeVisible();
  await workstation.logOut();
  await expect(loginPage.view).toBeVisible();
  expect(await loginPage.storedSession()).toEqual({ localToken: null, localUser: null, sessionToken: null });
});

test('a quick-login button without a preset fills nothing', async ({ loginPage }) => {
  await loginPage.open();
  await loginPage.useQuickAdmin();
  await expect(loginPage.userField).toHaveValue('');
  await expect(loginPage.passwordField).toHaveValue('');
});

test('a stored account with a blank clear password is given no hash', async ({ request, loginPage }) => {
  await putLocalState(request, { staffUsers: [LOCAL_ACCOUNT, { ...LOCAL_ACCOUNT, user_id: 'blank_one', password: ' ' }] });
  await loginPage.open();
  await expect.poll(async () => (await readLocalState(request)).staffUsers[0].password_hash ?? '', { timeout: 15000 })
    .toMatch(/^pbkdf2-sha256\$600000\$/);
  const blank = (await readLocalState(request)).staffUsers[1];
  expect(blank.user_id).toBe('blank_one');
  expect(blank).not.toHaveProperty('password');
  expect(blank).not.toHaveProperty('password_hash');
});
