// Reading text pasted from a spreadsheet: lines, fields of a line and lists of order ids.

/**
 * The lines of a pasted text: split at line feeds, trimmed, empty lines dropped.
 * @param {string|null|undefined} text
 * @returns {string[]}
 */
export function pastedLines(text) {
  return String(text ?? '').split('\n').map((line) => line.trim()).filter((line) => line !== '');
}

/**
 * The fields of one line: split at every run of tabs and commas, each trimmed; runs collapse, so a
 * line never yields an empty field between two separators.
 * @param {string} line
 * @returns {string[]}
 */
export function lineFields(line) {
  return line.split(/[\t,]+/).map((field) => field.trim()).filter((field) => field !== '');
}

/**
 * Order ids typed into one field: split at every run of line feeds and commas, trimmed, empty
 * entries dropped. Repeated ids stay repeated.
 * @param {string|null|undefined} text
 * @returns {string[]}
 */
export function pastedIdList(text) {
  return String(text ?? '').split(/[\n,]+/).map((id) => id.trim()).filter((id) => id !== '');
}

/**
 * Each pasted line as its list of fields, lines without a first field dropped.
 * @param {string|null|undefined} text
 * @returns {string[][]}
 */
export function pastedRows(text) {
  return pastedLines(text).map(lineFields).filter((fields) => fields.length > 0);
}
