// The warehouse a screen shows for a product: the warehouse rule with the overrides this workstation
// keeps in its local state. Apart from core/state.js so the login view does not load the rule.
import { erp } from '../../core/state.js';
import { inferWarehouse } from '../../core/warehouse_rules.js';

/**
 * @param {string} gid
 * @param {string} model
 * @param {string} brand
 */
export function inferWhClient(gid, model, brand) {
  const overrides = erp.state.warehouseOverrides;
  return inferWarehouse(gid, model, brand, overrides && typeof overrides === 'object' ? overrides : {});
}
