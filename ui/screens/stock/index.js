// The stock screen group: current stock with the all-mall forced sell-out, the assortment (main
// size) check and the option master. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';
import { selection } from './selection.js';

export { renderStockCurrent } from './current.js';
export { renderStockAssort } from './assort.js';
export { renderStockOptionMaster } from './option_master.js';

// The rows' buttons need no page-wide names: they reach their handlers through the delegated
// `data-action` dispatch. Only the product the stock list last chose stays readable page-wide.
Object.defineProperty(window, '__selectedOptionGID', { get: () => selection.gid, configurable: true });

loadScreenStyles(new URL('./stock.css', import.meta.url).pathname);
