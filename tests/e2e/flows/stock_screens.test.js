// The stock screens against the development cloud: the confirmed forced sell-out and its job, stock
// writes by run mode, refused writes, the whole-number stock input, the sandboxed detail page and
// the assortment check.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, CLOUD_URL } from '../support/env.js';
import { clearFaults, plantFault, readLocalState } from '../support/cloud.js';
import { StockPage } from '../pages/stock_page.js';

test.describe.configure({ timeout: 90_000 });

/** @param {import('@playwright/test').APIRequestContext} request */
async function cloudToken(request) {
  const res = await request.post(`${CLOUD_URL}/api/v1/auth/login`, { data: { username: 'superadmin', password: ADMIN_PASSWORD } });
  return (await res.json()).token;
}

/**
 * A product of this test alone, with the given stock on its one option.
 * @param {import('@playwright/test').APIRequestContext} request
 * @param {string} name
 * @param {number} stock
 * @param {string} [descHtml]
 */
async function newProduct(request, name, stock, descHtml = '') {
  const headers = { Authorization: `Bearer ${await cloudToken(request)}`, 'X-Orbex-Mode': 'PROD' };
  const model = `H13-${name}-${Date.now()}`;
  const saved = await (await request.post(`${CLOUD_URL}/api/v1/products/manage/save`, {
    headers, data: { gname: `검증 ${name}`, gbrand: '검증브랜드', gmodel: model, price_selling: 10000, full_desc_html: descHtml },
  })).json();
  const gid = saved.gid;
  const goid = (await optionsOf(request, gid))[0].goid;
  await request.post(`${CLOUD_URL}/api/v1/products/manage/option-stock`, { headers, data: { gid, goid, new_stock: stock } });
  return { gid, goid };
}

/** @param {import('@playwright/test').APIRequestContext} request @param {string} gid */
async function optionsOf(request, gid) {
  return (await (await request.get(`${CLOUD_URL}/api/v1/products/manage/detail?gid=${gid}`)).json()).options;
}

/** @param {import('@playwright/test').Page} page @param {'TEST'|'PROD'} mode */
async function loggedIn(page, loginPage, mode) {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD, { mode });
  await page.locator('#cOrdersTbody tr').first().waitFor();
  return new StockPage(page);
}

test('forced sell-out asks first, zeroes stock in PROD mode, records its job and shows in the option master', async ({ page, loginPage, request }) => {
  const { gid } = await newProduct(request, '강제품절', 7);
  const stock = await loggedIn(page, loginPage, 'PROD');
  await stock.open('stock-current');
  await stock.searchStock(gid);
  await expect(stock.stockRow(gid)).toContainText('7개');

  await stock.askForcedSellOut();
  await expect(stock.notice).toContainText('전몰 강제품절 처리할 상품을 체크해 주세요.');
  await expect(stock.confirmDialog).toHaveCount(0);

  await stock.tick(gid);
  await stock.askForcedSellOut();
  await expect(stock.confirmDialog).toContainText('선택한 1개 상품의 재고를 전 쇼핑몰에서 0(품절)으로 바꿉니다.');
  await stock.answerConfirmation(false);
  await expect(stock.confirmDialog).toHaveCount(0);
  expect((await optionsOf(request, gid))[0].stock).toBe(7);

  await stock.askForcedSellOut();
  await stock.answerConfirmation(true);
  await expect(stock.notice).toContainText('1개 상품의 EC 재고 및 전 쇼핑몰 노출재고를 0(품절)으로 일괄 반영했습니다.');
  await expect(stock.stockRow(gid)).toContainText('0개');
  await expect(stock.stockRow(gid)).toContainText('품절');
  const job = (await readLocalState(request)).transferJobs[0];
  expect(job).toMatchObject({ job_type: 'STOCK_SOLDOUT', mall_name: '전 쇼핑몰 일괄', item_count: 1, status: 'COMPLETED',
    auth_channel: 'OPEN_API', message: `${gid} 전몰 재고 0 강제품절 완료`, created_by: 'superadmin' });

  // The job shows in the transfer queue, and the option master shows the stock at 0.
  await stock.open('prod-transfer');
  await expect(page.locator('#tqBody tr', { hasText: `${gid} 전몰 재고 0 강제품절 완료` })).toHaveCount(1);
  await stock.open('stock-current');
  await stock.searchStock(gid);
  await stock.inspectOptions(gid);
  expect(await stock.productCode()).toBe(gid);
  await expect(stock.optionRows).toHaveCount(1);
  await expect(stock.optionRows.first().locator('input')).toHaveValue('0');
  expect(await page.evaluate(() => /** @type {any} */ (window).__selectedOptionGID)).toBe(gid);
});

test('forced sell-out in TEST mode changes no stock, and a refused one says so', async ({ page, loginPage, request }) => {
  const { gid } = await newProduct(request, '테스트모드', 4);
  const stock = await loggedIn(page, loginPage, 'TEST');
  await stock.open('stock-current');
  await stock.searchStock(gid);
  await stock.tick(gid);
  await stock.askForcedSellOut();
  await stock.answerConfirmation(true);
  await expect(stock.notice).toContainText('TEST 모드: 1개 상품의 전몰 강제품절 요청이 기록되었습니다.');
  expect((await optionsOf(request, gid))[0].stock).toBe(4);
  expect((await readLocalState(request)).transferJobs[0].message).toBe(`${gid} 전몰 재고 0 강제품절 요청 (TEST 모드: 재고 변경 없음)`);

  await plantFault(request, { path: '/api/v1/erp/stock/force-soldout', method: 'POST', status: 500, times: 5 });
  await stock.tick(gid);
  await stock.askForcedSellOut();
  await stock.answerConfirmation(true);
  await expect(stock.notice).toContainText('전몰 강제품절 클라우드 전송 실패');
  await expect(stock.notice).not.toContainText('일괄 반영했습니다');
  expect((await readLocalState(request)).transferJobs[0]).toMatchObject({ status: 'FAILED' });
  await clearFaults(request);
});

test('option stock: whole numbers only, truthful notices, detail page in a sandbox', async ({ page, loginPage, request }) => {
  // A real detail page: inline styles and pictures on a marketplace's https host, and scripts that must not run.
  const desc = '<p id="descText" style="color: rgb(200, 30, 30)">H13 상세 설명</p>'
    + '<img id="descImg" src="https://img.marketplace.example/h13/detail.png">'
    + '<script>document.body.setAttribute("data-ran", "script")</script>'
    + '<img src="/no-such.png" onerror="document.body.setAttribute(\'data-ran\', \'handler\')">';
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
  await page.route('https://img.marketplace.example/**', (route) => route.fulfill({ contentType: 'image/png', body: png }));
  const { gid, goid } = await newProduct(request, '옵션', 5, desc);
  const stock = await loggedIn(page, loginPage, 'PROD');
  await stock.open('stock-option-master');
  // Without a chosen product the first product of the list shows.
  await expect(stock.optionRows.first()).toBeVisible();
  expect(await stock.productCode()).not.toBe('');

  await stock.lookUpProduct('없는상품코드');
  await expect(stock.optionPanel).toHaveText('해당 상품코드를 찾을 수 없습니다.');
  await stock.lookUpProduct(gid);
  await expect(stock.stockInput(goid)).toHaveValue('5');

  /** @type {string[]} */
  const writes = [];
  page.on('request', (req) => { if (req.url().includes('/option-stock')) writes.push(req.url()); });
  for (const typed of ['abc', '1.5', '']) {
    await stock.setOptionStock(goid, typed);
    await expect(stock.notice).toContainText('재고 수량은 정수로 입력해 주세요');
  }
  expect(writes).toHaveLength(0);
  expect((await optionsOf(request, gid))[0].stock).toBe(5);

  await stock.setOptionStock(goid, '-2');
  await expect(stock.notice).toContainText(`옵션(${goid}) 재고가 -2개로 반영되었습니다.`);
  expect((await optionsOf(request, gid))[0].stock).toBe(-2);

  await plantFault(request, { path: '/api/v1/products/manage/option-stock', method: 'POST', status: 500, times: 5 });
  await stock.setOptionStock(goid, '9');
  await expect(stock.notice).toContainText(`옵션(${goid}) 재고 저장 클라우드 전송 실패`);
  await expect(stock.stockInput(goid)).toHaveValue('9');
  await clearFaults(request);

  // The detail page shows, and nothing in it runs.
  await expect(stock.detailFrame).toHaveAttribute('sandbox', '');
  const frame = page.frameLocator('#smPanel iframe.desc-frame');
  await expect(frame.locator('#descText')).toHaveText('H13 상세 설명');
  await expect(frame.locator('#descText')).toHaveCSS('color', 'rgb(200, 30, 30)');
  await expect.poll(() => frame.locator('#descImg').evaluate((img) => /** @type {HTMLImageElement} */ (img).naturalWidth)).toBe(1);
  await page.waitForTimeout(500);
  await expect(frame.locator('body[data-ran]')).toHaveCount(0);
  await expect(page.locator('body[data-ran]')).toHaveCount(0);
});

test('assortment check finds broken assortments and rules are kept locally', async ({ page, loginPage, request }) => {
  const stock = await loggedIn(page, loginPage, 'TEST');
  await stock.open('stock-assort');
  // The first rule is checked at once; the seeded tops lack some of 95, 100, 105.
  await expect(stock.assortBadge).toHaveText(/아소트 부족 [1-9]\d*건 발견/);
  await expect(stock.assortLabel).toHaveText('적용 기준: [남성/공용] 상의 (티셔츠·맨투맨·셔츠) (필수: 95,100,105)');
  await expect(stock.assortRows.first().locator('.badge').first()).toHaveText(/^(95|100|105) 품절$/);

  await stock.saveRule({ category: '', sizes: '95' });
  await expect(stock.notice).toContainText('복종명과 필수 사이즈 구간을 입력해 주세요.');
  await expect(stock.ruleRows).toHaveCount(4);

  await stock.saveRule({ category: '남성 바지', keywords: '팬츠,슬랙스', sizes: '30,32' });
  await expect(stock.notice).toContainText('새로운 아소트 메인 사이즈 기준이 저장되었습니다.');
  await expect(stock.ruleRows).toHaveCount(5);
  await expect(stock.ruleRows.nth(4)).toContainText('공용');
  expect((await readLocalState(request)).assortRules.at(-1)).toMatchObject({ gender: '공용', category_name: '남성 바지', keyword_filter: '팬츠,슬랙스', main_sizes: '30,32', min_qty_per_size: 1 });
  await stock.checkRule(4);
  await expect(stock.assortLabel).toHaveText('적용 기준: [공용] 남성 바지 (필수: 30,32)');

  await plantFault(request, { path: '/api/v1/erp/stock/assort-rules', method: 'POST', status: 500, times: 5 });
  await stock.saveRule({ gender: '여성', category: '여성 바지', sizes: '55' });
  await expect(stock.notice).toContainText('아소트 기준 업로드 클라우드 전송 실패');
  await expect(stock.notice).toContainText('이 워크스테이션에 보관되어 있습니다');
  await expect(stock.ruleRows).toHaveCount(6);
  await clearFaults(request);

  await stock.deleteRule(5);
  await stock.deleteRule(4);
  await expect(stock.ruleRows).toHaveCount(4);
  expect((await readLocalState(request)).assortRules).toHaveLength(4);
});

test('stock lines for the marketplaces wait on the stock screen, then show what each marketplace said', async ({ page, loginPage, request }) => {
  // A product the live accounts list: its sell-out goes to each of their marketplaces.
  const listing = (await (await request.get(`${CLOUD_URL}/__devcloud/received`)).json()).mall_listings[0];
  const stock = await loggedIn(page, loginPage, 'PROD');
  await stock.open('stock-current');
  await stock.searchStock(listing.gid);
  await stock.tick(listing.gid);
  await stock.askForcedSellOut();
  await stock.answerConfirmation(true);
  const lines = page.locator('#scPushBody tr', { hasText: listing.gid });
  await expect(lines).toHaveCount(3);
  await expect(lines.first()).toContainText('마켓 반영 대기');
  await expect(lines.first()).toContainText('판매중지 (품절)');

  // The collecting workstation reports: Coupang refused, the others took it.
  const due = (await (await request.get(`${CLOUD_URL}/api/v1/collector/stock-pushes`)).json()).pushes
    .filter((/** @type {any} */ p) => p.goid === listing.goid);
  expect(due).toHaveLength(3);
  const refusal = '쿠팡: 마켓에서 이 주문이나 상품을 찾을 수 없습니다. 판매자센터에서 연동 정보를 확인해 주세요. (마켓 코드: 400)';
  const results = due.map((/** @type {any} */ p) => (p.m_name === '쿠팡 실연동'
    ? { push_id: p.push_id, state: 'FAILED', message: refusal }
    : { push_id: p.push_id, state: 'SENT', message: '' }));
  expect((await request.post(`${CLOUD_URL}/api/v1/collector/stock-results`, { data: { results } })).status()).toBe(200);
  await page.locator('[data-action="sc-pushes-refresh"]').click();
  await expect(lines).toHaveCount(1);
  await expect(lines).toContainText('쿠팡 실연동');
  await expect(lines).toContainText('마켓 반영 실패');
  await expect(lines).toContainText(refusal);
});
