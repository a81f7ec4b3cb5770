// The stock screens: current stock with the forced sell-out, the assortment check and the option
// master. Selectors live here; actions are named after what staff do.
export class StockPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.host = page.locator('#dynamicErpScreenHost');
    this.notice = page.locator('#globalActionToast');
    this.stockRows = page.locator('#scBody tr');
    this.confirmDialog = page.locator('dialog.confirm-dialog');
    this.ruleRows = page.locator('#saRules tr');
    this.assortBadge = page.locator('#saBadge');
    this.assortLabel = page.locator('#saLabel');
    this.assortRows = page.locator('#saBody tr');
    this.optionPanel = page.locator('#smPanel');
    this.optionRows = page.locator('#smOptions tr');
    this.detailFrame = page.locator('#smPanel iframe.desc-frame');
  }

  /** @param {string} menuId */
  async open(menuId) {
    await this.page.locator(`#erpMenuTree [data-menu-id="${menuId}"]`).click();
    await this.host.locator(`[data-screen="${menuId}"]`).waitFor();
  }

  /** @param {string} gid */
  stockRow(gid) {
    return this.page.locator(`#scBody tr[data-gid="${gid}"]`);
  }

  /** @param {string} keyword @param {{warehouse?: string, stock?: string}} [choices] */
  async searchStock(keyword, { warehouse = 'ALL', stock = 'ALL' } = {}) {
    await this.page.locator('#scKw').fill(keyword);
    await this.page.locator('#scWh').selectOption(warehouse);
    await this.page.locator('#scStock').selectOption(stock);
    await this.page.locator('[data-action="sc-search"]').click();
  }

  /** @param {string} gid */
  async tick(gid) {
    await this.stockRow(gid).locator('input[type="checkbox"]').check();
  }

  async askForcedSellOut() {
    await this.page.locator('[data-action="sc-soldout"]').click();
  }

  /** @param {boolean} yes */
  async answerConfirmation(yes) {
    await this.confirmDialog.getByRole('button', { name: yes ? /강제품절/ : '취소' }).click();
  }

  /** @param {string} gid */
  async inspectOptions(gid) {
    await this.stockRow(gid).getByRole('button', { name: '옵션재고 보기' }).click();
    await this.host.locator('[data-screen="stock-option-master"]').waitFor();
  }

  /** @param {{gender?: string, category: string, keywords?: string, sizes: string}} rule */
  async saveRule(rule) {
    await this.page.locator('#saGender').fill(rule.gender ?? '');
    await this.page.locator('#saCategory').fill(rule.category);
    await this.page.locator('#saKeywords').fill(rule.keywords ?? '');
    await this.page.locator('#saSizes').fill(rule.sizes);
    await this.page.locator('[data-action="sa-save"]').click();
  }

  /** @param {number} index */
  async checkRule(index) {
    await this.ruleRows.nth(index).getByRole('button', { name: '아소트 점검' }).click();
  }

  /** @param {number} index */
  async deleteRule(index) {
    await this.ruleRows.nth(index).getByRole('button', { name: '삭제' }).click();
  }

  /** @param {string} code */
  async lookUpProduct(code) {
    await this.page.locator('#smGid').fill(code);
    await this.page.locator('[data-action="sm-load"]').click();
  }

  async productCode() {
    return this.page.locator('#smGid').inputValue();
  }

  /** @param {string} goid */
  stockInput(goid) {
    return this.page.locator(`input[data-stock-goid="${goid}"]`);
  }

  /** @param {string} goid @param {string} value */
  async setOptionStock(goid, value) {
    await this.stockInput(goid).fill(value);
    await this.page.locator(`[data-action="sm-save"][data-goid="${goid}"]`).click();
  }
}
