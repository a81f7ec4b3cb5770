// The stock screen group: current stock with the all-mall forced sell-out, the assortment (main
// size) check and the option master. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';
import { deleteAssortRule, runAssortCheck } from './assort.js';
import { inspectSingleOption } from './current.js';
import { saveSingleOptionStock } from './option_master.js';
import { selection } from './selection.js';

export { renderStockCurrent } from './current.js';
export { renderStockAssort } from './assort.js';
export { renderStockOptionMaster } from './option_master.js';

// The page-wide names that rows and other code call these by.
Object.assign(window, { inspectSingleOption, runAssortCheck, deleteAssortRule, saveSingleOptionStock });
Object.defineProperty(window, '__selectedOptionGID', { get: () => selection.gid, configurable: true });

loadScreenStyles(new URL('./stock.css', import.meta.url).pathname);
