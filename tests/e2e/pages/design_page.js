// The design screens: thumbnails, image requests, deal URLs, inspection and change alerts.
// Selectors live here; actions are named after what staff do.
export class DesignPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.host = page.locator('#dynamicErpScreenHost');
    this.notice = page.locator('#globalActionToast');
    this.codeField = page.locator('#dtCode');
    this.thumbCards = page.locator('#dtPanel .thumb-card');
    this.thumbHeading = page.locator('#dtPanel .thumb-heading');
    this.requestRows = page.locator('#drBody tr');
    this.dealRows = page.locator('#duBody tr');
    this.inspectRows = page.locator('#diBody tr');
    this.alertRows = page.locator('#dcBody tr');
  }

  /** @param {string} menuId */
  async open(menuId) {
    await this.page.locator(`#erpMenuTree [data-menu-id="${menuId}"]`).click();
    await this.host.locator(`[data-screen="${menuId}"]`).waitFor();
  }

  /** @param {string} code */
  async loadThumbnails(code) {
    await this.codeField.fill(code);
    await this.page.getByRole('button', { name: '🖼️ 이미지 서버 컬러별 썸네일 불러오기' }).click();
  }

  /** @param {number} index card position */
  async chooseThumbnail(index) {
    await this.thumbCards.nth(index).getByRole('button', { name: '대표 썸네일로 지정' }).click();
  }

  /** @param {{code: string, brand?: string, detail: string}} r */
  async fileRequest({ code, brand = '', detail }) {
    await this.page.locator('#drGid').fill(code);
    await this.page.locator('#drBrand').fill(brand);
    await this.page.locator('#drDetail').fill(detail);
    await this.page.getByRole('button', { name: '📩 이미지 수정 요청 등록' }).click();
  }

  /** @param {{deal: string, url: string}} d */
  async registerDealUrl({ deal, url }) {
    await this.page.locator('#duDeal').fill(deal);
    await this.page.locator('#duUrl').fill(url);
    await this.page.getByRole('button', { name: 'URL 등록 & 구버전 만료감지' }).click();
  }

  /** @param {number} row */
  async checkAlert(row) {
    await this.alertRows.nth(row).getByRole('button', { name: '확인체크' }).click();
  }
}
