// A list that is still arriving: its elements as they are parsed, and how it ends. A screen can draw
// the first rows of a long answer while the rest is still read, and put back what it showed when the
// answer turns out broken.

/**
 * @template T
 * The elements come into `items` as they are parsed. The list ends once: complete (`finish`, with
 * the whole list, which may be another array than the one that grew: then it replaces `items`) or
 * failed (`fail`: the answer was cut short or is not JSON, and what grew counts for nothing).
 */
export class GrowingList {
  /** @param {T[]} [items] the array the elements are pushed into */
  constructor(items = []) {
    /** @type {T[]} */
    this.items = items;
    /** @type {'growing'|'complete'|'failed'} */
    this.state = 'growing';
    /** @type {Array<() => void>} */
    this.waiting = [];
    /** @type {(items: T[]|null) => void} */
    let settle = () => {};
    /** @type {Promise<T[]|null>} the whole list, or null when it failed */
    this.ended = new Promise((resolve) => {
      settle = resolve;
    });
    this.settle = settle;
  }

  /**
   * A list that is complete from the start.
   * @template U
   * @param {U[]} items
   * @returns {GrowingList<U>}
   */
  static of(items) {
    const list = /** @type {GrowingList<U>} */ (new GrowingList());
    list.finish(items);
    return list;
  }

  get complete() {
    return this.state === 'complete';
  }

  get failed() {
    return this.state === 'failed';
  }

  /** More elements are in `items`. */
  grew() {
    if (this.state === 'growing') this.wake();
  }

  /** @param {T[]} items the whole list */
  finish(items) {
    if (this.state !== 'growing') return;
    this.items = items;
    this.state = 'complete';
    this.settle(items);
    this.wake();
  }

  fail() {
    if (this.state !== 'growing') return;
    this.state = 'failed';
    this.settle(null);
    this.wake();
  }

  /**
   * Calls `fn` once, when the list next grows or ends (at once if it has ended).
   * @param {() => void} fn
   */
  whenChanged(fn) {
    if (this.state !== 'growing') fn();
    else this.waiting.push(fn);
  }

  /** @private */
  wake() {
    const waiting = this.waiting;
    this.waiting = [];
    for (const fn of waiting) fn();
  }
}

/**
 * Picks the rows of a list from a growing source as far as it has come: `pick` gives an element's
 * row, or null to leave it out. Should the source end with another array than the one that grew,
 * the picking starts again from its first element (`restarted`).
 * @template S, T
 */
export class RowPicker {
  /**
   * @param {GrowingList<S>} source
   * @param {(entry: S) => T|null|undefined} pick
   * @param {T[]} [rows] the array the rows are pushed into
   */
  constructor(source, pick, rows = []) {
    this.source = source;
    this.pick = pick;
    /** @type {T[]} */
    this.rows = rows;
    this.read = 0;
    this.items = source.items;
    this.restarted = false;
  }

  /**
   * Picks rows until `wanted` are found or `more()` says stop (asked before each element).
   * @param {number} wanted
   * @param {() => boolean} more
   * @returns {'more'|'wait'|'complete'|'failed'} elements are left to pick (`more`), the source has
   *   none left for now (`wait`), or it ended and every element is picked (`complete`), or it failed
   */
  step(wanted, more) {
    if (this.source.failed) return 'failed';
    if (this.source.items !== this.items) {
      this.items = this.source.items;
      this.read = 0;
      this.rows.length = 0;
      this.restarted = true;
    }
    const items = this.items;
    while (this.read < items.length && this.rows.length < wanted && more()) {
      const row = this.pick(items[this.read]);
      this.read += 1;
      if (row !== null && row !== undefined) this.rows.push(row);
    }
    if (this.read < items.length) return 'more';
    return this.source.complete ? 'complete' : 'wait';
  }
}
