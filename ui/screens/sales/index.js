// The sales screen group: the sales summary with its KPI boxes and the per-product sell-out
// forecast. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';

export { renderSalesDaily } from './daily.js';
export { renderSalesProductReport } from './product_report.js';

loadScreenStyles(new URL('./sales.css', import.meta.url).pathname);
