// Parsing a long JSON list a slice at a time: a 13 MB answer of 20,000 orders takes one JSON.parse
// of 60 to 250 ms, a task that blocks the page; cut at its elements, it is parsed in many short ones.

/** Elements parsed at once. */
const BATCH = 400;

/**
 * Parses a JSON document `{..., "<key>": [ ... ], ...}` whose list is long, resumably: each `step`
 * reads a part of the text and parses the list's elements a batch at a time. The document outside
 * the list is parsed once the list is read, with the list left out, so the result is what
 * JSON.parse gives (the list as its member) or a failure where JSON.parse throws. A text of another
 * shape (no such member at the top, a list nested elsewhere) is parsed whole at the end.
 */
export class JsonListSlicer {
  /** @param {string} text @param {string} key */
  constructor(text, key) {
    this.text = text;
    this.key = key;
    this.pos = 0;
    this.depth = 0;
    /** @type {string|null} the last member name read at the top level */
    this.name = null;
    /** @type {string|null} the member name a value at the top level belongs to */
    this.member = null;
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

  /**
   * Reads up to about `chars` more characters (a string is read whole).
   * @param {number} chars
   * @returns {boolean} whether the document is read (then see `result`, or `failed`)
   */
  step(chars) {
    if (this.done) return true;
    const text = this.text;
    const stop = Math.min(text.length, this.pos + chars);
    try {
      while (this.pos < stop) {
        const c = text.charCodeAt(this.pos);
        if (c === 0x22) { // a string: read to its closing quote
          const end = closingQuote(text, this.pos + 1);
          if (end < 0) return this.finishWhole();
          if (this.depth === 1) this.name = text.slice(this.pos + 1, end);
          this.pos = end + 1;
          continue;
        }
        if (c === 0x7b || c === 0x5b) { // { [
          this.depth += 1;
          if (this.depth === 1 && c !== 0x7b) return this.finishWhole();
          if (this.depth === 2 && c === 0x5b && this.member === this.key && this.listStart < 0) {
            this.listStart = this.pos + 1;
            this.batchStart = this.pos + 1;
          }
        } else if (c === 0x7d || c === 0x5d) { // } ]
          if (this.depth === 2 && c === 0x5d && this.inList()) {
            this.flush(this.pos, true);
            this.listEnd = this.pos;
          }
          this.depth -= 1;
          if (this.depth === 0) return this.finish();
        } else if (c === 0x3a && this.depth === 1) { // :
          // A second member of the list's name: the last one counts, as in JSON.parse.
          if (this.listEnd >= 0 && this.name === this.key) return this.finishWhole();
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
    if (this.pos >= text.length) return this.finishWhole();
    return false;
  }

  /** Inside the list, not yet past its end. */
  inList() {
    return this.listStart >= 0 && this.listEnd < 0;
  }

  /**
   * Parses the elements read since the last batch (up to `end`).
   * @param {number} end
   * @param {boolean} last the list's closing bracket
   */
  flush(end, last) {
    const part = this.text.slice(this.batchStart, end);
    // "[1,,2]" and "[1,]" are not JSON: every batch but that of an empty list holds an element.
    if (part.trim() === '') {
      if (!last || this.commas) throw new SyntaxError('empty element');
    } else {
      const parsed = JSON.parse(`[${part}]`);
      for (const item of parsed) this.items.push(item);
    }
    this.batchStart = end + 1;
    this.inBatch = 0;
  }

  /** The document is read: the rest of it parsed without the list, then the list put in. */
  finish() {
    const text = this.text;
    if (this.listEnd < 0) return this.finishWhole();
    try {
      // Anything around the list (text after the document included) is JSON.parse's to judge.
      const rest = JSON.parse(`${text.slice(0, this.listStart)}${text.slice(this.listEnd)}`);
      rest[this.key] = this.items;
      return this.succeed(rest);
    } catch {
      return this.fail();
    }
  }

  /** Another shape: JSON.parse of the whole text decides. */
  finishWhole() {
    try {
      return this.succeed(JSON.parse(this.text));
    } catch {
      return this.fail();
    }
  }

  /** @param {unknown} value */
  succeed(value) {
    this.result = value;
    this.done = true;
    return true;
  }

  fail() {
    this.failed = true;
    this.done = true;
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
