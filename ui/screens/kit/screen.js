// DOM helpers of the screens: the render guard, check-all groups, per-screen stylesheets, CSV download.
import { byId, onAction } from '../../core/dom.js';
import { buildCsv } from '../../core/helpers.js';
import { tableBodyHtml } from './html.js';
import { FIRST_ROWS, tickAllRows } from './virtual_rows.js';

/**
 * A guard for one drawing of a screen: true while the host still shows this drawing. Take it at the
 * start of a renderer and test it after every wait, so a screen the user has left never draws over
 * the one now open.
 * @param {HTMLElement} host
 * @returns {() => boolean}
 */
export function screenGuard(host) {
  const token = host.dataset.screenToken;
  return () => host.dataset.screenToken === token && host.isConnected;
}

/**
 * Sets the inner markup of an element by id, only while the guard holds.
 * @param {() => boolean} live
 * @param {string} id
 * @param {string} html
 * @returns {boolean} whether it was drawn
 */
export function drawInto(live, id, html) {
  if (!live()) return false;
  const el = byId(id);
  if (!el) return false;
  el.innerHTML = html;
  return true;
}

onAction('change', 'kit-check-all', (el) => {
  const group = el.dataset.checkGroup ?? '';
  const on = /** @type {HTMLInputElement} */ (el).checked;
  for (const box of document.querySelectorAll(`input[data-check-item="${CSS.escape(group)}"]`)) {
    /** @type {HTMLInputElement} */ (box).checked = on;
  }
  // A long list ticks its rows out of view too.
  tickAllRows(group, on);
});

/**
 * The values of the ticked boxes of a group, in page order (a long list's ticks out of view are
 * its own: VirtualRows.tickedKeys).
 * @param {string} group
 * @returns {string[]}
 */
export function checkedValues(group) {
  const boxes = document.querySelectorAll(`input[data-check-item="${CSS.escape(group)}"]:checked`);
  return Array.from(boxes, (box) => /** @type {HTMLInputElement} */ (box).value);
}

/**
 * Adds a screen group's stylesheet to the page once (a file of the page's own origin, as the
 * page's security policy asks).
 * @param {string} href e.g. new URL('./orders.css', import.meta.url).pathname
 */
export function loadScreenStyles(href) {
  if (document.querySelector(`link[data-screen-css="${CSS.escape(href)}"]`)) return;
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  link.dataset.screenCss = href;
  document.head.appendChild(link);
}

/**
 * Saves rows as a CSV file, Excel-safe or for a program that imports it (see core/helpers.js).
 * @param {string} filename
 * @param {string[]} headers
 * @param {unknown[][]} rows
 * @param {import('../../core/helpers.js').CsvForm} [form]
 */
export function downloadCsv(filename, headers, rows, form = 'excel') {
  const blob = new Blob([buildCsv(headers, rows, form)], { type: 'text/csv;charset=utf-8;' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/**
 * The value of an input, select or text area by id ("" when absent).
 * @param {string} id
 * @returns {string}
 */
export function fieldValue(id) {
  const el = /** @type {HTMLInputElement|null} */ (byId(id));
  return el ? el.value : '';
}

const SLICE_OWNER = Symbol('sliceOwner');

/** Rows drawn per task after the first FIRST_ROWS (the same first slice as a long list's). */
export const ROWS_PER_SLICE = 300;

/**
 * Draws a table body of a few hundred rows in slices: the first rows at once, the rest a slice per
 * task appended to the one table, so the page answers between them. Stops when the guard fails (the
 * user left, or the list is drawn anew). Lists of thousands of rows draw only the rows near the
 * view instead (kit/virtual_rows.js).
 * @template T
 * @param {() => boolean} live
 * @param {string} id the tbody's id
 * @param {T[]} items
 * @param {(item: T, index: number) => string} rowHtml
 * @param {{colspan: number, emptyText: string, emptyClass?: string}} empty
 * @returns {Promise<void>} settles when every row is drawn (or drawing stopped)
 */
export function drawRowsInSlices(live, id, items, rowHtml, empty) {
  const el = byId(id);
  if (!el || !live()) return Promise.resolve();
  const drawing = Symbol('drawing');
  /** @type {any} */ (el)[SLICE_OWNER] = drawing;
  const current = () => live() && /** @type {any} */ (el)[SLICE_OWNER] === drawing;
  if (items.length === 0) {
    el.innerHTML = tableBodyHtml([], rowHtml, empty);
    return Promise.resolve();
  }
  let drawn = 0;
  return new Promise((resolve) => {
    const step = () => {
      if (!current()) {
        resolve(undefined);
        return;
      }
      const end = Math.min(items.length, drawn === 0 ? FIRST_ROWS : drawn + ROWS_PER_SLICE);
      const html = items.slice(drawn, end).map((item, i) => rowHtml(item, drawn + i)).join('');
      if (drawn === 0) el.innerHTML = html;
      else el.insertAdjacentHTML('beforeend', html);
      drawn = end;
      if (drawn >= items.length) resolve(undefined);
      else setTimeout(step, 0);
    };
    step();
  });
}
