// The sales screens against the development cloud: the summary with its KPI boxes, the tally of the
// order list when the summary fails, the CSV files, the shared-sheet sending and the forecast report.
import fs from 'node:fs/promises';
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, CLOUD_URL, PAGE_URL } from '../support/env.js';
import { clearFaults, plantFault, putLocalState } from '../support/cloud.js';
import { SalesPage } from '../pages/sales_page.js';
import { fallbackTally, kpiTextsFromRows } from '../../../ui/core/sales_rules.js';

test.describe.configure({ timeout: 90_000 });

/** @param {import('@playwright/test').Download} download */
async function csvLines(download) {
  const text = await fs.readFile(/** @type {string} */ (await download.path()), 'utf8');
  expect(text.startsWith('\uFEFF')).toBe(true);
  return text.slice(1).split('\r\n');
}

/** @param {import('@playwright/test').Page} page */
async function loggedIn(page, loginPage) {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await page.locator('#cOrdersTbody tr').first().waitFor();
  return new SalesPage(page);
}

test('sales summary shows the cloud figures and saves them as CSV', async ({ page, loginPage }) => {
  const sales = await loggedIn(page, loginPage);
  await sales.open('sales-daily');
  await expect(sales.summaryRows.first()).not.toContainText('조회 중');
  const { to } = await sales.presetDates();
  // Local calendar days, not the UTC date.
  expect(to).toBe(await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  }));
  await expect(sales.kpis.nth(3)).toHaveText(/^₩[\d,]+ \(\d+건\)$/);
  const shown = await sales.summaryRows.count();
  expect(shown).toBeGreaterThan(0);

  const download = await sales.saveSalesCsv();
  expect(download.suggestedFilename()).toBe(`일매출리포트_${to}.csv`);
  const lines = await csvLines(download);
  expect(lines[0]).toBe('"일자","쇼핑몰","브랜드","주문건수","판매수량","판매가(쿠폰미적용)","고객구매가(쿠폰적용)","몰수수료","정산예정액","취소반품"');
  expect(lines).toHaveLength(shown + 1);
  const firstCells = await sales.summaryRows.first().locator('td').allTextContents();
  expect(lines[1].startsWith(`"${firstCells[0]}","${firstCells[1]}","${firstCells[2]}"`)).toBe(true);
  await expect(sales.notice).toContainText('일매출 엑셀(CSV) 파일이 저장되었습니다.');

  // A mall that sold nothing: the no-data row, KPI boxes at zero.
  await sales.searchSales({ mall: '없는쇼핑몰' });
  await expect(sales.summaryRows).toHaveText(['조건에 해당하는 매출 데이터가 없습니다.']);
  await expect(sales.kpis).toHaveText(['₩0', '₩0', '₩0', '₩0 (0건)']);
});

for (const failure of [
  { name: 'a JSON error', fault: { status: 500 } },
  // A gateway in front of the cloud answers with a page of its own: still a failure, not "no answer".
  { name: "a gateway's error page", fault: { status: 502, body: '<html><body><h1>502 Bad Gateway</h1></body></html>' } },
]) test(`sales summary tallies the order list when the summary route fails with ${failure.name}`, async ({ page, loginPage, request }) => {
  const sales = await loggedIn(page, loginPage);
  await plantFault(request, { path: '/api/v1/erp/sales/summary', times: 50, ...failure.fault });
  await sales.open('sales-daily');
  const { to } = await sales.presetDates();
  await expect(async () => {
    await sales.searchSales({});
    const orders = (await (await request.get(`${CLOUD_URL}/api/v1/orders?status=ALL`)).json()).orders;
    const rows = fallbackTally(orders, to);
    await expect(sales.kpis).toHaveText(kpiTextsFromRows(rows), { timeout: 3000 });
    await expect(sales.summaryRows).toHaveCount(rows.length, { timeout: 3000 });
  }).toPass({ timeout: 30_000 });
  for (const brand of await sales.summaryRows.locator('td:nth-child(3)').allTextContents()) expect(brand).toBe('통합브랜드');
  await expect(sales.kpis.nth(3)).not.toContainText('(');

  // The order list fails too: no rows, zero KPI boxes.
  await plantFault(request, { path: '/api/v1/orders', status: 500, times: 50 });
  await sales.searchSales({});
  await expect(sales.summaryRows).toHaveText(['조건에 해당하는 매출 데이터가 없습니다.']);
  await expect(sales.kpis).toHaveText(['₩0', '₩0', '₩0', '₩0']);
  await clearFaults(request);
});

test('a cloud that does not answer keeps the screen, says so once, and shows in the header until it answers', async ({ page, loginPage, request }) => {
  const sales = await loggedIn(page, loginPage);
  await sales.open('sales-daily');
  await expect(sales.summaryRows.first()).not.toContainText('조회 중');
  const shown = await sales.summaryRows.allTextContents();
  const badge = page.locator('#cloudLinkBadge');
  await expect(badge).toBeHidden();

  await plantFault(request, { path: '/api/v1/erp/sales/summary', drop: true, times: 50 });
  await expect(sales.notice).toBeHidden({ timeout: 6000 });  // a notice on screen is left standing
  await sales.searchSales({});
  await expect(sales.notice).toHaveText('⚠️ 클라우드 서버가 응답하지 않아 최신 내용을 불러오지 못했습니다. 화면은 그대로 둡니다.');
  await expect(badge).toBeVisible();
  await expect(badge).toHaveText('⚠️ 클라우드 서버 응답 없음');
  expect(await sales.summaryRows.allTextContents()).toEqual(shown);

  // A refusal is an answer: the indicator goes, and the screen follows the refusal's rule.
  await clearFaults(request);
  await plantFault(request, { path: '/api/v1/erp/sales/summary', status: 401, times: 50 });
  await sales.searchSales({});
  await expect(badge).toBeHidden();
  await clearFaults(request);
});

test('shared-sheet button sends the rows, or offers them on the clipboard', async ({ page, loginPage, request, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: PAGE_URL });
  const sales = await loggedIn(page, loginPage);
  await sales.open('sales-daily');
  await expect(sales.summaryRows.first()).not.toContainText('조회 중');
  await sales.sendToSheet();
  await expect(sales.notice).toContainText('구글 공유시트 URL을 먼저 연결하면 자동 기록됩니다. (클립보드용 CSV를 우선 생성합니다)');
  const clip = await page.evaluate(() => navigator.clipboard.readText());
  expect(clip.split('\r\n')[0]).toContain('"일자","쇼핑몰","브랜드"');
  expect(clip.split('\r\n')).toHaveLength((await sales.summaryRows.count()) + 1);

  await putLocalState(request, { gsheetConfig: { sheet_url: 'https://sheets.example/d/h13', tab_name: '일매출_자동취합', service_account_json: '' } });
  await loginPage.reopen();
  await page.locator('#cOrdersTbody tr').first().waitFor();
  await sales.open('sales-daily');
  await expect(sales.summaryRows.first()).not.toContainText('조회 중');
  const rows = await sales.summaryRows.count();
  await sales.sendToSheet();
  await expect(sales.notice).toContainText(`구글 공유시트 [일매출_자동취합] 탭으로 ${rows}행 일매출 전송이 요청되었습니다.`);
  const kept = (await (await request.get(`${CLOUD_URL}/api/v1/erp/sales/sheet-rows`)).json()).rows;
  expect(kept.at(-1).rows).toHaveLength(rows);
  expect(kept.at(-1).sheet_url).toBe('https://sheets.example/d/h13');

  await plantFault(request, { path: '/api/v1/erp/sales/sheet-rows', method: 'POST', status: 500, times: 5 });
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await sales.sendToSheet();
  await expect(sales.notice).toContainText('구글 공유시트 일매출 전송 클라우드 전송 실패');
  await expect(sales.notice).toContainText('클립보드용 CSV를 생성했습니다.');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toContain('"일자"');
  await clearFaults(request);

  // A day without sales is sent too: the sheet records the empty day.
  await sales.searchSales({ mall: '없는쇼핑몰' });
  await expect(sales.summaryRows).toHaveText(['조건에 해당하는 매출 데이터가 없습니다.']);
  await sales.sendToSheet();
  await expect(sales.notice).toHaveText('✓ 구글 공유시트 [일매출_자동취합] 탭으로 0행 일매출 전송이 요청되었습니다.');
  const after = (await (await request.get(`${CLOUD_URL}/api/v1/erp/sales/sheet-rows`)).json()).rows;
  expect(after.at(-1).rows).toEqual([]);
});

test('sell-out forecast report lists products with their forecast and saves CSV', async ({ page, loginPage, request }) => {
  const sales = await loggedIn(page, loginPage);
  await sales.open('sales-product-report');
  await expect(sales.reportRows.first()).not.toContainText('불러오는 중');
  const shown = await sales.reportRows.count();
  expect(shown).toBeGreaterThan(0);
  const download = await sales.saveReportCsv();
  expect(download.suggestedFilename()).toBe('자체상품별_판매소진리포트.csv');
  const lines = await csvLines(download);
  expect(lines[0]).toBe('"자체상품코드","브랜드","물류처","상품명","기준판매가","평균엔딩가","30일판매량","현재고","판매율(%)","예상소진일"');
  expect(lines).toHaveLength(shown + 1);
  // Every forecast cell is a D-day badge or "판매대기", and the CSV carries its number (999 for none).
  const cells = await sales.reportRows.locator('td:nth-child(10)').allTextContents();
  for (const [i, cell] of cells.entries()) {
    const days = (lines[i + 1].split(',').at(-1) ?? '').replace(/"/g, '');
    expect(cell === '판매대기' ? days === '999' || Number(days) >= 999 : cell === `D-${days}일`, `${cell} ${days}`).toBe(true);
  }

  await sales.searchReport('없는상품코드');
  await expect(sales.reportRows).toHaveText(['데이터가 없습니다.']);
  await plantFault(request, { path: '/api/v1/products/omnichannel', status: 500, times: 5 });
  await sales.searchReport('');
  await expect(sales.reportRows).toHaveText(['데이터가 없습니다.']);
  await clearFaults(request);
});
