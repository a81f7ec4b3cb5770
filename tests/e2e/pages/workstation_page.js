// The workstation shell: header, sidebar menu tree, preview bar and the breadcrumb.
export class WorkstationPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.view = page.locator('#viewWorkstation');
    this.departmentBadge = page.locator('#staffDeptBadge');
    this.nameLine = page.locator('#staffNameDisplay');
    this.menuCount = page.locator('#cAllowedMenuCount');
    this.menuEntries = page.locator('#erpMenuTree [data-action="open-menu"]');
    this.activeTitle = page.locator('#activeMenuTitle');
    this.previewBar = page.locator('#adminRolePreviewBar');
    this.resetPreviewButton = page.locator('#btnResetPreviewPerm');
    this.notice = page.locator('#globalActionToast');
    this.screenHost = page.locator('#dynamicErpScreenHost');
    this.modeBadge = page.locator('#headerModeBadge');
  }

  /** @param {string} text */
  async searchMenus(text) {
    await this.page.locator('#menuQuickSearch').fill(text);
  }

  /** @param {'전체' | '영업' | 'CS' | '디자인'} department */
  async previewAs(department) {
    await this.previewBar.getByRole('button', { name: department, exact: true }).click();
  }

  async endPreview() {
    await this.resetPreviewButton.click();
  }

  /** @param {string} title */
  async openMenu(title) {
    await this.menuEntries.filter({ hasText: title }).click();
  }

  async menuTitles() {
    return this.page.locator('#erpMenuTree .menu-item-title').allTextContents();
  }

  async switchModeQuickly() {
    await this.page.locator('#btnSwitchModeQuick').click();
  }

  async logOut() {
    await this.page.locator('#btnStaffLogout').click();
  }
}
