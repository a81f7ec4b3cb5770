// "진단 정보 저장": the home screen's link and the administrators' one among the settings each save
// one text file with the sections support reads, and nothing of the session, the password or the
// marketplace keys typed on this PC.
import fs from 'node:fs';
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, PAGE_URL } from '../support/env.js';
import { SettingsPage } from '../pages/settings_page.js';

const SECTIONS = ['== 프로그램 ==', '== 빌드 설정 ==', '== 수집기 ==', '== 마켓 계정 ==', '== 업데이트 ==', '== 파일 ==',
  '== 디버그 로그 (최근 500줄) =='];
const STORED_SECRET = 'SECRET-XYZ-1234abcd';
// Not an account of the cloud's list: the collector leaves its keys alone while they are stored.
const ACCOUNT = '진단용_보관키';

/**
 * The saved file's name and text.
 * @param {import('@playwright/test').Download} download
 */
async function savedFile(download) {
  const file = await download.path();
  return { name: download.suggestedFilename(), text: fs.readFileSync(file, 'utf8') };
}

/**
 * @param {{name: string, text: string}} saved
 * @param {string[]} secrets
 */
function expectSupportFile(saved, secrets) {
  expect(saved.name).toMatch(/^brimvault-support-[A-Za-z0-9_-]+-\d{8}-\d{6}\.txt$/);
  let last = -1;
  for (const section of SECTIONS) {
    const at = saved.text.indexOf(section);
    expect(at, section).toBeGreaterThan(last);
    last = at;
  }
  expect(saved.text).toContain(`COUPANG ${ACCOUNT}\n`);
  for (const secret of secrets) expect(saved.text.includes(secret), 'a secret is in the file').toBe(false);
}

test('both links save the support file without the session, the password or a stored key', async ({ page, request, loginPage, workstation, home }) => {
  const keyPath = `${PAGE_URL}/api/local/mall-keys`;
  const stored = await request.post(keyPath, {
    data: { m_name: ACCOUNT, marketplace: 'COUPANG', vendor_id: 'A00099887', access_key: 'ACCESS-e2e-4455aa', secret_key: STORED_SECRET },
  });
  expect(stored.status()).toBe(200);
  try {
    await loginPage.open();
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    await expect(workstation.view).toBeVisible();
    const token = await page.evaluate(() => localStorage.getItem('orbex_staff_token') || sessionStorage.getItem('orbex_staff_token') || '');
    expect(token.length).toBeGreaterThan(8);
    const secrets = [ADMIN_PASSWORD, token, STORED_SECRET, 'ACCESS-e2e-4455aa'];

    await expect(home.supportBundleLink).toHaveText(/진단 정보 저장/);
    expectSupportFile(await savedFile(await home.saveSupportBundle()), secrets);

    const settings = new SettingsPage(page);
    await settings.open('setting-permissions');
    expectSupportFile(await savedFile(await settings.saveSupportBundle()), secrets);
  } finally {
    // The product serves every flow of the run: the other flows see this PC's keys as they were.
    await request.delete(`${keyPath}?m_name=${encodeURIComponent(ACCOUNT)}`);
  }
});

test('another site cannot read the support file from this PC', async ({ request }) => {
  const answer = await request.get(`${PAGE_URL}/api/local/support-bundle`, { headers: { Origin: 'https://evil.example' } });
  expect(answer.status()).toBe(403);
  expect(await answer.text()).not.toContain('== 프로그램 ==');
});
