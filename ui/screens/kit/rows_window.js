// The pure parts of a list that draws only the rows near the view (kit/virtual_rows.js): which rows
// to draw for a scroll position, which rows are ticked, and the columns' widths.

/** The narrowest a column of wrapping text is made to give room to the columns of codes. */
export const WRAP_FLOOR_PX = 96;

/**
 * Column widths in percent of the room the table has, from the widths its first rows took in a free
 * layout (px). When they need more than the room, the columns whose text wraps (goods, memos) give
 * up the difference, each down to `floor`, so codes, amounts and badges keep their width; only what
 * those cannot give is taken from every column alike.
 * @param {number[]} widths
 * @param {number} room
 * @param {boolean[]} wraps per column: whether its text wraps
 * @param {number} [floor]
 * @returns {number[]}
 */
export function fittedWidths(widths, room, wraps, floor = WRAP_FLOOR_PX) {
  const sum = widths.reduce((a, w) => a + w, 0);
  if (sum <= 0 || room <= 0) return widths.map(() => 0);
  let excess = sum - room;
  const fitted = [...widths];
  if (excess > 0) {
    const spare = widths.map((w, i) => (wraps[i] ? Math.max(0, w - floor) : 0));
    const spareSum = spare.reduce((a, s) => a + s, 0);
    const taken = Math.min(excess, spareSum);
    for (let i = 0; i < fitted.length; i++) if (spareSum > 0) fitted[i] -= (spare[i] / spareSum) * taken;
    excess -= taken;
  }
  const total = fitted.reduce((a, w) => a + w, 0);
  // What is left over is shared alike; a table narrower than its room keeps its own proportions.
  return fitted.map((w) => (w / total) * 100);
}

/** Rows drawn above and below the rows in view, so a short scroll needs no new drawing. */
export const OVERSCAN_ROWS = 30;

/**
 * @typedef {object} RowWindow
 * @property {number} start the first row drawn
 * @property {number} end one past the last row drawn
 */

/**
 * The rows in view for a scroll position: every row is taken as `rowHeight` high.
 * @param {{scrollTop: number, viewHeight: number, rowHeight: number, count: number}} view
 * @returns {RowWindow}
 */
export function rowsInView({ scrollTop, viewHeight, rowHeight, count }) {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const start = Math.min(count - 1, Math.max(0, Math.floor(scrollTop / rowHeight)));
  const end = Math.min(count, start + Math.ceil(Math.max(0, viewHeight) / rowHeight) + 1);
  return { start, end };
}

/**
 * The rows to draw: the rows in view and `overscan` more on either side.
 * @param {RowWindow} inView
 * @param {number} count
 * @param {number} [overscan]
 * @returns {RowWindow}
 */
export function rowsToDraw(inView, count, overscan = OVERSCAN_ROWS) {
  return { start: Math.max(0, inView.start - overscan), end: Math.min(count, inView.end + overscan) };
}

/**
 * Whether the rows drawn still hold every row in view (then a scroll needs no new drawing).
 * @param {RowWindow} drawn
 * @param {RowWindow} inView
 * @returns {boolean}
 */
export function holdsView(drawn, inView) {
  return drawn.start <= inView.start && drawn.end >= inView.end;
}

/**
 * The ticked rows of a list, by key, whether drawn or not: the state of the check-all box and the
 * keys ticked or unticked since. A row added later takes the check-all box's state.
 */
export class TickedRows {
  /** @param {boolean} [all] the check-all box's state at the start */
  constructor(all = true) {
    this.all = all;
    /** @type {Set<string>} keys whose state differs from `all` */
    this.changed = new Set();
  }

  /** @param {boolean} on */
  setAll(on) {
    this.all = on;
    this.changed.clear();
  }

  /** @param {string} key @param {boolean} on */
  set(key, on) {
    if (on === this.all) this.changed.delete(key);
    else this.changed.add(key);
  }

  /** @param {string} key */
  has(key) {
    return this.all !== this.changed.has(key);
  }

  /**
   * The ticked ones of the rows, in row order.
   * @template T
   * @param {T[]} rows
   * @param {(row: T) => string} keyOf
   * @returns {string[]}
   */
  keys(rows, keyOf) {
    const out = [];
    for (const row of rows) {
      const key = keyOf(row);
      if (this.has(key)) out.push(key);
    }
    return out;
  }
}
