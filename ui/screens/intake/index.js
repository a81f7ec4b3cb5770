// The product intake screen group: bulk registration (packing lists and pasted lines), category
// suggestion and the transfer queue. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';

export { renderProdBulkReg } from './bulk_reg.js';
export { renderProdAIClass } from './ai_class.js';
export { renderProdTransfer } from './transfer.js';

loadScreenStyles(new URL('./intake.css', import.meta.url).pathname);
