// Which renderer draws each menu's screen; screens of later versions show a "not yet available" panel.
import { menuEntry } from '../core/menu.js';
import { LOADING_HTML, notYetAvailableHtml } from './templates.js';

/** @typedef {(host: HTMLElement, ...args: string[]) => void | Promise<void>} ScreenRenderer */

/** Menu id -> renderer name and its extra argument; "home-worker" is the fixed home screen. */
export const SCREEN_TABLE = Object.freeze({
  'sales-daily': ['renderSalesDaily'],
  'sales-product-report': ['renderSalesProductReport'],
  'stock-current': ['renderStockCurrent'],
  'stock-assort': ['renderStockAssort'],
  'stock-option-master': ['renderStockOptionMaster'],
  'prod-search': ['renderProdSearch'],
  'prod-bundle': ['renderProdBundle'],
  'prod-mall-edit': ['renderProdMallEdit'],
  'prod-mall-reg': ['renderProdMallReg'],
  'prod-unified-param': ['renderProdUnifiedParam'],
  'prod-bulk-edit': ['renderProdBulkEdit'],
  'prod-bulk-reg': ['renderProdBulkReg'],
  'prod-ai-class': ['renderProdAIClass'],
  'prod-transfer': ['renderProdTransfer'],
  'prod-qna-down': ['renderBoardDownload', 'QNA'],
  'order-search': ['renderOrderSearch'],
  'order-code-match': ['renderOrderCodeMatch', 'CODE'],
  'order-opt-match': ['renderOrderCodeMatch', 'OPTION'],
  'order-gift': ['renderOrderGift'],
  'order-dispatch': ['renderOrderDispatch'],
  'order-invoice': ['renderOrderInvoice'],
  'order-cancel': ['renderOrderCancel'],
  'order-return': ['renderOrderReturn'],
  'order-cs-down': ['renderBoardDownload', 'CS'],
  'design-thumb': ['renderDesignThumb'],
  'design-req-history': ['renderDesignReqHistory'],
  'design-deal-url': ['renderDesignDealUrl'],
  'design-inspect': ['renderDesignInspect'],
  'design-change-log': ['renderDesignChangeLog'],
  'setting-malls': ['renderSettingMalls'],
  'setting-warehouses': ['renderSettingWarehouses'],
  'setting-permissions': ['renderSettingPermissions'],
});

/** @type {Map<string, ScreenRenderer>} */
const renderers = new Map();

/**
 * Makes a renderer available by its name (screen modules call this as they arrive).
 * @param {string} name
 * @param {ScreenRenderer} renderer
 */
export function registerScreenRenderer(name, renderer) {
  renderers.set(name, renderer);
}

/**
 * @param {string} menuId
 * @param {HTMLElement} host
 */
export async function renderDynamicScreen(menuId, host) {
  host.innerHTML = LOADING_HTML;
  const row = /** @type {Record<string, readonly string[]>} */ (SCREEN_TABLE)[menuId];
  const renderer = row ? renderers.get(row[0]) : undefined;
  if (!row || !renderer) {
    host.innerHTML = notYetAvailableHtml(menuEntry(menuId));
    return;
  }
  await renderer(host, ...row.slice(1));
}
