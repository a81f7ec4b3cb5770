// A list of thousands of rows (tableHtml with `virtual`) that keeps every row in memory and draws
// only the rows in and near the view, between a spacer above and one below.
import { byId } from '../../core/dom.js';
import { escapeHtml } from '../../core/helpers.js';
import { GrowingList, RowPicker } from './growing_list.js';
import { nextTask } from './next_task.js';
import { TickedRows, fittedWidths, holdsView, rowsInView, rowsToDraw } from './rows_window.js';

/** Rows picked before the first drawing, so the first rows show at once (every table's first slice). */
export const FIRST_ROWS = 50;
/** The longest a task spends picking (resolving, filtering) rows from the source before it yields. */
export const PICK_SLICE_MS = 25;
/** How long the picking waits, once the first rows are drawn, before it picks the elements that came since. */
export const CATCH_UP_MS = 50;
/** The row height taken until one is measured. */
const DEFAULT_ROW_HEIGHT = 40;

/**
 * @template T
 * @typedef {object} VirtualRows
 * @property {T[]} rows every row of the list, drawn or not, in row order (it grows while the source
 *   is picked)
 * @property {Promise<void>} done settles when the whole source is picked, when picking stopped, or
 *   when the source failed (the body then shows what it showed before)
 * @property {() => string[]} tickedKeys the keys of the ticked rows, drawn or not, in row order
 */

/**
 * What a body showed before a list took it over, kept until that list is complete.
 * @typedef {object} Shown
 * @property {Node[]} nodes the body's nodes
 * @property {VirtualList<any, any>|undefined} list the list behind them
 * @property {VirtualList<any, any>|undefined} group the list of the check group
 * @property {string[]} headWidths the header's column widths
 * @property {boolean} headFixed
 * @property {number} scrollTop
 * @property {string|undefined} rowCount the body's `data-row-count`
 * @property {boolean} checkAll the check-all box's state
 */

/** @type {WeakMap<HTMLElement, VirtualList<any, any>>} the list each body shows */
const shown = new WeakMap();
/** @type {WeakMap<HTMLElement, VirtualList<any, any>>} the list picking rows for each body */
const picking = new WeakMap();
/** @type {Map<string, VirtualList<any, any>>} the list of each check group */
const groups = new Map();
/** @type {WeakSet<HTMLElement>} bodies whose scroll, resize and tick events are followed */
const wired = new WeakSet();

/**
 * Ticks or unticks every row of a group's list, drawn or not (the check-all box).
 * @param {string} group
 * @param {boolean} on
 */
export function tickAllRows(group, on) {
  groups.get(group)?.setAll(on);
}

/**
 * Picks the rows of a list from its source (`pick` gives the row's item, or null to leave it out)
 * in tasks of at most PICK_SLICE_MS, and draws the rows near the view of a body made by
 * tableHtml({virtual: true}). The source may still be arriving (a GrowingList): its rows are picked
 * as its elements come, and the first FIRST_ROWS rows are drawn as soon as they are found; until
 * then the body keeps what it showed. The row count (`data-row-count`) and the "no rows" row wait
 * for the end of the source. Should the source fail after the list was drawn, the body gets back
 * what it showed before (its rows, ticks, row count and scroll position). Stops picking when the
 * guard fails or the body gets a new list.
 * @template S, T
 * @param {() => boolean} live
 * @param {string} id the body's id
 * @param {S[]|GrowingList<S>} source
 * @param {(entry: S) => T|null} pick
 * @param {(item: T, index: number) => string} rowHtml
 * @param {{colspan: number, emptyText: string, emptyClass?: string}} empty
 * @param {{group: string, keyOf: (item: T) => string}} [check] rows with a check box of this group
 *   (kit/html.js rowCheckHtml, its value the row's key): their ticks are kept for every row
 * @returns {VirtualRows<T>}
 */
export function drawVirtualRows(live, id, source, pick, rowHtml, empty, check) {
  const el = byId(id);
  if (!el || !live()) return { rows: [], done: Promise.resolve(), tickedKeys: () => [] };
  const list = new VirtualList(el, rowHtml, empty, check);
  picking.set(el, list);
  const current = () => live() && picking.get(el) === list;
  const picker = new RowPicker(Array.isArray(source) ? GrowingList.of(source) : source, pick, list.rows);
  const done = new Promise((resolve) => {
    const step = () => {
      if (!current()) {
        resolve(undefined);
        return;
      }
      const started = performance.now();
      let n = 0;
      const more = () => (n++ % 64 !== 0 || performance.now() - started < PICK_SLICE_MS);
      const state = picker.step(list.taken ? Infinity : FIRST_ROWS, more);
      if (state === 'failed') {
        if (list.taken) list.giveBack();
        resolve(undefined);
        return;
      }
      if (picker.restarted) {
        picker.restarted = false;
        list.restart();
      }
      const finished = state === 'complete';
      if (list.taken) list.grew();
      else if (list.rows.length > 0 || finished) list.takeOver();
      if (finished) {
        list.finish();
        resolve(undefined);
      } else if (state === 'wait') {
        // The first rows are picked as soon as their orders come; after them, the picking only has
        // to keep up with the answer, in fewer and larger slices than its hundreds of pieces.
        // Its end (complete or failed) is taken at once.
        const source = picker.source;
        source.whenChanged(() => (list.taken && source.state === 'growing' ? setTimeout(step, CATCH_UP_MS) : nextTask(step)));
      }
      else nextTask(step);
    };
    step();
  });
  return { rows: list.rows, done, tickedKeys: () => list.tickedKeys() };
}

/**
 * One list shown in a body. The body holds a spacer, one table with the rows drawn and a spacer;
 * drawing replaces that table's rows only. The first drawing lays the table out with a hidden copy
 * of the header row, and its column widths (in percent) then go to the header table and stay with
 * the body table (fixed layout), so the header lines up with whatever rows are drawn later. Every
 * row is taken as high as the first rows were on average; the spacers stand for the rows not drawn.
 * @template S, T
 */
class VirtualList {
  /**
   * @param {HTMLElement} el
   * @param {(item: T, index: number) => string} rowHtml
   * @param {{colspan: number, emptyText: string, emptyClass?: string}} empty
   * @param {{group: string, keyOf: (item: T) => string}} [check]
   */
  constructor(el, rowHtml, empty, check) {
    this.el = el;
    this.rowHtml = rowHtml;
    this.empty = empty;
    this.check = check;
    /** @type {T[]} */
    this.rows = [];
    this.ticked = new TickedRows(true);
    this.taken = false;
    /** Every row of the source is in `rows`: the row count and the "no rows" row are final. */
    this.complete = false;
    /** @type {Shown|null} what the body showed before this list, until this list is complete */
    this.before = null;
    this.drawn = { start: 0, end: 0 };
    this.drawnToEnd = false;
    this.rowHeight = DEFAULT_ROW_HEIGHT;
    this.frame = 0;
    this.scroller = /** @type {HTMLElement} */ (el.closest('.screen-table') ?? el.parentElement ?? el);
    this.head = /** @type {HTMLTableElement|null} */ (this.scroller.querySelector('table.virtual-head'));
    this.cols = this.head ? this.head.querySelectorAll('col').length : empty.colspan;
    /** @type {HTMLElement|null} */
    this.top = null;
    /** @type {HTMLElement|null} */
    this.bottom = null;
    /** @type {HTMLTableSectionElement|null} */
    this.tbody = null;
  }

  /** The list replaces what the body showed: the first rows, or the "no rows" row. */
  takeOver() {
    this.taken = true;
    const checkAll = this.checkAllBox();
    const previous = shown.get(this.el);
    // The list before keeps no history of its own: it never takes its rows back now.
    if (previous) previous.before = null;
    this.before = {
      nodes: Array.from(this.el.childNodes),
      list: previous,
      group: this.check ? groups.get(this.check.group) : undefined,
      headWidths: this.head ? Array.from(this.head.querySelectorAll('col'), (col) => /** @type {HTMLElement} */ (col).style.width) : [],
      headFixed: this.head ? this.head.classList.contains('virtual-fixed') : false,
      scrollTop: this.scroller.scrollTop,
      rowCount: this.el.dataset.rowCount,
      checkAll: checkAll ? checkAll.checked : false,
    };
    shown.set(this.el, this);
    if (this.check) groups.set(this.check.group, this);
    if (checkAll) checkAll.checked = this.ticked.all;
    wire(this.el, this.scroller);
    if (this.head) setWidths(this.head, []);
    this.el.innerHTML = `<div class="virtual-pad"></div><div class="virtual-block"><table class="data-table"><colgroup>${'<col>'.repeat(this.cols)}</colgroup><thead>${this.sizerRow()}</thead><tbody></tbody></table></div><div class="virtual-pad"></div>`;
    this.top = /** @type {HTMLElement} */ (this.el.firstElementChild);
    this.bottom = /** @type {HTMLElement} */ (this.el.lastElementChild);
    const table = /** @type {HTMLTableElement} */ (this.el.querySelector('table'));
    this.tbody = table.tBodies[0];
    this.scroller.scrollTop = 0;
    if (this.rows.length === 0) {
      this.tbody.innerHTML = emptyHtml(this.empty);
      this.drawn = { start: 0, end: 0 };
      this.pads();
      return;
    }
    this.paint({ start: 0, end: this.rows.length });
    this.fixColumns(table);
    this.redraw();
  }

  /** Every row of the source is picked: the row count is final, and an empty list shows the "no rows" row. */
  finish() {
    this.complete = true;
    this.before = null;
    if (this.tbody && this.rows.length === 0) {
      this.tbody.innerHTML = emptyHtml(this.empty);
      this.drawn = { start: 0, end: 0 };
    } else {
      this.redraw();
    }
    this.pads();
  }

  /** The source ended with another list than the one that grew: its rows are picked from the start. */
  restart() {
    if (!this.tbody) return;
    this.tbody.innerHTML = '';
    this.drawn = { start: 0, end: 0 };
    this.drawnToEnd = true;
    this.pads();
  }

  /**
   * The source failed after this list was drawn: the body shows what it showed before, the same
   * nodes (rows, ticks, spacers), the same list behind its scrolling and ticks, the header's widths,
   * the row count and the scroll position.
   */
  giveBack() {
    const before = this.before;
    if (!before) return;
    this.before = null;
    this.el.replaceChildren(...before.nodes);
    if (before.list) shown.set(this.el, before.list);
    else shown.delete(this.el);
    if (this.check && groups.get(this.check.group) === this) {
      if (before.group) groups.set(this.check.group, before.group);
      else groups.delete(this.check.group);
    }
    if (this.head) {
      this.head.querySelectorAll('col').forEach((col, i) => {
        /** @type {HTMLElement} */ (col).style.width = before.headWidths[i] ?? '';
      });
      this.head.classList.toggle('virtual-fixed', before.headFixed);
    }
    if (before.rowCount === undefined) delete this.el.dataset.rowCount;
    else this.el.dataset.rowCount = before.rowCount;
    const checkAll = this.checkAllBox();
    if (checkAll) checkAll.checked = before.checkAll;
    this.scroller.scrollTop = before.scrollTop;
  }

  /** @returns {HTMLInputElement|null} the check-all box of this list's group */
  checkAllBox() {
    if (!this.check) return null;
    const box = this.scroller.querySelector(`input[data-check-group="${CSS.escape(this.check.group)}"]`);
    return box instanceof HTMLInputElement ? box : null;
  }

  /**
   * More rows were picked: the spacer below grows, and rows are drawn if the view is not full, in
   * the next frame. A list that comes with its answer grows a few dozen rows at a time, hundreds of
   * times: drawing at each would lay the page out at each.
   */
  grew() {
    this.schedule();
  }

  /** Draws the rows the scroll position needs, unless those drawn hold them already. */
  redraw() {
    if (!this.tbody) return;
    const headHeight = this.head ? this.head.offsetHeight : 0;
    const count = this.rows.length;
    const inView = rowsInView({
      scrollTop: this.scroller.scrollTop, viewHeight: this.scroller.clientHeight - headHeight, rowHeight: this.rowHeight, count,
    });
    // Rows drawn up to the end of a list that has grown since are drawn again with the new ones.
    const cut = this.drawnToEnd && this.drawn.end < count;
    if (holdsView(this.drawn, inView) && !cut) return;
    this.paint(rowsToDraw(inView, count));
  }

  /** @param {{start: number, end: number}} range */
  paint(range) {
    if (!this.tbody) return;
    let html = '';
    for (let i = range.start; i < range.end; i++) html += this.rowHtml(this.rows[i], i);
    this.tbody.innerHTML = html;
    this.drawn = { ...range };
    this.drawnToEnd = range.end === this.rows.length;
    this.syncTicks();
    this.pads();
  }

  /** The spacers stand for the rows not drawn; the body tells how many rows the list has, once that is final. */
  pads() {
    if (!this.top || !this.bottom) return;
    this.top.style.height = `${Math.round(this.drawn.start * this.rowHeight)}px`;
    this.bottom.style.height = `${Math.round((this.rows.length - this.drawn.end) * this.rowHeight)}px`;
    if (this.complete) this.el.dataset.rowCount = String(this.rows.length);
    else delete this.el.dataset.rowCount;
  }

  /** A scroll, a new size or more rows: the rows are drawn again in the next frame, if they need to be. */
  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      // A list the body no longer shows (a newer one, or the one before put back) leaves it alone.
      if (shown.get(this.el) !== this) return;
      this.redraw();
      this.pads();
    });
  }

  /** @param {string} key @param {boolean} on */
  tick(key, on) {
    this.ticked.set(key, on);
  }

  /** @param {boolean} on */
  setAll(on) {
    this.ticked.setAll(on);
    this.syncTicks();
  }

  tickedKeys() {
    return this.check ? this.ticked.keys(this.rows, this.check.keyOf) : [];
  }

  /** The drawn boxes show the ticks kept for their rows. */
  syncTicks() {
    if (!this.check || !this.tbody) return;
    for (const box of this.tbody.querySelectorAll(`input[data-check-item="${CSS.escape(this.check.group)}"]`)) {
      const input = /** @type {HTMLInputElement} */ (box);
      input.checked = this.ticked.has(input.value);
    }
  }

  /** The header row again, as texts only: it sizes the columns of the first drawing and is not shown. */
  sizerRow() {
    const cells = this.head ? Array.from(this.head.querySelectorAll('th')) : [];
    return `<tr class="virtual-sizer" aria-hidden="true">${cells.map((th) => `<th${th.className ? ` class="${escapeHtml(th.className)}"` : ''}>${escapeHtml(th.textContent)}</th>`).join('')}</tr>`;
  }

  /**
   * Takes the column widths and the row height from the rows drawn first.
   * @param {HTMLTableElement} table
   */
  fixColumns(table) {
    const sizer = table.querySelector('tr.virtual-sizer');
    const room = this.el.clientWidth;
    // Hidden (not laid out): the table keeps its own layout.
    if (!sizer || room <= 0 || table.getBoundingClientRect().width <= 0) return;
    const taken = Array.from(sizer.children, (th) => th.getBoundingClientRect().width);
    const first = this.tbody?.querySelector('tr');
    const cells = first && first.children.length === taken.length ? Array.from(first.children) : [];
    const wraps = taken.map((_, i) => (cells[i] ? getComputedStyle(cells[i]).whiteSpace !== 'nowrap' : false));
    const widths = fittedWidths(taken, room, wraps).map((p) => `${p.toFixed(3)}%`);
    const drawnRows = this.drawn.end - this.drawn.start;
    const height = this.tbody ? this.tbody.getBoundingClientRect().height : 0;
    if (drawnRows > 0 && height > 0) this.rowHeight = height / drawnRows;
    setWidths(table, widths);
    if (this.head) setWidths(this.head, widths);
  }
}

/**
 * Follows a body's scrolling, its size and the ticks of its boxes, once per body: the events go to
 * the list the body shows at the time.
 * @param {HTMLElement} el
 * @param {HTMLElement} scroller
 */
function wire(el, scroller) {
  if (wired.has(el)) return;
  wired.add(el);
  scroller.addEventListener('scroll', () => shown.get(el)?.schedule(), { passive: true });
  new ResizeObserver(() => shown.get(el)?.schedule()).observe(scroller);
  el.addEventListener('change', (event) => {
    const box = event.target;
    if (box instanceof HTMLInputElement && box.dataset.checkItem !== undefined) shown.get(el)?.tick(box.value, box.checked);
  });
}

/** @param {{colspan: number, emptyText: string, emptyClass?: string}} empty */
function emptyHtml(empty) {
  const extra = empty.emptyClass ? ` ${escapeHtml(empty.emptyClass)}` : '';
  return `<tr><td colspan="${empty.colspan}" class="empty-row${extra}">${escapeHtml(empty.emptyText)}</td></tr>`;
}

/**
 * Gives a table fixed column widths, or (none given) its own layout back.
 * @param {HTMLTableElement} table
 * @param {string[]} widths
 */
function setWidths(table, widths) {
  const cols = table.querySelectorAll('col');
  cols.forEach((col, i) => {
    /** @type {HTMLElement} */ (col).style.width = widths[i] ?? '';
  });
  table.classList.toggle('virtual-fixed', widths.length > 0);
}
