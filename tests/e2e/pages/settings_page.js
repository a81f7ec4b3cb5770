// The settings screens: mall accounts, warehouses and the sheet link, staff accounts and grants.
// Selectors live here; actions are named after what staff do.
export class SettingsPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.host = page.locator('#dynamicErpScreenHost');
    this.notice = page.locator('#globalActionToast');
    this.mallRows = page.locator('#mlTbody tr');
    this.mallKey = page.locator('#mlKey');
    this.warehouseRows = page.locator('#whTbody tr');
    this.sheetKey = page.locator('#gsJson');
    this.accountRows = page.locator('#permUsersTbody tr');
    this.editorTitle = page.locator('#permEditorTitle');
    this.userIdField = page.locator('#pmUserId');
    this.departmentField = page.locator('#pmDept');
    this.menuBoxes = page.locator('#permCheckboxesHost input[type="checkbox"]');
    this.supportBundleLink = page.locator('#btnSupportBundleSettings');
  }

  /** Saves the support file from the staff accounts screen; resolves to the browser's download. */
  async saveSupportBundle() {
    const download = this.page.waitForEvent('download');
    await this.supportBundleLink.click();
    return download;
  }

  /** @param {string} menuId */
  async open(menuId) {
    await this.page.locator(`#erpMenuTree [data-menu-id="${menuId}"]`).click();
    await this.host.locator(`[data-screen="${menuId}"]`).waitFor();
  }

  /** @param {string} name */
  mallRow(name) {
    return this.mallRows.filter({ hasText: name });
  }

  /** @param {{name: string, platform: string, sellerId: string, key: string}} m */
  async saveMall({ name, platform, sellerId, key }) {
    await this.page.locator('#mlName').fill(name);
    await this.page.locator('#mlScm').fill(platform);
    await this.page.locator('#mlId').fill(sellerId);
    await this.mallKey.fill(key);
    await this.page.locator('#btnSaveMallAcct').click();
  }

  /** @param {{code: string, name: string, system?: string}} w */
  async addWarehouse({ code, name, system = '' }) {
    await this.page.locator('#whCode').fill(code);
    await this.page.locator('#whName').fill(name);
    await this.page.locator('#whSys').fill(system);
    await this.page.locator('#btnAddWh').click();
  }

  /** @param {{url: string, tab: string, key: string}} s */
  async saveSheetLink({ url, tab, key }) {
    await this.page.locator('#gsUrl').fill(url);
    await this.page.locator('#gsTab').fill(tab);
    await this.sheetKey.fill(key);
    await this.page.locator('#btnSaveGsheet').click();
  }

  async startNewAccount() {
    await this.page.locator('#btnNewStaffForm').click();
  }

  /** @param {'영업 기본세트' | 'CS 기본세트' | '디자인 기본세트' | '전체선택'} label */
  async applyPreset(label) {
    await this.page.getByRole('button', { name: label, exact: true }).click();
  }

  /** @param {{id?: string, password?: string, name?: string, department?: string}} a */
  async fillAccount({ id, password, name, department }) {
    if (id !== undefined) await this.userIdField.fill(id);
    if (password !== undefined) await this.page.locator('#pmPass').fill(password);
    if (name !== undefined) await this.page.locator('#pmName').fill(name);
    if (department !== undefined) await this.departmentField.selectOption(department);
  }

  /** @param {string} menuId @param {boolean} on */
  async setMenuBox(menuId, on) {
    await this.page.locator(`#permCheckboxesHost input[value="${menuId}"]`).setChecked(on);
  }

  async clearMenuBoxes() {
    for (const box of await this.menuBoxes.all()) await box.setChecked(false);
  }

  async tickedMenus() {
    return this.page.locator('#permCheckboxesHost input[type="checkbox"]:checked').evaluateAll((els) => els.map((el) => /** @type {HTMLInputElement} */ (el).value));
  }

  /** @param {string} userId */
  async editAccount(userId) {
    await this.accountRows.filter({ hasText: userId }).getByRole('button', { name: '권한수정' }).click();
  }

  async saveAccount() {
    await this.page.locator('#btnSaveStaffPerm').click();
  }

  async previewTicked() {
    await this.page.locator('#btnPreviewSelectedStaff').click();
  }
}
