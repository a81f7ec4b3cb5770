// The home screen: collector panel, barcode scan form and the order table.
export class HomePage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.screen = page.locator('#screen-home-worker');
    this.terminal = page.locator('#workerTerminal');
    this.terminalLines = page.locator('#workerTerminal .terminal-line');
    this.countdown = page.locator('#workerCountdown');
    this.ordersCounter = page.locator('#workerOrdersTotal');
    this.statusText = page.locator('#workerStatusText');
    this.lastSync = page.locator('#workerLastSync');
    this.pending = page.locator('#workerPending');
    this.triggerButton = page.locator('#btnTriggerSyncNow');
    this.history = page.locator('#scanHistoryBox .history-item');
    this.orderRows = page.locator('#cOrdersTbody tr');
    this.orderField = page.locator('#scanOrderId');
    this.trackingField = page.locator('#scanTracking');
    this.supportBundleLink = page.locator('#btnSupportBundle');
  }

  /** Saves the support file; resolves to the browser's download. */
  async saveSupportBundle() {
    const download = this.page.waitForEvent('download');
    await this.supportBundleLink.click();
    return download;
  }

  async collectNow() {
    await this.triggerButton.click();
  }

  /** @param {string} label "1분" ... "일시정지" */
  async chooseInterval(label) {
    await this.page.locator('[data-action="set-interval"]', { hasText: label }).click();
  }

  /** @param {string} label */
  intervalButton(label) {
    return this.page.locator('[data-action="set-interval"]', { hasText: label });
  }

  /** @param {number} row */
  async pickOrderForScan(row) {
    const id = await this.orderRows.nth(row).locator('td').first().innerText();
    await this.orderRows.nth(row).getByRole('button', { name: '스캔창 선택' }).click();
    return id.trim();
  }

  /** @param {string} tracking */
  async scanTracking(tracking) {
    await this.trackingField.fill(tracking);
    await this.trackingField.press('Enter');
  }

  /** @param {string} orderId @param {string} tracking */
  async scan(orderId, tracking) {
    await this.orderField.fill(orderId);
    await this.scanTracking(tracking);
  }
}
