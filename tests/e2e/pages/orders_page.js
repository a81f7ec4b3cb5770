// The order and customer-service screens: search, matching, gifts, dispatch, invoices, cancel,
// returns and the report downloads. Selectors live here; actions are named after what staff do.
export class OrdersPage {
  /** @param {import('@playwright/test').Page} page */
  constructor(page) {
    this.page = page;
    this.host = page.locator('#dynamicErpScreenHost');
    this.notice = page.locator('#globalActionToast');
    this.searchRows = page.locator('#osBody tbody tr');
    this.dispatchRows = page.locator('#dpBody tbody tr');
    this.claimRows = page.locator('#rtBody tr');
    this.ruleRows = page.locator('#mcRules tr');
    this.waitingLine = page.locator('#mcWaiting');
    this.monthField = page.locator('#bdMonth');
    this.confirmDialog = page.locator('dialog.confirm-dialog');
  }

  /** @param {string} menuId */
  async open(menuId) {
    await this.page.locator(`#erpMenuTree [data-menu-id="${menuId}"]`).click();
    await this.host.locator('[data-screen]').waitFor();
  }

  /** @param {string} orderId */
  searchRow(orderId) {
    return this.page.locator(`#osBody tr[data-order-id="${orderId}"]`);
  }

  /** @param {string} orderId */
  dispatchRow(orderId) {
    return this.page.locator(`#dpBody tr[data-order-id="${orderId}"]`);
  }

  /**
   * Whether the order is in a long list (osBody, dpBody): these draw only the rows near the view, so
   * the list is scrolled from the top until the order's row is drawn (then left in view) or the end
   * is reached. Every row counts, as it does for staff scrolling through it.
   * @param {string} bodyId @param {string} orderId
   * @returns {Promise<boolean>}
   */
  listed(bodyId, orderId) {
    return this.page.evaluate(async ({ bodyId, orderId }) => {
      const body = /** @type {HTMLElement} */ (document.getElementById(bodyId));
      const scroller = /** @type {HTMLElement} */ (body.closest('.screen-table'));
      const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      scroller.scrollTop = 0;
      await frame();
      for (;;) {
        const row = body.querySelector(`tr[data-order-id="${CSS.escape(orderId)}"]`);
        if (row) {
          row.scrollIntoView({ block: 'center' });
          await frame();
          return true;
        }
        if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1) return false;
        scroller.scrollTop += Math.max(40, scroller.clientHeight - 80);
        await frame();
      }
    }, { bodyId, orderId });
  }

  /** @param {string} orderId */
  inSearch(orderId) {
    return this.listed('osBody', orderId);
  }

  /** @param {string} orderId */
  inDispatch(orderId) {
    return this.listed('dpBody', orderId);
  }

  /** How many orders a long list holds, drawn or not. @param {string} bodyId */
  async rowCount(bodyId) {
    return Number(await this.page.locator(`#${bodyId}`).getAttribute('data-row-count'));
  }

  /** @param {string} keyword @param {string} [status] */
  async search(keyword, status = 'ALL') {
    await this.page.locator('#osKw').fill(keyword);
    await this.page.locator('#osStatus').selectOption(status);
    await this.page.locator('[data-action="os-search"]').click();
  }

  /** @param {string} text */
  async saveMemos(text) {
    await this.page.locator('[data-action="os-toggle-memo"]').click();
    await this.page.locator('#memoBulkText').fill(text);
    await this.page.locator('[data-action="os-save-memos"]').click();
  }

  /** @param {string} ids @param {string} gid @param {string} [qty] */
  async addGifts(ids, gid, qty = '1') {
    await this.page.locator('#gfOrderIds').fill(ids);
    await this.page.locator('#gfGid').fill(gid);
    await this.page.locator('#gfQty').fill(qty);
    await this.page.locator('[data-action="gf-run"]').click();
  }

  /** @param {string} mall @param {string} code @param {string} target */
  async saveMatchRule(mall, code, target) {
    await this.page.locator('#mcMall').fill(mall);
    await this.page.locator('#mcMallCode').fill(code);
    await this.page.locator('#mcTargetGid').fill(target);
    await this.page.locator('[data-action="mc-save"]').click();
  }

  /** Ticks only the given orders of the dispatch list, scrolling to each. @param {string[]} ids */
  async tickOnly(ids) {
    await this.page.locator('input[data-check-group="dp"]').setChecked(false);
    for (const id of ids) {
      if (!(await this.inDispatch(id))) throw new Error(`${id} is not in the dispatch list`);
      await this.dispatchRow(id).locator('input[type="checkbox"]').check();
    }
  }

  /** Answers the page's question before a bulk action: go ahead, or 취소. @param {boolean} yes */
  async answerConfirmation(yes) {
    await this.confirmDialog.locator(yes ? '.btn-danger' : '.btn:not(.btn-danger)').click();
  }

  async closeSoldOut() {
    await this.page.locator('[data-action="dp-soldout"]').click();
  }

  /** @param {'excel'|'import'} [form] the sheet for Excel, or for a warehouse system that imports it */
  async confirmDispatch(form = 'excel') {
    await this.page.locator(form === 'import' ? '[data-action="dp-confirm-import"]' : '[data-action="dp-confirm"]').click();
  }

  /** @param {string} warehouse */
  async extractFor(warehouse) {
    await this.page.locator('#dpWh').selectOption(warehouse);
    await this.page.locator('[data-action="dp-extract"]').click();
  }

  /** @param {string} lines @param {'register' | 'modify' | 'cancel'} action */
  async sendInvoices(lines, action) {
    await this.page.locator('#invBulkRows').fill(lines);
    await this.page.locator(`[data-action="inv-${action}"]`).click();
  }

  /** @param {string} ids @param {'withdraw' | 'cancel'} action */
  async cancelOrders(ids, action) {
    await this.page.locator('#cnOrderIds').fill(ids);
    await this.page.locator(`[data-action="cn-${action}"]`).click();
  }

  /** @param {string} lines */
  async submitReturns(lines) {
    await this.page.locator('#rtRows').fill(lines);
    await this.page.locator('[data-action="rt-submit"]').click();
  }

  /** @param {string} month "YYYY-MM" */
  async downloadReport(month) {
    await this.monthField.fill(month);
    await this.page.locator('[data-action="bd-download"]').click();
  }

  /**
   * What a long list shows: its row count, scroll position, the rows drawn and which of them are
   * ticked, and the check-all box (for comparing before and after a load).
   * @param {string} bodyId
   */
  listShown(bodyId) {
    return this.page.evaluate((bodyId) => {
      const body = /** @type {HTMLElement} */ (document.getElementById(bodyId));
      const scroller = /** @type {HTMLElement} */ (body.closest('.screen-table'));
      const rows = Array.from(body.querySelectorAll('tr[data-order-id]'), (tr) => /** @type {HTMLElement} */ (tr).dataset.orderId);
      const ticked = Array.from(body.querySelectorAll('input[data-check-item]:checked'), (box) => /** @type {HTMLInputElement} */ (box).value);
      const all = scroller.querySelector('input.check-all');
      return { rowCount: body.dataset.rowCount ?? null, scrollTop: scroller.scrollTop, rows, ticked, checkAll: all instanceof HTMLInputElement ? all.checked : null };
    }, bodyId);
  }

  /** Scrolls a long list to `top` and waits for the rows there. @param {string} bodyId @param {number} top */
  async scrollList(bodyId, top) {
    await this.page.evaluate(async ({ bodyId, top }) => {
      const scroller = /** @type {HTMLElement} */ (document.getElementById(bodyId)?.closest('.screen-table'));
      scroller.scrollTop = top;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, { bodyId, top });
  }

  /**
   * The next order list answer comes in two parts: 60 orders (copies of the cloud's order drawn
   * first in the body, ids E2E-CUT-nnnn), then, once their first rows are drawn in the body, an
   * ending that breaks it: the answer cut short inside an order (`cut`), text after the document
   * that makes it no JSON (`not-json`) or a connection that breaks (`error`). `cutAfterRows` tells
   * whether the first rows were drawn before the ending came.
   * @param {string} bodyId @param {'cut'|'not-json'|'error'} ending
   */
  async breakNextOrderAnswer(bodyId, ending) {
    await this.page.evaluate(({ bodyId, ending }) => {
      const w = /** @type {any} */ (window);
      const realFetch = window.fetch;
      w.cutAfterRows = false;
      window.fetch = async (input, init) => {
        const url = input instanceof Request ? input.url : String(input);
        if (!url.includes('/api/v1/orders?status=ALL')) return realFetch(input, init);
        window.fetch = realFetch;
        const real = await (await realFetch(input, init)).json();
        const body = /** @type {HTMLElement} */ (document.getElementById(bodyId));
        const shownId = /** @type {HTMLElement|null} */ (body.querySelector('tr[data-order-id]'))?.dataset.orderId;
        const template = real.orders.find((/** @type {any} */ o) => o.order_id === shownId) ?? real.orders[0];
        const copies = Array.from({ length: 60 }, (_, i) => ({ ...template, order_id: `E2E-CUT-${String(i).padStart(4, '0')}` }));
        const text = new TextEncoder();
        const stream = new ReadableStream({
          start(controller) {
            controller.enqueue(text.encode(`{"ok":true,"orders":${JSON.stringify(copies).slice(0, -1)},`));
            const started = performance.now();
            const waitForRows = () => {
              const drawn = body.querySelector('tr[data-order-id^="E2E-CUT-"]') !== null;
              if (!drawn && performance.now() - started < 5000) {
                setTimeout(waitForRows, 20);
                return;
              }
              w.cutAfterRows = drawn;
              if (ending === 'error') {
                controller.error(new TypeError('connection broken'));
                return;
              }
              const one = JSON.stringify({ ...template, order_id: 'E2E-CUT-LAST' });
              controller.enqueue(text.encode(ending === 'cut' ? one.slice(0, 20) : `${one}]} and more`));
              controller.close();
            };
            waitForRows();
          },
        });
        return new Response(stream, { status: 200, headers: { 'Content-Type': 'application/json' } });
      };
    }, { bodyId, ending });
  }

  /** Whether the broken answer's first rows were drawn before its ending came. */
  cutAfterRows() {
    return this.page.evaluate(() => Boolean(/** @type {any} */ (window).cutAfterRows));
  }
}
