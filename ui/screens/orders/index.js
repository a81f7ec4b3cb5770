// The order and customer-service screen group: search, matching, gifts, dispatch, invoices, cancel,
// returns and the monthly report downloads. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';

export { renderOrderSearch } from './search.js';
export { renderOrderCodeMatch } from './matching.js';
export { renderOrderGift } from './gift.js';
export { renderOrderDispatch } from './dispatch_screen.js';
export { renderOrderInvoice } from './invoice.js';
export { renderOrderCancel } from './cancel.js';
export { renderOrderReturn } from './returns.js';
export { renderBoardDownload } from './board_download.js';

loadScreenStyles(new URL('./orders.css', import.meta.url).pathname);
