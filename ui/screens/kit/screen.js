// DOM helpers of the screens: the render guard, check-all groups, per-screen stylesheets, CSV download.
import { byId, downloadCSV, onAction } from '../../core/dom.js';
import { slicedBlockHtml, tableBodyHtml } from './html.js';
import { escapeHtml } from '../../core/helpers.js';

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
/** Slices of a long table (tableHtml `sliced`): each is a block laid out on its own, so they can be
 * small, and the page answers between them. */
export const ROWS_PER_BLOCK = 100;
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
 * rows drawn so far, never in one long task. A body made by tableHtml({sliced: true}) gets each slice
 * as a block of its own (see SlicedBody); any other body (a tbody) gets the rows appended.
 * @template S, T
 * @param {() => boolean} live
 * @param {string} id the body's id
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
  const body = el.classList.contains('sliced-body') ? new SlicedBody(el) : new PlainBody(el);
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
        if (count > 0) body.first(html, count);
        else if (finished) body.empty(tableBodyHtml([], rowHtml, empty));
      } else if (count > 0) {
        body.append(html, count);
      }
      if (finished) {
        resolve(undefined);
        return;
      }
      rows = body instanceof SlicedBody ? ROWS_PER_BLOCK : ROWS_PER_SLICE;
      setTimeout(step, 0);
    };
    step();
  });
  return { picked, done };
}

/** A tbody: rows appended to the one table (fine for lists of a few hundred rows). */
class PlainBody {
  /** @param {HTMLElement} el */
  constructor(el) {
    this.el = el;
  }

  /** @param {string} html */
  first(html) {
    this.el.innerHTML = html;
  }

  /** @param {string} html */
  empty(html) {
    this.el.innerHTML = html;
  }

  /** @param {string} html */
  append(html) {
    this.el.insertAdjacentHTML('beforeend', html);
  }
}

/**
 * The body of a long table (tableHtml with `sliced`): a stack of blocks, one table each. One table
 * of thousands of rows is laid out whole again each time rows are added, so a slice drawn into it
 * costs in proportion to the rows already there; a block is laid out on its own, and a block out of
 * view not at all (content-visibility). The first block is laid out as usual, with a hidden copy of
 * the header row, and its column widths then go to the header table and to every later block.
 */
class SlicedBody {
  /** @param {HTMLElement} el */
  constructor(el) {
    this.el = el;
    this.head = /** @type {HTMLTableElement|null} */ (el.parentElement?.querySelector('table.sliced-head') ?? null);
    this.cols = this.head ? this.head.querySelectorAll('col').length : 1;
    /** @type {string[]} column widths, in percent of the table's width */
    this.widths = [];
    this.rowHeight = 0;
  }

  /** @param {string} html @param {number} count */
  first(html, count) {
    this.el.innerHTML = slicedBlockHtml(this.cols, html, this.sizerRow());
    this.fixColumns(count);
  }

  /** @param {string} html */
  empty(html) {
    this.el.innerHTML = slicedBlockHtml(this.cols, html);
  }

  /** @param {string} html @param {number} count */
  append(html, count) {
    this.el.insertAdjacentHTML('beforeend', slicedBlockHtml(this.cols, html));
    const block = /** @type {HTMLElement} */ (this.el.lastElementChild);
    const table = block.querySelector('table');
    if (table && this.widths.length > 0) setWidths(table, this.widths);
    // Out of view a block takes its height from here, so the scroll bar is about right before it is drawn.
    if (this.rowHeight > 0) block.style.containIntrinsicSize = `auto ${Math.round(this.rowHeight * count)}px`;
  }

  /** The header row again, as texts only: it sizes the first block's columns and is not shown. */
  sizerRow() {
    const cells = this.head ? Array.from(this.head.querySelectorAll('th')) : [];
    return `<tr class="sliced-sizer" aria-hidden="true">${cells.map((th) => `<th${th.className ? ` class="${escapeHtml(th.className)}"` : ''}>${escapeHtml(th.textContent)}</th>`).join('')}</tr>`;
  }

  /** @param {number} count rows in the first block */
  fixColumns(count) {
    const table = this.el.querySelector('table');
    const sizer = table?.querySelector('tr.sliced-sizer');
    if (!table || !sizer) return;
    const total = table.getBoundingClientRect().width;
    // Hidden (not laid out): the blocks stay as they are, each laid out on its own.
    if (total <= 0) return;
    this.widths = Array.from(sizer.children, (th) => `${((th.getBoundingClientRect().width / total) * 100).toFixed(3)}%`);
    this.rowHeight = count > 0 ? table.getBoundingClientRect().height / count : 0;
    setWidths(table, this.widths);
    if (this.head) setWidths(this.head, this.widths);
  }
}

/**
 * Gives a table fixed column widths.
 * @param {HTMLTableElement} table
 * @param {string[]} widths
 */
function setWidths(table, widths) {
  const cols = table.querySelectorAll('col');
  widths.forEach((w, i) => {
    const col = /** @type {HTMLElement|undefined} */ (cols[i]);
    if (col) col.style.width = w;
  });
  table.classList.add('sliced-fixed');
}
