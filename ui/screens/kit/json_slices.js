// Parsing a long JSON list as its text arrives: a 13 MB answer of 20,000 orders takes one JSON.parse
// of 60 to 250 ms, a task that blocks the page, and could only start once the last byte is in; cut
// at its elements, it is parsed in short steps while the rest is still on its way.

const QUOTE = 0x22;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const BACKSLASH = 0x5c;

/**
 * Parses a JSON document `{..., "<key>": [ ... ], ...}` whose list is long, fed in pieces (`push`,
 * then `end`): each `step` reads what has come and parses the list's elements one at a time as
 * each is complete, keeping only the text of the element under way. The document outside the list is parsed once the
 * list is read, with the list left out, so the result is what JSON.parse gives for the whole text
 * (the list as its member) or a failure where JSON.parse throws. A text of another shape (no such
 * member at the top, a list nested elsewhere) is parsed whole at the end.
 *
 * Each piece is scanned where it lies, never joined to the text before it: a joined text is a rope
 * (or a copy) that the scan reads many times slower than the piece itself, and each element is
 * parsed from a slice of its piece (joined only when it straddles two), so no text is copied.
 */
export class JsonListSlicer {
  /** @param {string} key */
  constructor(key) {
    this.key = key;
    /** Every piece as it came, for a text of another shape that is parsed whole. */
    /** @type {string[]} */
    this.pieces = [];
    /** The pieces not yet let go of, the first starting at `keptFrom` in the whole text. */
    /** @type {string[]} */
    this.kept = [];
    this.keptFrom = 0;
    /** The piece under scan (an index in `kept`), where it starts, and how far it is read. */
    this.piece = 0;
    this.pieceStart = 0;
    this.at = 0;
    this.ended = false;
    /** The document's closing brace is read: what follows is only kept for the end. */
    this.closed = false;
    /** Another shape: the whole text is parsed at the end. */
    this.whole = false;
    /** Everything that has come is read: the next step needs another piece (or the end). */
    this.starved = true;
    this.depth = 0;
    /** Inside a string that opened at `stringStart`; `escaped`: the last character read in it is a lone backslash. */
    this.inString = false;
    this.escaped = false;
    this.stringStart = -1;
    /** @type {string|null} the last member name read at the top level */
    this.name = null;
    /** @type {string|null} the member name a value at the top level belongs to */
    this.member = null;
    /** The text before the list, its opening bracket included. */
    this.prefix = '';
    this.listStart = -1;
    this.listEnd = -1;
    /** Where the element under way starts. */
    this.elementStart = -1;
    this.commas = false;
    /** The list's elements parsed so far: the list itself in the result, when the text has this shape. */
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
    if (!this.whole) this.kept.push(text);
    this.starved = false;
  }

  /** No more pieces come. */
  end() {
    this.ended = true;
    this.starved = false;
  }

  /**
   * Reads up to about `chars` more characters of what has come.
   * @param {number} chars
   * @returns {boolean} whether the document is read (then see `result`, or `failed`); when not,
   *   `starved` tells whether it waits for another piece
   */
  step(chars) {
    if (this.done) return true;
    if (this.whole) return this.ended ? this.finishWhole() : this.hungry();
    if (this.closed) return this.ended ? this.finish() : this.hungry();
    let budget = chars;
    try {
      while (budget > 0) {
        if (this.piece >= this.kept.length) {
          // All of it read and the document not closed: JSON.parse gives the verdict.
          return this.ended ? this.finishWhole() : this.hungry();
        }
        const text = this.kept[this.piece];
        const from = this.at;
        const stop = Math.min(text.length, from + budget);
        const verdict = this.inString ? this.scanString(text, stop) : this.scan(text, stop);
        budget -= Math.max(1, this.at - from);
        if (verdict !== undefined) return verdict;
        if (this.at >= text.length && this.piece < this.kept.length) {
          this.pieceStart += text.length;
          this.piece += 1;
          this.at = 0;
        }
      }
    } catch {
      return this.fail();
    }
    return false;
  }

  /**
   * Reads the rest of a string in the piece under scan, to its closing quote or the piece's end.
   * @param {string} text @param {number} stop
   * @returns {undefined}
   */
  scanString(text, stop) {
    let at = this.at;
    for (;;) {
      const quote = text.indexOf('"', at);
      if (quote < 0 || quote >= stop) {
        // The piece (or the budget) ends inside the string: note a lone backslash at its end.
        const end = quote < 0 ? text.length : stop;
        this.escaped = endsEscaped(text, at, end, this.escaped);
        this.at = end;
        return undefined;
      }
      if (!endsEscaped(text, at, quote, this.escaped)) {
        this.inString = false;
        this.escaped = false;
        this.at = quote + 1;
        if (this.depth === 1) this.name = this.textBetween(this.stringStart + 1, this.pieceStart + quote);
        return undefined;
      }
      this.escaped = false;
      at = quote + 1;
    }
  }

  /**
   * Reads outside strings up to `stop`: only quotes and brackets inside an element, the member
   * names, the list's commas and the document's ends around it.
   * @param {string} text @param {number} stop
   * @returns {boolean|undefined} a verdict, or undefined to go on
   */
  scan(text, stop) {
    let at = this.at;
    let depth = this.depth;
    while (at < stop) {
      const c = text.charCodeAt(at);
      if (c === QUOTE) {
        this.inString = true;
        this.escaped = false;
        this.stringStart = this.pieceStart + at;
        this.at = at + 1;
        this.depth = depth;
        return undefined;
      }
      if (depth > 2) {
        // Within an element of the list (or a value deeper down) only the nesting counts.
        if (c === OPEN_BRACE || c === OPEN_BRACKET) depth += 1;
        else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) depth -= 1;
        at += 1;
        continue;
      }
      const pos = this.pieceStart + at;
      if (c === OPEN_BRACE || c === OPEN_BRACKET) {
        depth += 1;
        if (depth === 1 && c !== OPEN_BRACE) return this.parseWholeAtEnd();
        if (depth === 2 && c === OPEN_BRACKET && this.member === this.key && this.listStart < 0) {
          this.listStart = pos + 1;
          this.elementStart = pos + 1;
          this.prefix = this.textBetween(this.keptFrom, pos + 1);
        }
      } else if (c === CLOSE_BRACE || c === CLOSE_BRACKET) {
        if (depth === 2 && c === CLOSE_BRACKET && this.inList()) {
          this.flush(pos, true);
          this.listEnd = pos;
        }
        depth -= 1;
        if (depth === 0) {
          // Text after the document is JSON.parse's to judge: it waits for all of it.
          this.closed = true;
          this.depth = depth;
          return this.ended ? this.finish() : this.hungry();
        }
      } else if (c === COLON && depth === 1) {
        // A second member of the list's name: the last one counts, as in JSON.parse.
        if (this.listEnd >= 0 && this.name === this.key) return this.parseWholeAtEnd();
        this.member = this.name;
      } else if (c === COMMA) {
        if (depth === 1) this.member = null;
        else if (depth === 2 && this.inList()) {
          this.commas = true;
          this.flush(pos, false);
        }
      }
      at += 1;
    }
    this.at = at;
    this.depth = depth;
    return undefined;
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
   * The text from `from` to `to` (positions in the whole text, within the pieces kept).
   * @param {number} from @param {number} to
   */
  textBetween(from, to) {
    const first = this.kept[0];
    if (first !== undefined && to - this.keptFrom <= first.length) return first.slice(from - this.keptFrom, to - this.keptFrom);
    const parts = [];
    let start = this.keptFrom;
    for (const text of this.kept) {
      const end = start + text.length;
      if (end > from && start < to) parts.push(text.slice(Math.max(0, from - start), Math.min(text.length, to - start)));
      if (end >= to) break;
      start = end;
    }
    return parts.join('');
  }

  /**
   * Lets go of the pieces that end at or before `pos`.
   * @param {number} pos
   */
  letGo(pos) {
    let drop = 0;
    while (drop < this.piece && this.keptFrom + this.kept[drop].length <= pos) {
      this.keptFrom += this.kept[drop].length;
      drop += 1;
    }
    if (drop > 0) {
      this.kept.splice(0, drop);
      this.piece -= drop;
    }
  }

  /**
   * Parses the element read since the last one (up to `end`) and lets go of its text.
   * @param {number} end
   * @param {boolean} last the list's closing bracket (kept: the text after the list starts there)
   */
  flush(end, last) {
    const part = this.textBetween(this.elementStart, end);
    // "[1,,2]" and "[1,]" are not JSON: every element holds a value, but an empty list has none.
    if (part.trim() === '') {
      if (!last || this.commas) throw new SyntaxError('empty element');
    } else {
      this.items.push(JSON.parse(part));
    }
    this.elementStart = end + 1;
    this.letGo(last ? end : end + 1);
  }

  /** The document is read: the rest of it parsed without the list, then the list put in. */
  finish() {
    if (this.listEnd < 0) return this.finishWhole();
    try {
      // Anything around the list (text after the document included) is JSON.parse's to judge.
      const rest = JSON.parse(`${this.prefix}${this.textBetween(this.listEnd, Infinity)}`);
      rest[this.key] = this.items;
      return this.succeed(rest);
    } catch {
      return this.fail();
    }
  }

  /** Another shape: the whole text is parsed once all of it has come. */
  parseWholeAtEnd() {
    this.whole = true;
    this.kept = [];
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
    this.kept = [];
    return true;
  }

  fail() {
    this.failed = true;
    this.done = true;
    this.pieces = [];
    this.kept = [];
    return true;
  }
}

/**
 * Whether the text of a string read from `from` up to `end` leaves the next character escaped: a
 * run of backslashes before `end` of odd length, counting the run the earlier text ended with
 * (`before`) when the run reaches back to `from`.
 * @param {string} text
 * @param {number} from
 * @param {number} end
 * @param {boolean} before the text before `from` ended escaped
 * @returns {boolean}
 */
function endsEscaped(text, from, end, before) {
  let at = end;
  while (at > from && text.charCodeAt(at - 1) === BACKSLASH) at -= 1;
  const odd = (end - at) % 2 === 1;
  return at === from && before ? !odd : odd;
}
