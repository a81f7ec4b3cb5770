// The product master and listing screens against the development cloud: warehouse filter with
// local overrides, bundles and the 25-byte rule, mall prices with an unknown mall, the listing job
// through the transfer queue, the bulk edit and its change alerts, refused writes, cloud texts
// shown as text.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, CLOUD_URL } from '../support/env.js';
import { plantFault, putLocalState, readLocalState } from '../support/cloud.js';
import { ProductsPage } from '../pages/products_page.js';

test.describe.configure({ timeout: 90_000 });

/** @param {import('@playwright/test').Page} page */
async function loggedIn(page, loginPage) {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await page.locator('#erpMenuTree [data-menu-id="prod-search"]').waitFor();
  return new ProductsPage(page);
}

/** @param {import('@playwright/test').APIRequestContext} request @param {string} query */
async function cloudProducts(request, query) {
  return (await (await request.get(`${CLOUD_URL}/api/v1/products/manage/list?page=1&limit=50&${query}`)).json()).items;
}

test('product search: the KJ filter drops entries whose local override is another warehouse', async ({ page, loginPage, request }) => {
  const kj = await cloudProducts(request, 'keyword=&warehouse_code=KJ');
  expect(kj.length).toBeGreaterThan(1);
  await putLocalState(request, { warehouseOverrides: { [kj[0].gid]: 'TRG' } });
  const products = await loggedIn(page, loginPage);
  await products.open('prod-search');
  await products.searchProducts({ warehouse: 'KJ' });
  await expect(products.searchRows.first()).not.toContainText('불러오는 중');
  const codes = await products.searchRows.locator('td:nth-child(2)').allTextContents();
  expect(codes).not.toContain(kj[0].gid);
  expect(codes).toContain(kj[1].gid);
  for (const wh of await products.searchRows.locator('td:nth-child(3)').allTextContents()) expect(wh).toBe('KJ');

  // Assigning a warehouse keeps the override locally and reports the cloud's answer truthfully.
  await products.searchProducts({ warehouse: 'ALL', keyword: kj[1].gid });
  await products.searchRows.first().locator('input[type="checkbox"]').check();
  await page.locator('#pdAssignWh').selectOption('WTO');
  await page.locator('[data-action="pd-assign"]').click();
  await expect(products.notice).toContainText(`1개 상품에 물류처 코드 [WTO]가 삽입되었습니다.`);
  expect((await readLocalState(request)).warehouseOverrides[kj[1].gid]).toBe('WTO');
});

test('bundles: the preset saves at exactly 25 bytes, one more character stops it, a second save is version 2', async ({ page, loginPage, request }) => {
  const products = await loggedIn(page, loginPage);
  await products.open('prod-bundle');
  await expect(products.bytePill(1)).toHaveText('25/25B');
  await expect(products.bundleRows).toHaveText(['생성된 묶음 딜이 없습니다.']);
  await products.saveBundle('DL-E2E1');
  await expect(products.notice).toContainText('묶음딜 [DL-E2E1 v1] 저장 및 11번가·티딜 배분율(70%) 자동 재고 연동이 설정되었습니다.');
  await products.saveBundle('DL-E2E1');
  await expect(products.notice).toContainText('[DL-E2E1 v2]');
  await expect(products.bundleRows).toHaveCount(1);
  await expect(products.bundleRows.first()).toContainText('v2');

  await products.typeOptionName(1, '02_베이직맨투맨_네이비100X');
  await expect(products.bytePill(1)).toHaveText('26/25B');
  await expect(products.bytePill(1)).toHaveClass(/byte-pill-over/);
  await products.saveBundle('DL-E2E2');
  await expect(products.notice).toContainText('옵션명 [02_베이직맨투맨_네이비100X]이 25바이트를 초과했습니다! 수정 후 저장하세요.');
  await expect(products.bundleRows).toHaveCount(1);

  // A refused cloud write: the error names what failed and that the deal stays on this PC.
  await products.typeOptionName(1, '02_네이비100');
  await plantFault(request, { path: '/api/v1/erp/products/bundles', status: 500, times: 5 });
  await products.saveBundle('DL-E2E3');
  await expect(products.notice).toContainText('묶음딜 저장 클라우드 전송 실패');
  await expect(products.notice).toContainText('이 워크스테이션에 보관되어 있습니다');
  await expect(products.bundleRows).toHaveCount(2);
});

test('mall prices: an unknown mall is reported with its line, nothing is claimed', async ({ page, loginPage, request }) => {
  const [p] = await cloudProducts(request, 'keyword=');
  const products = await loggedIn(page, loginPage);
  await products.open('prod-mall-edit');
  await products.sendPrices(`${p.gid}, 11번가, 25900\n${p.gid}, 쿠팡몰, 27900`);
  await expect(products.notice).toContainText('쿠팡몰');
  await expect(products.notice).toContainText('클라우드 전송 실패');
  await products.sendPrices(`${p.gid}, 11번가, 25900\n${p.gid}, 쿠팡, 27900\n${p.gid}, 0`);
  await expect(products.notice).toContainText('2건의 쇼핑몰별 판매가/행사가 일괄 수정 및 전송 큐 등록이 완료되었습니다.');
  await products.sendPrices('  ');
  await expect(products.notice).toContainText('붙여넣은 가격 수정 데이터가 없습니다.');
});

test('listing job: template, codes and discounts go to the queue, whose jobs move to done', async ({ page, loginPage, request }) => {
  const [p] = await cloudProducts(request, 'keyword=');
  const products = await loggedIn(page, loginPage);
  await products.open('prod-unified-param');
  await page.locator('#upName').fill('E2E 공통 템플릿');
  await page.locator('[data-action="up-save"]').click();
  await expect(products.notice).toContainText('통합 파라메타 템플릿이 저장되었습니다.');
  await products.open('prod-mall-reg');
  for (const box of await page.locator('input[data-mall-pick]').all()) await box.uncheck();
  await page.locator('input[data-mall-pick][value="쿠팡"]').check();
  await page.locator('input[data-mall-discount="쿠팡"]').fill('12');
  await products.runListing(p.gid);
  await expect(products.notice).toContainText('1개 쇼핑몰 통합 등록 작업이 백그라운드 전송 큐에 등록되었습니다.');
  await products.host.locator('[data-screen="prod-transfer"]').waitFor();
  const row = products.queueRows.filter({ hasText: '할인율 12%' }).or(products.queueRows.filter({ hasText: 'QUEUED' })).first();
  await expect(row).toBeVisible();
  const done = products.queueRows.filter({ hasText: 'E2E 공통 템플릿' }).first();
  await expect(done).toContainText('DONE', { timeout: 15_000 });
  await expect(done).toContainText('할인율 12%');
});

test('bulk edit: changes reach the cloud and become change alerts; unreadable lines are reported', async ({ page, loginPage, request }) => {
  const [p] = await cloudProducts(request, 'keyword=');
  const products = await loggedIn(page, loginPage);
  await products.open('prod-bulk-edit');
  const newPrice = Number(p.price_selling) + 1000;
  await products.saveBulkEdit(`${p.gid}, https://img.example.test/SS/e2e.jpg, , ${newPrice}`);
  await expect(products.notice).toContainText('1건의 상품 이미지/가격 일괄 수정이 반영되었으며 디자인팀 변경 알림에도 기록되었습니다.');
  const alerts = (await readLocalState(request)).changeAlerts;
  expect(alerts.slice(0, 2).map((/** @type {any} */ a) => [a.gid, a.changed_field]).sort()).toEqual([[p.gid, '대표썸네일'], [p.gid, '판매가']]);
  const [after] = await cloudProducts(request, `keyword=${encodeURIComponent(p.gid)}`);
  expect(after.price_selling).toBe(newPrice);

  await products.saveBulkEdit(`${p.gid}, javascript:alert(1)`);
  await expect(products.notice).toContainText('읽을 수 있는 줄이 없어 아무것도 저장하지 않았습니다');
});

test('cloud product names are shown as text, never run', async ({ page, loginPage, request }) => {
  const login = await request.post(`${CLOUD_URL}/api/v1/auth/login`, { data: { username: 'superadmin', password: ADMIN_PASSWORD } });
  const { token } = await login.json();
  const hostile = '<img src=x onerror="window.__pwned=1">악성상품';
  const saved = await request.post(`${CLOUD_URL}/api/v1/products/manage/save`, {
    headers: { Authorization: `Bearer ${token}` },
    data: { gbrand: '<b>브랜드</b>', gmodel: 'XSS-E2E-1', gname: hostile, warehouse_code: 'KJ', price_retail: 1000, price_selling: 900, price_cost: 500, full_desc_html: '' },
  });
  expect(saved.ok()).toBe(true);
  const products = await loggedIn(page, loginPage);
  await products.open('prod-search');
  await products.searchProducts({ keyword: 'XSS-E2E-1' });
  await expect(products.searchRows.first()).toContainText(hostile);
  await expect(products.searchRows.first()).toContainText('<b>브랜드</b>');
  expect(await page.evaluate(() => /** @type {any} */ (window).__pwned)).toBeUndefined();
});
