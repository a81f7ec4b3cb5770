// This PC's marketplace keys on the mall accounts screen: entered per listed account in a form of
// that account's marketplace, saved through the local route alone, shown afterwards by their last
// four characters only (also after a restart of the window), and removed.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, PAGE_URL } from '../support/env.js';
import { readLocalState } from '../support/cloud.js';
import { SettingsPage } from '../pages/settings_page.js';
import { MallKeysPanel } from '../pages/mall_keys_panel.js';

test.describe.configure({ timeout: 120_000 });

const SECRET = 'SECRET-CANARY-7f3a';
const ACCESS_KEY = 'e2e-access-5b1c';

test('keys entered for a listed account show as stored by their last four, never again whole, and go away', async ({ page, loginPage, request }) => {
  const settings = new SettingsPage(page);
  const keys = new MallKeysPanel(page);
  const sent = /** @type {Array<{url: string, body: string}>} */ ([]);
  page.on('request', (r) => sent.push({ url: r.url(), body: r.postData() ?? '' }));
  // Whatever an earlier run left on this PC.
  for (const name of ['쿠팡_오르벡스본점', '스마트스토어_오르벡스', '11번가_단품관']) {
    await request.delete(`${PAGE_URL}/api/local/mall-keys?m_name=${encodeURIComponent(name)}`);
  }
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await settings.open('setting-malls');
  await expect(keys.keysState('쿠팡_오르벡스본점')).toHaveText('이 PC에 저장된 키 없음');

  // Each account's form asks for its marketplace's fields; secrets are masked while typed.
  await keys.openFor('스마트스토어_오르벡스');
  await expect(keys.title).toHaveText('마켓 API 키 · 스마트스토어_오르벡스 (네이버 스마트스토어)');
  await expect(keys.fields).toHaveCount(3);
  await expect(keys.field('애플리케이션 시크릿')).toHaveAttribute('type', 'password');
  await expect(keys.field('판매자 ID')).toHaveAttribute('type', 'text');
  await keys.openFor('11번가_단품관');
  await expect(keys.fields).toHaveCount(1);
  await expect(keys.field('API 키')).toHaveAttribute('type', 'password');

  await keys.openFor('쿠팡_오르벡스본점');
  await expect(keys.fields).toHaveCount(3);
  await expect(keys.field('Secret Key')).toHaveAttribute('type', 'password');
  await keys.enter({ 업체코드: 'A00123456', 'Access Key': ACCESS_KEY });
  await keys.save();
  await expect(settings.notice).toHaveText('⚠️ Secret Key을(를) 입력해 주세요.');

  await keys.enter({ 'Secret Key': `  ${SECRET} ` });
  await keys.save();
  await expect(settings.notice).toHaveText('✓ [쿠팡_오르벡스본점] 마켓 API 키가 이 PC에 저장되었습니다.');
  await expect(keys.panel).toBeHidden();
  await expect(keys.keysState('쿠팡_오르벡스본점'))
    .toHaveText('이 PC에 저장됨 (쿠팡: 업체코드 ····3456, Access Key ····5b1c, Secret Key ····7f3a)');
  await expect(keys.keysState('11번가_단품관')).toHaveText('이 PC에 저장된 키 없음');

  // Only the local route carried the keys; nothing went to the cloud.
  const carried = sent.filter((r) => r.body.includes(SECRET));
  expect(carried.map((r) => new URL(r.url).pathname)).toEqual(['/api/local/mall-keys']);

  // A restart of the window: the row still says stored, and the secret is nowhere in the page.
  await loginPage.reopen();
  await settings.open('setting-malls');
  await expect(keys.keysState('쿠팡_오르벡스본점')).toContainText('Secret Key ····7f3a');
  await keys.openFor('쿠팡_오르벡스본점');
  await expect(keys.field('Secret Key')).toHaveValue('');
  const html = await page.content();
  const storage = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  for (const text of [html, storage, JSON.stringify(await readLocalState(request))]) {
    expect(text).not.toContain(SECRET);
    expect(text).not.toContain(ACCESS_KEY);
  }

  await keys.remove();
  await expect(settings.notice).toHaveText('✓ [쿠팡_오르벡스본점] 마켓 API 키를 이 PC에서 지웠습니다.');
  await expect(keys.keysState('쿠팡_오르벡스본점')).toHaveText('이 PC에 저장된 키 없음');
  expect((await (await request.get(`${PAGE_URL}/api/local/mall-keys`)).json()).keys).toEqual([]);
});
