// The settings screen group: mall accounts and their API keys, warehouses and the sales sheet link,
// staff accounts and their menu grants. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';
import { renderSettingMalls } from './malls.js';
import { renderSettingWarehouses } from './warehouses.js';
import { applyDeptPresetToForm, renderSettingPermissions, selectStaffForEdit } from './permissions.js';

export { renderSettingMalls, renderSettingWarehouses, renderSettingPermissions };

// The page-global operations the permission screen's markup calls, as the rest of the page's globals.
Object.assign(/** @type {any} */ (globalThis), { applyDeptPresetToForm, selectStaffForEdit });

loadScreenStyles(new URL('./settings.css', import.meta.url).pathname);
