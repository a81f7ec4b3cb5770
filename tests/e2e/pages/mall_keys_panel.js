// This PC's marketplace keys on the mall accounts screen: each account row's key cell and the key
// form. Selectors live here; actions are named after what staff do.
export class MallKeysPanel {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.form = page.locator('#mkForm');
    this.title = page.locator('#mkTitle');
    this.panel = page.locator('#mkPanel');
    this.fields = this.form.locator('input');
  }

  /** @param {string} account */
  cell(account) {
    return this.page.locator('#mlTbody tr').filter({ hasText: account }).locator('td.mk-cell');
  }

  /** @param {string} account */
  keysState(account) {
    return this.cell(account).locator('.mk-state');
  }

  /** @param {string} account */
  lastCollection(account) {
    return this.cell(account).locator('.mk-last');
  }

  /** @param {string} account */
  async openFor(account) {
    await this.cell(account).getByRole('button', { name: '마켓 API 키' }).click();
    await this.form.locator('input').first().waitFor();
  }

  /** @param {string} label */
  field(label) {
    return this.form.getByLabel(label, { exact: false });
  }

  /** @param {Record<string, string>} values by label */
  async enter(values) {
    for (const [label, value] of Object.entries(values)) await this.field(label).fill(value);
  }

  async save() {
    await this.page.locator('#btnSaveMallKeys').click();
  }

  async remove() {
    await this.page.locator('#btnRemoveMallKeys').click();
  }
}
