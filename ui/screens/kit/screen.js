// DOM helpers of the screens: the render guard, check-all groups, per-screen stylesheets, CSV download.
import { byId, downloadCSV, onAction } from '../../core/dom.js';
import { tableBodyHtml } from './html.js';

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
});

/**
 * The values of the ticked boxes of a group, in page order.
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
 * Saves rows as an Excel-safe CSV file (see core/csv.js).
 * @param {string} filename
 * @param {string[]} headers
 * @param {unknown[][]} rows
 */
export function downloadCsv(filename, headers, rows) {
  downloadCSV(filename, headers, rows);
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

/** Rows drawn in the first task, so the first rows show at once; the rest follow in slices. */
export const FIRST_ROWS = 50;
export const ROWS_PER_SLICE = 300;
/** The longest a slice spends picking its rows from the source before it draws what it has. */
export const PICK_BUDGET_MS = 40;

/**
 * Draws a long table body in slices: the first rows at once, the rest a slice per task, so a list
 * of thousands of orders shows its first rows at once and never blocks the page for long. Stops
 * when the guard fails (the user left, or the list is drawn anew).
 * @template T
 * @param {() => boolean} live
 * @param {string} id the tbody's id
 * @param {T[]} items
 * @param {(item: T, index: number) => string} rowHtml
 * @param {{colspan: number, emptyText: string, emptyClass?: string}} empty
 * @returns {Promise<void>} settles when every row is drawn (or drawing stopped)
 */
export function drawRowsInSlices(live, id, items, rowHtml, empty) {
  return drawPickedInSlices(live, id, items, (item) => item, rowHtml, empty).done;
}

/**
 * Like drawRowsInSlices, but each slice first picks its rows from the source (`pick` gives the row's
 * item, or null to leave it out), so a long list is read, resolved and filtered only as far as the
 * rows drawn so far, never in one long task. Slices stay few and large: each one makes the browser
 * lay the whole table out again, which costs in proportion to the rows already there.
 * @template S, T
 * @param {() => boolean} live
 * @param {string} id the tbody's id
 * @param {S[]} source
 * @param {(entry: S) => T|null} pick
 * @param {(item: T, index: number) => string} rowHtml
 * @param {{colspan: number, emptyText: string, emptyClass?: string}} empty
 * @returns {{picked: T[], done: Promise<void>}} `picked`: the items drawn so far, in row order (it
 *   grows as slices are drawn); `done` settles when every row is drawn or drawing stopped
 */
export function drawPickedInSlices(live, id, source, pick, rowHtml, empty) {
  /** @type {T[]} */
  const picked = [];
  const el = byId(id);
  if (!el || !live()) return { picked, done: Promise.resolve() };
  const drawing = Symbol('drawing');
  /** @type {any} */ (el)[SLICE_OWNER] = drawing;
  const current = () => live() && /** @type {any} */ (el)[SLICE_OWNER] === drawing;
  /** @type {T[]} */
  const waiting = [];
  let read = 0;
  let rows = FIRST_ROWS;
  const done = new Promise((resolve) => {
    const step = () => {
      if (!current()) {
        resolve(undefined);
        return;
      }
      const started = performance.now();
      while (read < source.length && waiting.length < rows && (read % 64 !== 0 || performance.now() - started < PICK_BUDGET_MS)) {
        const item = pick(source[read]);
        read += 1;
        if (item !== null && item !== undefined) waiting.push(item);
      }
      const finished = read >= source.length;
      const start = picked.length;
      const html = waiting.map((item, i) => rowHtml(item, start + i)).join('');
      const count = waiting.length;
      picked.push(...waiting);
      waiting.length = 0;
      if (start === 0) {
        // The first rows replace what the body showed (until one is found it keeps it), and the
        // "no rows" row does once the whole source has none.
        if (count > 0 || finished) el.innerHTML = count > 0 ? html : tableBodyHtml([], rowHtml, empty);
      } else if (count > 0) {
        el.insertAdjacentHTML('beforeend', html);
      }
      if (finished) {
        resolve(undefined);
        return;
      }
      rows = ROWS_PER_SLICE;
      setTimeout(step, 0);
    };
    step();
  });
  return { picked, done };
}
