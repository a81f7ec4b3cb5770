// Every picture the guides use: the screen it shows and the window widths it is taken at. The
// product supports 1440x900 and 1280x720; a screen whose layout changes between them is taken at
// both. A picture is written as docs/images/<name>-<width>.png.
/** @typedef {{name: string, menu: string|null, widths: number[], ready?: string}} Shot */

export const SIZES = /** @type {Record<number, {width: number, height: number}>} */ ({
  1440: { width: 1440, height: 900 },
  1280: { width: 1280, height: 720 },
});

/** @type {Shot[]} */
export const SHOTS = [
  { name: 'login', menu: null, widths: [1440] },
  { name: 'home', menu: 'home-worker', widths: [1440, 1280], ready: '#workerTerminal .terminal-line' },
  { name: 'order-search', menu: 'order-search', widths: [1440, 1280] },
  { name: 'order-dispatch', menu: 'order-dispatch', widths: [1440] },
  { name: 'order-invoice', menu: 'order-invoice', widths: [1440] },
  { name: 'order-cancel', menu: 'order-cancel', widths: [1440] },
  { name: 'order-return', menu: 'order-return', widths: [1440] },
  { name: 'stock-current', menu: 'stock-current', widths: [1440] },
  { name: 'sales-daily', menu: 'sales-daily', widths: [1440] },
  { name: 'sales-product-report', menu: 'sales-product-report', widths: [1440] },
  { name: 'prod-search', menu: 'prod-search', widths: [1440] },
  { name: 'prod-transfer', menu: 'prod-transfer', widths: [1440] },
  { name: 'design-req-history', menu: 'design-req-history', widths: [1440] },
  { name: 'setting-malls', menu: 'setting-malls', widths: [1440] },
  { name: 'setting-warehouses', menu: 'setting-warehouses', widths: [1440] },
  { name: 'setting-permissions', menu: 'setting-permissions', widths: [1440, 1280] },
];

/** The file names the shot list makes. */
export function pictureNames() {
  return SHOTS.flatMap((s) => s.widths.map((w) => `${s.name}-${w}.png`));
}
