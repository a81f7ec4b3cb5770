// Parsing a long JSON list as its text arrives: a 13 MB answer of 20,000 orders takes one JSON.parse
// of 60 to 250 ms, a task that blocks the page, and could only start once the last byte is in; cut
// at its elements, it is parsed in short steps while the rest is still on its way.

/** Elements parsed at once. */
const BATCH = 400;

/**
 * Parses a JSON document `{..., "<key>": [ ... ], ...}` whose list is long, fed in pieces (`push`,
 * then `end`): each `step` reads what has come and parses the list's elements a batch at a time,
 * keeping only the text of the batch under way. The document outside the list is parsed once the
 * list is read, with the list left out, so the result is what JSON.parse gives for the whole text
 * (the list as its member) or a failure where JSON.parse throws. A text of another shape (no such
 * member at the top, a list nested elsewhere) is parsed whole at the end.
 */
export class JsonListSlicer {
  /** @param {string} key */
  constructor(key) {
    this.key = key;
    /** Every piece as it came, for a text of another shape that is parsed whole. */
    /** @type {string[]} */
    this.pieces = [];
    /** The text not yet let go of, from `base` on (positions below are in the whole text). */
    this.buf = '';
    this.base = 0;
    this.ended = false;
    /** The document's closing brace is read: what follows is only kept for the end. */
    this.closed = false;
    /** Another shape: the whole text is parsed at the end. */
    this.whole = false;
    /** Everything that has come is read: the next step needs another piece (or the end). */
    this.starved = true;
    this.pos = 0;
    this.depth = 0;
    /** @type {string|null} the last member name read at the top level */
    this.name = null;
    /** @type {string|null} the member name a value at the top level belongs to */
    this.member = null;
    /** The text before the list, its opening bracket included. */
    this.prefix = '';
    this.listStart = -1;
    this.listEnd = -1;
    this.batchStart = -1;
    this.inBatch = 0;
    this.commas = false;
    /** @type {unknown[]} */
    this.items = [];
    this.failed = false;
    this.done = false;
    /** @type {any} */
    this.result = undefined;
  }

  /** @param {string} text the next piece of the document */
  push(text) {
    if (this.done || text === '') return;
    this.pieces.push(text);
    if (!this.whole) this.buf += text;
    this.starved = false;
  }

  /** No more pieces come. */
  end() {
    this.ended = true;
    this.starved = false;
  }

  /**
   * Reads up to about `chars` more characters of what has come (a string is read whole).
   * @param {number} chars
   * @returns {boolean} whether the document is read (then see `result`, or `failed`); when not,
   *   `starved` tells whether it waits for another piece
   */
  step(chars) {
    if (this.done) return true;
    if (this.whole) return this.ended ? this.finishWhole() : this.hungry();
    if (this.closed) return this.ended ? this.finish() : this.hungry();
    const available = this.base + this.buf.length;
    const stop = Math.min(available, this.pos + chars);
    try {
      while (this.pos < stop) {
        const buf = this.buf;
        const at = this.pos - this.base;
        const c = buf.charCodeAt(at);
        if (c === 0x22) { // a string: read to its closing quote
          const end = closingQuote(buf, at + 1);
          if (end < 0) return this.ended ? this.finishWhole() : this.hungry();
          if (this.depth === 1) this.name = buf.slice(at + 1, end);
          this.pos = this.base + end + 1;
          continue;
        }
        if (c === 0x7b || c === 0x5b) { // { [
          this.depth += 1;
          if (this.depth === 1 && c !== 0x7b) return this.parseWholeAtEnd();
          if (this.depth === 2 && c === 0x5b && this.member === this.key && this.listStart < 0) {
            this.listStart = this.pos + 1;
            this.batchStart = this.pos + 1;
            this.prefix = buf.slice(0, at + 1);
          }
        } else if (c === 0x7d || c === 0x5d) { // } ]
          if (this.depth === 2 && c === 0x5d && this.inList()) {
            this.flush(this.pos, true);
            this.listEnd = this.pos;
          }
          this.depth -= 1;
          if (this.depth === 0) {
            // Text after the document is JSON.parse's to judge: it waits for all of it.
            this.closed = true;
            this.pos += 1;
            return this.ended ? this.finish() : this.hungry();
          }
        } else if (c === 0x3a && this.depth === 1) { // :
          // A second member of the list's name: the last one counts, as in JSON.parse.
          if (this.listEnd >= 0 && this.name === this.key) return this.parseWholeAtEnd();
          this.member = this.name;
        } else if (c === 0x2c) { // ,
          if (this.depth === 1) this.member = null;
          else if (this.depth === 2 && this.inList()) {
            this.commas = true;
            this.inBatch += 1;
            if (this.inBatch >= BATCH) this.flush(this.pos, false);
          }
        }
        this.pos += 1;
      }
    } catch {
      return this.fail();
    }
    // All of it read and the document not closed: JSON.parse gives the verdict.
    if (this.pos < this.base + this.buf.length) return false;
    return this.ended ? this.finishWhole() : this.hungry();
  }

  /** @returns {false} not read yet, and nothing more to read until another piece comes */
  hungry() {
    this.starved = true;
    return false;
  }

  /** Inside the list, not yet past its end. */
  inList() {
    return this.listStart >= 0 && this.listEnd < 0;
  }

  /**
   * Parses the elements read since the last batch (up to `end`) and lets go of their text.
   * @param {number} end
   * @param {boolean} last the list's closing bracket (kept: the text after the list starts there)
   */
  flush(end, last) {
    const part = this.buf.slice(this.batchStart - this.base, end - this.base);
    // "[1,,2]" and "[1,]" are not JSON: every batch but that of an empty list holds an element.
    if (part.trim() === '') {
      if (!last || this.commas) throw new SyntaxError('empty element');
    } else {
      const parsed = JSON.parse(`[${part}]`);
      for (const item of parsed) this.items.push(item);
    }
    this.batchStart = end + 1;
    this.inBatch = 0;
    const keepFrom = last ? end : end + 1;
    this.buf = this.buf.slice(keepFrom - this.base);
    this.base = keepFrom;
  }

  /** The document is read: the rest of it parsed without the list, then the list put in. */
  finish() {
    if (this.listEnd < 0) return this.finishWhole();
    try {
      // Anything around the list (text after the document included) is JSON.parse's to judge.
      const rest = JSON.parse(`${this.prefix}${this.buf.slice(this.listEnd - this.base)}`);
      rest[this.key] = this.items;
      return this.succeed(rest);
    } catch {
      return this.fail();
    }
  }

  /** Another shape: the whole text is parsed once all of it has come. */
  parseWholeAtEnd() {
    this.whole = true;
    this.buf = '';
    return this.ended ? this.finishWhole() : this.hungry();
  }

  /** JSON.parse of the whole text decides. */
  finishWhole() {
    try {
      return this.succeed(JSON.parse(this.pieces.join('')));
    } catch {
      return this.fail();
    }
  }

  /** @param {unknown} value */
  succeed(value) {
    this.result = value;
    this.done = true;
    this.pieces = [];
    this.buf = '';
    return true;
  }

  fail() {
    this.failed = true;
    this.done = true;
    this.pieces = [];
    this.buf = '';
    return true;
  }
}

/**
 * The position of the quote that closes a string whose text starts at `from`, or -1.
 * @param {string} text
 * @param {number} from
 * @returns {number}
 */
function closingQuote(text, from) {
  let at = text.indexOf('"', from);
  while (at >= 0) {
    let slashes = 0;
    while (text.charCodeAt(at - 1 - slashes) === 0x5c) slashes += 1;
    if (slashes % 2 === 0) return at;
    at = text.indexOf('"', at + 1);
  }
  return -1;
}
