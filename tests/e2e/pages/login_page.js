// The login view: what a staff member fills in and sees before the workstation opens.
export class LoginPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.view = page.locator('#viewLogin');
    this.userField = page.locator('#cUser');
    this.passwordField = page.locator('#cPass');
    this.keepLogin = page.locator('#rememberMe');
    this.error = page.locator('#cLoginError');
    this.submitButton = page.getByRole('button', { name: '🚀 출근 인증 및 업무 화면 열기' });
    this.quickAdminButton = page.locator('#btnQuickAdmin');
  }

  async open() {
    await this.page.goto('/');
    await this.page.locator('html[data-ready="true"]').waitFor();
  }

  /** Reloads the window the way a restart of the program does, and waits until the page has started. */
  async reopen() {
    await this.page.reload();
    await this.page.locator('html[data-ready="true"]').waitFor();
  }

  /**
   * @param {string} id
   * @param {string} password
   * @param {{mode?: 'TEST' | 'PROD', keep?: boolean}} [choices]
   */
  async logIn(id, password, { mode = 'TEST', keep = true } = {}) {
    await this.userField.fill(id);
    await this.passwordField.fill(password);
    await this.page.locator(mode === 'PROD' ? '#modeCardProd' : '#modeCardTest').click();
    await this.keepLogin.setChecked(keep);
    await this.submitButton.click();
  }

  async useQuickAdmin() {
    await this.quickAdminButton.click();
  }

  async storedSession() {
    return this.page.evaluate(() => ({
      localToken: localStorage.getItem('orbex_staff_token'),
      localUser: localStorage.getItem('orbex_staff_user'),
      sessionToken: sessionStorage.getItem('orbex_staff_token'),
    }));
  }
}
