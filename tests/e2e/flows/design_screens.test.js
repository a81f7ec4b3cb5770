// The design screens: choosing a thumbnail (missing pictures show the icon, model numbers resolve to
// the product code, the alert lands on top of the change alerts), requests, deal URLs with their
// 30-day trash, the inspection, and the error notices of refused cloud writes.
import { test, expect } from '../support/fixtures.js';
import { ADMIN_PASSWORD, CLOUD_URL } from '../support/env.js';
import { plantFault, readLocalState } from '../support/cloud.js';
import { DesignPage } from '../pages/design_page.js';

test.describe.configure({ timeout: 90_000 });

const SCREENS = ['design-thumb', 'design-req-history', 'design-deal-url', 'design-inspect', 'design-change-log'];

for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 720 }]) {
  test(`every design screen opens without an error panel at ${size.width}x${size.height}`, async ({ page, loginPage }) => {
    await page.setViewportSize(size);
    const design = new DesignPage(page);
    await loginPage.open();
    await loginPage.logIn('superadmin', ADMIN_PASSWORD);
    for (const id of SCREENS) {
      await design.open(id);
      await expect(design.host.locator('[data-screen-error]')).toHaveCount(0);
      await expect(design.host.locator('.empty-row', { hasText: '불러오는 중...' })).toHaveCount(0);
      if (id === 'design-thumb') await expect(design.thumbCards).toHaveCount(5);
      if (process.env.BRIMVAULT_SHOTS) {
        await page.evaluate(() => window.scrollTo(0, 0));
        await page.screenshot({ path: `${process.env.BRIMVAULT_SHOTS}/${id}-${size.width}.png` });
      }
      expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), id).toBe(true);
    }
  });
}

test('a model number resolves to the product code; missing pictures show the icon; the choice tops the alerts', async ({ page, loginPage, request }) => {
  const design = new DesignPage(page);
  const list = await (await request.get(`${CLOUD_URL}/api/v1/products/manage/list?limit=200`)).json();
  const byModel = list.items.find((/** @type {any} */ p) => p.gmodel && p.gmodel !== p.gid);
  expect(byModel).toBeTruthy();
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await design.open('design-thumb');
  // The empty field takes the newest product's code.
  await expect(design.codeField).toHaveValue(list.items[0].gid);

  await design.loadThumbnails(byModel.gmodel);
  await expect(design.codeField).toHaveValue(byModel.gid);
  await expect(design.thumbHeading).toHaveText(`상품 [${byModel.gid}] 이미지 서버 연동 후보 목록`);
  // The first cut exists; a product's LF cut or third colour cut is missing at least once among these.
  await expect(design.thumbCards.nth(0).locator('img')).toHaveAttribute('src', new RegExp(`/SS/${byModel.gid}_01\\.jpg$`));
  await expect(design.thumbCards.nth(0)).toHaveClass(/chosen/);
  await expect(design.page.locator('#dtPanel img[src="/ui/icon.png"]').first()).toBeAttached();

  await design.chooseThumbnail(1);
  await expect(design.notice).toHaveText(`✓ [${byModel.gid}] 대표 썸네일이 선택한 컬러 이미지로 즉시 반영되었습니다.`);
  await design.open('design-change-log');
  const top = design.alertRows.first();
  await expect(top).toContainText(byModel.gid);
  await expect(top).toContainText('대표썸네일');
  await expect(top).toContainText(`/SS/${byModel.gid}_02.jpg`);
  await design.checkAlert(0);
  await expect(design.alertRows.first()).toContainText('확인완료');
  expect((await readLocalState(request)).changeAlerts[0]).toMatchObject({ gid: byModel.gid, gname: byModel.gid, is_checked: true, changed_by: 'superadmin' });

  // A refused write says so, and the alert stays on this workstation.
  await plantFault(request, { path: '/api/v1/erp/design/thumbnails', status: 500, times: 10 });
  await design.open('design-thumb');
  await expect(design.thumbCards).toHaveCount(5);
  await design.chooseThumbnail(0);
  await expect(design.notice).toContainText('⚠️ 대표 썸네일 지정 클라우드 전송 실패');
  await expect(design.notice).toContainText('변경 내용은 이 워크스테이션에 보관되어 있습니다.');
});

test('image requests: required fields, new rows on top, status buttons', async ({ page, loginPage, request }) => {
  const design = new DesignPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await design.open('design-req-history');
  await expect(design.requestRows).toHaveCount(1);
  await design.fileRequest({ code: 'SPLSF38KU2', detail: '' });
  await expect(design.notice).toHaveText('⚠️ 품번과 요청 상세 내용을 입력해 주세요.');
  await expect(design.requestRows).toHaveCount(1);

  await design.fileRequest({ code: 'SPLSF38KU2', brand: '스파오', detail: '아이보리 컷으로 교체' });
  await expect(design.notice).toHaveText('✓ 이미지 수정 요청이 등록되었습니다.');
  await expect(design.requestRows).toHaveCount(2);
  await expect(design.requestRows.first()).toContainText('REQUESTED');
  await design.requestRows.first().getByRole('button', { name: '완료' }).click();
  await expect(design.notice).toHaveText('✓ 작업 상태가 [COMPLETED]로 변경되었습니다.');
  await expect(design.requestRows.first().locator('.badge-success')).toHaveText('COMPLETED');
  expect((await readLocalState(request)).designRequests[0]).toMatchObject({ gid: 'SPLSF38KU2', status: 'COMPLETED', requested_by: 'superadmin', assigned_to: '디자인팀' });
});

test('deal URLs: the active address goes to the trash; outside addresses are links only when http(s)', async ({ page, loginPage, request }) => {
  const design = new DesignPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await design.open('design-deal-url');
  await design.registerDealUrl({ deal: 'DL-GMARKET-091', url: 'https://img.example.test/deal/new.jpg' });
  await expect(design.notice).toHaveText('✓ 신규 URL 등록 완료! 기존 딜 이미지 1건이 [30일 후 자동삭제 휴지통]으로 자동 이동되었습니다.');
  await expect(design.dealRows).toHaveCount(3);
  await expect(design.dealRows.nth(0)).toContainText('현재 노출중 (ACTIVE)');
  await expect(design.dealRows.nth(2)).toContainText('🗑️ 만료예정 휴지통');
  const expiry = new Date(Date.now() + 30 * 86400000).toISOString().slice(0, 10);
  await expect(design.dealRows.nth(2)).toContainText(expiry);

  await design.registerDealUrl({ deal: 'DL-OTHER-1', url: 'javascript:alert(1)' });
  await expect(design.notice).toHaveText('✓ 신규 딜 프로모션 URL이 등록되었습니다.');
  await expect(design.dealRows.nth(0).locator('a')).toHaveCount(0);
  await expect(design.dealRows.nth(0)).toContainText('javascript:alert(1)');
  await expect(design.dealRows.nth(1).locator('a')).toHaveAttribute('href', 'https://img.example.test/deal/new.jpg');
  const deals = (await readLocalState(request)).dealUrls;
  expect(deals.filter((/** @type {any} */ d) => d.deal_code === 'DL-GMARKET-091' && d.status === 'ACTIVE')).toHaveLength(1);
});

test('the inspection flags missing thumbnails and descriptions', async ({ page, loginPage }) => {
  const design = new DesignPage(page);
  await loginPage.open();
  await loginPage.logIn('superadmin', ADMIN_PASSWORD);
  await design.open('design-inspect');
  await expect(design.inspectRows).toHaveCount(25);
  await expect(design.inspectRows.filter({ hasText: '정상' }).first()).toBeVisible();
  await page.locator('#diBrand').fill('없는브랜드');
  await page.getByRole('button', { name: '🔍 썸네일·상세페이지 이미지 누락/엑박 자동 검수 실행' }).click();
  await expect(design.inspectRows).toHaveCount(0);
});
