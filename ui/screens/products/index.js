// The product master and listing screen group: search, bundles, mall prices, templates, listing
// job and bulk edit. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';

export { renderProdSearch } from './search.js';
export { renderProdBundle } from './bundle.js';
export { renderProdMallEdit } from './mall_edit.js';
export { renderProdUnifiedParam } from './unified_param.js';
export { renderProdMallReg } from './mall_reg.js';
export { renderProdBulkEdit } from './bulk_edit.js';

loadScreenStyles(new URL('./products.css', import.meta.url).pathname);
