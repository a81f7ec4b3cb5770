// Reading a long answer without one long task: Response.text() decodes a 13 MB body in a single
// task of half a second or more; decoding it in pieces as it arrives, handing each piece on, and
// giving the page its turn between them keeps every task short.

import { pageTurn } from './next_task.js';

/** Bytes decoded at once. */
const PIECE = 256 * 1024;

/**
 * Hands the body's text to `consume` a piece at a time as it arrives: joined, the pieces are what
 * Response.text() gives (UTF-8, a leading byte order mark dropped, a bad sequence replaced).
 * @param {Response} res
 * @param {number} sliceMs the longest a task decodes and consumes before the page gets its turn
 * @param {(piece: string) => void} consume
 * @returns {Promise<void>}
 */
export async function readInPieces(res, sliceMs, consume) {
  if (!res.body) {
    consume(await res.text());
    return;
  }
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let since = performance.now();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    for (let at = 0; at < value.length; at += PIECE) {
      consume(decoder.decode(value.subarray(at, at + PIECE), { stream: true }));
      if (performance.now() - since >= sliceMs) {
        await pageTurn();
        since = performance.now();
      }
    }
  }
  consume(decoder.decode());
}
