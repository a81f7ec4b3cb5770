// Which addresses may go into src and href attributes.

/**
 * The address when it is an http(s) URL or a path of the page's own server, else "": anything else
 * (javascript:, data:, protocol-relative //host, bare words) is shown as text by the caller.
 * @param {unknown} value
 * @returns {string}
 */
export function safeUrl(value) {
  const text = String(value ?? '').trim();
  if (text === '') return '';
  if (text.startsWith('/')) return text.startsWith('//') || text.startsWith('/\\') ? '' : text;
  return /^https?:\/\/[^\s/?#\\]+/i.test(text) && !/\s/.test(text) ? text : '';
}
