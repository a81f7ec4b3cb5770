// CSV text for the screens' downloads, made so that Excel opens it as data and never as formulas.

/**
 * Long identifiers (order, tracking and barcode numbers) are digit-only texts that Excel would turn
 * into numbers: from 12 digits it shows them in exponent form and past 15 it drops digits, and a
 * leading zero is lost at any length. Such a text is written as the formula ="digits", which Excel
 * shows as exactly that text; it holds digits only, so it can run nothing.
 */
const LONG_ID_DIGITS = 12;

// A cell that begins with one of these is read by Excel (and other sheet programs) as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;
const PLAIN_NUMBER = /^[+-]?\d+(\.\d+)?$/;

/**
 * One cell as text that Excel reads back as the value itself (before CSV quoting).
 * @param {unknown} value
 * @returns {string}
 */
export function excelSafeText(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  const text = String(value);
  if (/^\d+$/.test(text) && (text.length >= LONG_ID_DIGITS || (text.length > 1 && text.startsWith('0')))) {
    return `="${text}"`;
  }
  // A plain signed number such as -5 is data, not a formula.
  if (FORMULA_START.test(text) && !PLAIN_NUMBER.test(text)) return `'${text}`;
  return text;
}

/**
 * @param {unknown} value
 * @returns {string}
 */
export function csvCell(value) {
  return `"${excelSafeText(value).replace(/"/g, '""')}"`;
}

/**
 * The file's text: byte order mark, the header line quoted like the rows, CRLF between lines and
 * none after the last.
 * @param {string[]} headers
 * @param {unknown[][]} rows
 * @returns {string}
 */
export function buildCsv(headers, rows) {
  const lines = [headers, ...rows].map((row) => row.map(csvCell).join(','));
  return '\uFEFF' + lines.join('\r\n');
}
