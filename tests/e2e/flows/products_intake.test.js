// The product intake screens against the development cloud and the stand-in Antigravity CLI: the
// whole packing-list loop (unknown layout → local sheet analysis → second analysis → commit →
// products in the search) with a CSV and an .xlsx file, pasted product lines, category suggestion
// and the transfer queue's local fallback.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, CLOUD_URL } from '../support/env.js';
import { plantFault } from '../support/cloud.js';
import { ProductsPage } from '../pages/products_page.js';
import { StockPage } from '../pages/stock_page.js';

test.describe.configure({ timeout: 120_000, mode: 'serial' });

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const FAKE_AGY = path.join(root, 'build/release/bin/fake_agy');
const XLSX = path.join(root, 'devcloud/tests/fixtures/packing_unknown.xlsx');
// Where the product looks for the tool in its home folder.
const toolDir = () => path.join(/** @type {string} */ (process.env.BRIMVAULT_E2E_HOME), '.gemini/bin');

// The column mapping of the layout "품목코드, 품목명, 색, 치수, 개수, 단가" under a header row 0.
const MAPPING = {
  header_row_index: 0, style_col: 0, sku_col: -1, name_col: 1, brand_col: -1, color_col: 2, size_col: 3, qty_col: 4,
  tag_price_col: 5, cost_price_col: -1, supply_rate_col: -1, pallet_col: -1, box_col: -1, restrict_col: -1,
  combined_sku_in_style: false, format_title: 'E2E 품목 양식',
};

function installTool() {
  fs.mkdirSync(toolDir(), { recursive: true });
  const exe = path.join(toolDir(), 'agy.exe');
  fs.copyFileSync(FAKE_AGY, exe);
  fs.chmodSync(exe, 0o755);
  const response = `\`\`\`json\n${JSON.stringify(MAPPING)}\n\`\`\``;
  fs.writeFileSync(path.join(toolDir(), 'answer.txt'), JSON.stringify({ status: 'SUCCESS', response }));
}

function removeTool() {
  fs.rmSync(toolDir(), { recursive: true, force: true });
}

/** @param {string} name @param {string} text */
function scratchFile(name, text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pk-e2e-'));
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return file;
}

/** @param {import('@playwright/test').Page} page */
async function loggedIn(page, loginPage) {
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await page.locator('#erpMenuTree [data-menu-id="prod-bulk-reg"]').waitFor();
  return new ProductsPage(page);
}

/** @param {import('@playwright/test').APIRequestContext} request @param {string} gid */
async function stockOf(request, gid) {
  const res = await request.get(`${CLOUD_URL}/api/v1/products/manage/detail?gid=${encodeURIComponent(gid)}`);
  if (!res.ok()) return null;
  return (await res.json()).options.reduce((/** @type {number} */ n, /** @type {any} */ o) => n + o.stock, 0);
}

for (const kind of ['csv', 'xlsx']) {
  test(`packing list (${kind}) of an unknown layout: local analysis, second analysis, commit, then in the product search and the stock screen`, async ({ page, loginPage, request }) => {
    installTool();
    const file = kind === 'xlsx' ? XLSX : scratchFile('e2e_unknown.csv', '품목코드,품목명,색,치수,개수,단가\nPKE2E-001,E2E 코튼 셔츠,화이트,M,5,39000\nPKE2E-002,E2E 와이드 팬츠,블랙,30,3,59000\n');
    const [first, second] = kind === 'xlsx' ? ['UK26-100', 'UK26-101'] : ['PKE2E-001', 'PKE2E-002'];
    const products = await loggedIn(page, loginPage);
    await products.open('prod-bulk-reg');
    await products.uploadPackingLists([file]);
    await expect(products.summary).toContainText('✅ 자동 인식 완료', { timeout: 30_000 });
    await expect(products.summary).toContainText('총 2스타일');
    await expect(products.summary).not.toContainText('판독되지 않은 시트');
    await products.commitPackingList();
    await expect(products.notice).toContainText('패킹리스트 반영 완료: 신규 2');
    expect(await stockOf(request, second)).toBe(kind === 'xlsx' ? 6 : 3);

    await products.open('prod-search');
    await products.searchProducts({ keyword: first });
    await expect(products.searchRows.first()).toContainText(first);

    const stock = new StockPage(page);
    await stock.open('stock-current');
    await stock.searchStock(second);
    await expect(stock.stockRow(second).first()).toBeVisible();
  });
}

test('packing list without the tool: the first analysis is shown and can be committed; a lost preview is an error', async ({ page, loginPage, request }) => {
  removeTool();
  const products = await loggedIn(page, loginPage);
  await products.open('prod-bulk-reg');
  await products.uploadPackingLists([scratchFile('nohelp.csv', '품목코드,개수\nNOHELP-1,1\n')]);
  await expect(products.summary).toContainText('✅ 자동 인식 완료');
  await expect(products.summary).toContainText('판독되지 않은 시트 1개');
  await plantFault(request, { path: '/api/v1/erp/packing-list/commit', status: 404, body: '{"error":"미리보기가 없습니다. 파일을 다시 올려 주세요."}', times: 1 });
  await products.commitPackingList();
  await expect(products.notice).toContainText('패킹리스트 반영 실패: 미리보기가 없습니다. 파일을 다시 올려 주세요.');

  await products.uploadPackingLists([scratchFile('broken.xlsx', 'not a workbook')]);
  await expect(products.summary).toContainText('zip');
});

test('pasted product lines: short lines skipped, failures reported', async ({ page, loginPage, request }) => {
  const products = await loggedIn(page, loginPage);
  await products.open('prod-bulk-reg');
  await products.registerLines('브랜드A, LINE-E2E-1\n브랜드A, LINE-E2E-2, 라인 상품 둘, KJ, 10000, 9000, 5000');
  await expect(products.notice).toContainText('1개 신규 상품 원장이 물류처 코드와 함께 등록되었습니다.');
  await plantFault(request, { path: '/api/v1/products/manage/save', status: 500, times: 1 });
  await products.registerLines('브랜드A, LINE-E2E-3, 라인 상품 셋\n브랜드A, LINE-E2E-4, 라인 상품 넷');
  await expect(products.notice).toContainText('1개 등록, 1개 클라우드 등록 실패');
});

test('category suggestion shows the deciding rule and approves the edited codes', async ({ page, loginPage }) => {
  const products = await loggedIn(page, loginPage);
  await products.open('prod-ai-class');
  await expect(products.classRows.first()).not.toContainText('상품 분석 중');
  await expect(products.classRows.first().locator('td').nth(6)).toContainText(/규칙/);
  await products.classRows.first().locator('input').fill('TOP-KNIT');
  await page.locator('[data-action="ac-approve"]').click();
  await expect(products.notice).toContainText('개 상품의 AI 자동 분류코드가 최종 승인되어 원장에 저장되었습니다.');
});

test('transfer queue falls back to the jobs kept on this workstation', async ({ page, loginPage, request }) => {
  const products = await loggedIn(page, loginPage);
  await plantFault(request, { path: '/api/v1/erp/products/transfer-queue', status: 500, times: 20 });
  await products.open('prod-transfer');
  await expect(products.queueRows.first()).toContainText('CJ온스타일 (OpenAPI 전환대기)');
});
