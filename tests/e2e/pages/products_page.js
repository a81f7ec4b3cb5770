// The product master, listing and intake screens. Selectors live here; actions are named after
// what staff do.
export class ProductsPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.host = page.locator('#dynamicErpScreenHost');
    this.notice = page.locator('#globalActionToast');
    this.searchRows = page.locator('#pdBody tr');
    this.optionRows = page.locator('#dlOptionRows tr');
    this.bundleRows = page.locator('#dlListBody tr');
    this.summary = page.locator('#cliPkSummary');
    this.queueRows = page.locator('#tqBody tr');
    this.classRows = page.locator('#acBody tr');
  }

  /** @param {string} menuId */
  async open(menuId) {
    await this.page.locator(`#erpMenuTree [data-menu-id="${menuId}"]`).click();
    await this.host.locator(`[data-screen="${menuId}"]`).waitFor();
  }

  /** @param {{keyword?: string, warehouse?: string}} f */
  async searchProducts(f) {
    if (f.keyword !== undefined) await this.page.locator('#pdKw').fill(f.keyword);
    if (f.warehouse !== undefined) await this.page.locator('#pdWhFilter').selectOption(f.warehouse);
    await this.page.locator('[data-action="pd-search"]').click();
  }

  /** @param {number} row @param {string} text */
  async typeOptionName(row, text) {
    await this.optionRows.nth(row).locator('[data-option-name]').fill(text);
  }

  /** @param {number} row */
  bytePill(row) {
    return this.optionRows.nth(row).locator('[data-byte-pill]');
  }

  /** @param {string} code */
  async saveBundle(code) {
    await this.page.locator('#dlCode').fill(code);
    await this.page.locator('[data-action="dl-save"]').click();
  }

  /** @param {string} text */
  async sendPrices(text) {
    await this.page.locator('#bulkPriceInput').fill(text);
    await this.page.locator('[data-action="me-apply"]').click();
  }

  /** @param {string} gids */
  async runListing(gids) {
    await this.page.locator('#mrGids').fill(gids);
    await this.page.locator('[data-action="mr-run"]').click();
  }

  /** @param {string} text */
  async saveBulkEdit(text) {
    await this.page.locator('#beRows').fill(text);
    await this.page.locator('[data-action="be-save"]').click();
  }

  /** @param {string[]} files */
  async uploadPackingLists(files) {
    await this.page.locator('#cliPkFiles').setInputFiles(files);
  }

  async commitPackingList() {
    await this.page.locator('[data-action="pk-commit"]').click();
  }

  /** @param {string} text */
  async registerLines(text) {
    await this.page.locator('#brRows').fill(text);
    await this.page.locator('[data-action="br-run"]').click();
  }
}
