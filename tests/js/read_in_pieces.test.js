// A long answer handed on in pieces reads, joined, exactly as Response.text() reads it, however its bytes
// arrive: characters split between chunks, a byte order mark, a bad sequence, pieces across a chunk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readInPieces } from '../../ui/screens/kit/read_in_pieces.js';

/** @param {Uint8Array} bytes @param {number[]} cuts where the chunks end */
function answer(bytes, cuts) {
  const ends = [...cuts, bytes.length];
  let from = 0;
  const chunks = ends.map((end) => {
    const chunk = bytes.subarray(from, end);
    from = end;
    return chunk;
  });
  return new Response(new ReadableStream({
    start(controller) {
      for (const c of chunks) controller.enqueue(c);
      controller.close();
    },
  }));
}

const utf8 = (/** @type {string} */ s) => new TextEncoder().encode(s);
const long = utf8(`{"orders":[${'{"buyer":"김철수 😀𠀀"},'.repeat(40000)}{}]}`);

const cases = [
  { name: 'Korean and a non-BMP character split between chunks', bytes: utf8('{"a":"가😀나"}'), cuts: [7, 9, 12] },
  { name: 'a byte order mark in its own chunk', bytes: new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('{"a":1}')]), cuts: [2] },
  { name: 'a bad sequence and a cut last character', bytes: new Uint8Array([...utf8('{"a":"'), 0xc3, 0x28, 0xe2, 0x82]), cuts: [5] },
  { name: 'an empty body', bytes: new Uint8Array(), cuts: [] },
  { name: 'a body of more than one piece in one chunk', bytes: long, cuts: [] },
  { name: 'a body of more than one piece, cut in odd places', bytes: long, cuts: [1, 262145, 262147, 700001] },
];

test('decoding in pieces reads as Response.text() does', async () => {
  for (const c of cases) {
    const expected = await answer(c.bytes, c.cuts).text();
    for (const sliceMs of [0, 20]) {
      /** @type {string[]} */
      const pieces = [];
      await readInPieces(answer(c.bytes, c.cuts), sliceMs, (piece) => pieces.push(piece));
      assert.equal(pieces.join(''), expected, `${c.name}, ${sliceMs} ms`);
    }
  }
});
