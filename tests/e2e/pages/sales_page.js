// The sales screens: the sales summary and the sell-out forecast report. Selectors live here;
// actions are named after what staff do.
export class SalesPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.host = page.locator('#dynamicErpScreenHost');
    this.notice = page.locator('#globalActionToast');
    this.summaryRows = page.locator('#sdBody tr');
    this.kpis = page.locator('.kpi-value');
    this.reportRows = page.locator('#spBody tr');
  }

  /** @param {string} menuId */
  async open(menuId) {
    await this.page.locator(`#erpMenuTree [data-menu-id="${menuId}"]`).click();
    await this.host.locator(`[data-screen="${menuId}"]`).waitFor();
  }

  /** @param {{from?: string, to?: string, brand?: string, mall?: string, status?: string}} f */
  async searchSales(f) {
    if (f.from !== undefined) await this.page.locator('#sdFrom').fill(f.from);
    if (f.to !== undefined) await this.page.locator('#sdTo').fill(f.to);
    if (f.brand !== undefined) await this.page.locator('#sdBrand').fill(f.brand);
    if (f.mall !== undefined) await this.page.locator('#sdMall').fill(f.mall);
    if (f.status !== undefined) await this.page.locator('#sdStatus').selectOption(f.status);
    await this.page.locator('[data-action="sd-search"]').click();
  }

  async presetDates() {
    return { from: await this.page.locator('#sdFrom').inputValue(), to: await this.page.locator('#sdTo').inputValue() };
  }

  /** Saves the summary as CSV and gives the download. */
  async saveSalesCsv() {
    const [download] = await Promise.all([this.page.waitForEvent('download'), this.page.locator('[data-action="sd-csv"]').click()]);
    return download;
  }

  async sendToSheet() {
    await this.page.locator('[data-action="sd-sheet"]').click();
  }

  /** @param {string} keyword */
  async searchReport(keyword) {
    await this.page.locator('#spKw').fill(keyword);
    await this.page.locator('[data-action="sp-search"]').click();
  }

  async saveReportCsv() {
    const [download] = await Promise.all([this.page.waitForEvent('download'), this.page.locator('[data-action="sp-csv"]').click()]);
    return download;
  }
}
