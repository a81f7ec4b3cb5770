// Which screen each menu opens: the screen table names the module of each screen group and the
// renderer in it. A group's module is imported the first time one of its menus opens, so the login
// view and the home screen load no screen code.
import { menuEntry } from '../core/menu.js';
import { LOADING_HTML, screenErrorHtml } from './templates.js';

/** @typedef {(host: HTMLElement, ...args: string[]) => void | Promise<void>} ScreenRenderer */
/** @typedef {{module: string, renderer: string, args?: readonly string[]}} ScreenRow */

// One module (a file or a folder's index.js) per screen group, relative to this file.
const ORDERS = './orders/index.js';
const PRODUCTS = './products/index.js';
const INTAKE = './intake/index.js';
const SALES = './sales/index.js';
const STOCK = './stock/index.js';
const DESIGN = './design/index.js';
const SETTINGS = './settings/index.js';

/** @type {(module: string, renderer: string, ...args: string[]) => ScreenRow} */
const row = (module, renderer, ...args) => Object.freeze({ module, renderer, args: Object.freeze(args) });

/** Menu id -> screen group module, renderer name and its extra argument; "home-worker" is the fixed home screen. */
export const SCREEN_TABLE = Object.freeze(/** @type {Record<string, ScreenRow>} */ ({
  'sales-daily': row(SALES, 'renderSalesDaily'),
  'sales-product-report': row(SALES, 'renderSalesProductReport'),
  'stock-current': row(STOCK, 'renderStockCurrent'),
  'stock-assort': row(STOCK, 'renderStockAssort'),
  'stock-option-master': row(STOCK, 'renderStockOptionMaster'),
  'prod-search': row(PRODUCTS, 'renderProdSearch'),
  'prod-bundle': row(PRODUCTS, 'renderProdBundle'),
  'prod-mall-edit': row(PRODUCTS, 'renderProdMallEdit'),
  'prod-mall-reg': row(PRODUCTS, 'renderProdMallReg'),
  'prod-unified-param': row(PRODUCTS, 'renderProdUnifiedParam'),
  'prod-bulk-edit': row(PRODUCTS, 'renderProdBulkEdit'),
  'prod-bulk-reg': row(INTAKE, 'renderProdBulkReg'),
  'prod-ai-class': row(INTAKE, 'renderProdAIClass'),
  'prod-transfer': row(INTAKE, 'renderProdTransfer'),
  'prod-qna-down': row(ORDERS, 'renderBoardDownload', 'QNA'),
  'order-search': row(ORDERS, 'renderOrderSearch'),
  'order-code-match': row(ORDERS, 'renderOrderCodeMatch', 'CODE'),
  'order-opt-match': row(ORDERS, 'renderOrderCodeMatch', 'OPTION'),
  'order-gift': row(ORDERS, 'renderOrderGift'),
  'order-dispatch': row(ORDERS, 'renderOrderDispatch'),
  'order-invoice': row(ORDERS, 'renderOrderInvoice'),
  'order-cancel': row(ORDERS, 'renderOrderCancel'),
  'order-return': row(ORDERS, 'renderOrderReturn'),
  'order-cs-down': row(ORDERS, 'renderBoardDownload', 'CS'),
  'design-thumb': row(DESIGN, 'renderDesignThumb'),
  'design-req-history': row(DESIGN, 'renderDesignReqHistory'),
  'design-deal-url': row(DESIGN, 'renderDesignDealUrl'),
  'design-inspect': row(DESIGN, 'renderDesignInspect'),
  'design-change-log': row(DESIGN, 'renderDesignChangeLog'),
  'setting-malls': row(SETTINGS, 'renderSettingMalls'),
  'setting-warehouses': row(SETTINGS, 'renderSettingWarehouses'),
  'setting-permissions': row(SETTINGS, 'renderSettingPermissions'),
}));

/** @type {Map<string, ScreenRenderer>} */
const registered = new Map();

/**
 * Makes a renderer available by its name, besides the named exports of the screen modules.
 * @param {string} name
 * @param {ScreenRenderer} renderer
 */
export function registerScreenRenderer(name, renderer) {
  registered.set(name, renderer);
}

/** @typedef {{importModule: (path: string) => Promise<Record<string, unknown>>}} ModuleLoader */

/** @type {ModuleLoader} */
const pageLoader = { importModule: (path) => import(path) };

/**
 * Builds the screen dispatch over a module loader, so tests can drive it without a browser.
 * @param {ModuleLoader} loader
 * @returns {(menuId: string, host: HTMLElement) => Promise<void>}
 */
export function createScreenDispatch(loader) {
  /** @type {Map<string, Promise<Record<string, unknown>>>} */
  const modules = new Map();
  let drawings = 0;

  /** @param {string} path */
  function loadModule(path) {
    let pending = modules.get(path);
    if (!pending) {
      // A failed import is tried again the next time the menu opens (the page may have been offline).
      pending = loader.importModule(path).catch((err) => {
        modules.delete(path);
        throw err;
      });
      modules.set(path, pending);
    }
    return pending;
  }

  return async function renderDynamicScreen(menuId, host) {
    // Every drawing carries its own token; renderers compare it (kit/screen.js screenGuard) after each
    // wait, so a screen the user has left never draws over the one now open.
    const token = String(++drawings);
    host.dataset.screenToken = token;
    const live = () => host.dataset.screenToken === token;
    host.innerHTML = LOADING_HTML;
    const entry = menuEntry(menuId);
    const screen = /** @type {Record<string, ScreenRow>} */ (SCREEN_TABLE)[menuId];
    try {
      if (!screen) throw new Error(`no screen for menu ${menuId}`);
      const mod = await loadModule(screen.module);
      if (!live()) return;
      const found = registered.get(screen.renderer) ?? mod[screen.renderer];
      if (typeof found !== 'function') throw new Error(`${screen.module} has no ${screen.renderer}`);
      await /** @type {ScreenRenderer} */ (found)(host, ...screen.args ?? []);
    } catch (err) {
      if (live()) host.innerHTML = screenErrorHtml(entry.title, err);
      console.error(`screen ${menuId}:`, err);
    }
  };
}

export const renderDynamicScreen = createScreenDispatch(pageLoader);
