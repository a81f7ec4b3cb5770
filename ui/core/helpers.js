// Text and number helpers shared by every screen, and the Excel-safe CSV text of every download; no
// DOM, no clock of their own.

/**
 * Escapes a value for page markup; null and undefined give "".
 * @param {unknown} text
 * @returns {string}
 */
export function escapeHtml(text) {
  if (text === null || text === undefined) return '';
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#039;');
}

// Creating an Intl formatter loads the locale's ICU data, which costs the page tens of milliseconds at
// start; ko-KR grouping is plain enough to write out, so Intl is kept for values beyond 1e21 only.
/** @type {Intl.NumberFormat|null} */
let koNumberFormat = null;

/**
 * Thousands grouping in the Korean locale (at most three decimals, halves rounded away from zero);
 * a missing or empty value counts as 0, a text that is no number gives "NaN".
 * @param {number|string|null|undefined} n
 * @returns {string}
 */
export function comma(n) {
  const value = n === null || n === undefined || n === '' ? 0 : Number(n);
  if (Number.isNaN(value)) return 'NaN';
  if (!Number.isFinite(value) || Math.abs(value) >= 1e21) {
    koNumberFormat ??= new Intl.NumberFormat('ko-KR', { maximumFractionDigits: 3 });
    return koNumberFormat.format(value);
  }
  // The shortest decimal text of the number, as Intl rounds it; below 1e-6 it rounds to 0 anyway.
  const abs = Math.abs(value);
  let [whole, fraction = ''] = (abs < 1e-6 ? '0' : String(abs)).split('.');
  if (fraction.length > 3) {
    const roundUp = fraction[3] >= '5';
    fraction = fraction.slice(0, 3);
    if (roundUp) {
      const digits = (BigInt(whole + fraction) + 1n).toString().padStart(whole.length + 3, '0');
      whole = digits.slice(0, -3);
      fraction = digits.slice(-3);
    }
  }
  fraction = fraction.replace(/0+$/, '');
  const sign = value < 0 || Object.is(value, -0) ? '-' : '';
  return sign + whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + (fraction ? '.' + fraction : '');
}

/**
 * Marketplace byte length: 1 per UTF-16 unit up to 127, 2 for every other unit.
 * @param {string|null|undefined} str
 * @returns {number}
 */
export function calcByteLen(str) {
  if (!str) return 0;
  let total = 0;
  for (let i = 0; i < str.length; i++) total += str.charCodeAt(i) <= 127 ? 1 : 2;
  return total;
}

/** @param {number} n */
export const twoDigits = (n) => String(n).padStart(2, '0');

/**
 * "HH:MM:SS" of a local time, 24-hour.
 * @param {Date} date
 * @returns {string}
 */
export function clockText(date) {
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

/**
 * The host name of a base URL, for the footer note; "" when it is no URL.
 * @param {string} baseUrl
 * @returns {string}
 */
export function hostOf(baseUrl) {
  try {
    return new URL(baseUrl).hostname;
  } catch {
    return '';
  }
}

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
  const text = importSafeText(value);
  if (/^\d+$/.test(text) && (text.length >= LONG_ID_DIGITS || (text.length > 1 && text.startsWith('0')))) {
    return `="${text}"`;
  }
  return text;
}

/**
 * One cell for a program that imports the file (a warehouse system): the value as it is, digits as
 * plain quoted text and never a formula; a text a sheet program would run as a formula is still
 * neutralised with a leading apostrophe, in case a person opens the file after all.
 * @param {unknown} value
 * @returns {string}
 */
export function importSafeText(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  const text = String(value);
  // A plain signed number such as -5 is data, not a formula.
  if (FORMULA_START.test(text) && !PLAIN_NUMBER.test(text)) return `'${text}`;
  return text;
}

/**
 * @param {unknown} value
 * @param {(value: unknown) => string} [cellText]
 * @returns {string}
 */
export function csvCell(value, cellText = excelSafeText) {
  return `"${cellText(value).replace(/"/g, '""')}"`;
}

/** @typedef {'excel' | 'import'} CsvForm the file for people in Excel, or for a program that imports it */

/**
 * The file's text: byte order mark, the header line quoted like the rows, CRLF between lines and
 * none after the last.
 * @param {string[]} headers
 * @param {unknown[][]} rows
 * @param {CsvForm} [form]
 * @returns {string}
 */
export function buildCsv(headers, rows, form = 'excel') {
  const cellText = form === 'import' ? importSafeText : excelSafeText;
  const lines = [headers, ...rows].map((row) => row.map((v) => csvCell(v, cellText)).join(','));
  return '\uFEFF' + lines.join('\r\n');
}
