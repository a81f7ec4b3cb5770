// Reading a long answer's text without one long task: Response.text() decodes a 13 MB body in a
// single task of half a second or more; decoding it in pieces as it arrives, and giving the page
// its turn between them, keeps every task short.

/** Bytes decoded at once. */
const PIECE = 256 * 1024;

/**
 * The body's text, as Response.text() gives it (UTF-8, a leading byte order mark dropped, a bad
 * sequence replaced), decoded a piece at a time.
 * @param {Response} res
 * @param {number} sliceMs the longest a task decodes before the page gets its turn
 * @returns {Promise<string>}
 */
export async function readTextInPieces(res, sliceMs) {
  if (!res.body) return res.text();
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  /** @type {string[]} */
  const parts = [];
  let since = performance.now();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    for (let at = 0; at < value.length; at += PIECE) {
      parts.push(decoder.decode(value.subarray(at, at + PIECE), { stream: true }));
      if (performance.now() - since >= sliceMs) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        since = performance.now();
      }
    }
  }
  parts.push(decoder.decode());
  return parts.join('');
}
