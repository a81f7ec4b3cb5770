// Parsing a long list as it arrives, a slice at a time, gives what JSON.parse gives for the whole
// text, or fails where it throws, however the text is cut into pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JsonListSlicer } from '../../ui/screens/kit/json_slices.js';

/**
 * Feeds `text` in pieces of `size` characters, reading up to `chars` a step, as the page does.
 * @param {string} text @param {number} size @param {number} chars
 * @returns {{ok: boolean, value?: unknown, steps: number}}
 */
function sliced(text, size, chars) {
  const slicer = new JsonListSlicer('orders');
  let steps = 0;
  for (let at = 0; at < text.length; at += size) {
    slicer.push(text.slice(at, at + size));
    do steps += 1; while (!slicer.step(chars) && !slicer.starved);
  }
  slicer.end();
  do steps += 1; while (!slicer.step(chars));
  return slicer.failed ? { ok: false, steps } : { ok: true, value: slicer.result, steps };
}

/** @param {string} text */
function whole(text) {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

const many = JSON.stringify({ count: 1001, orders: Array.from({ length: 1001 }, (_, i) => ({ order_id: `O-${i}`, memo: i % 3 ? '"quoted" [x], {y}' : '\\', items: [{ q: i }] })), more: [1, 2] });

test('long lists: sliced parsing agrees with JSON.parse', () => {
  const cases = [
    { name: 'a list of 1,001 orders between other members', text: many },
    { name: 'the list first, brackets and quotes in strings', text: '{"orders":[{"a":"]},[{\\"\\\\"},{"b":["[",{"c":"}"}]}],"n":1}' },
    { name: 'empty list', text: '{"orders":[]}' },
    { name: 'blank list', text: ' { "orders" : [ \n ] } \n' },
    { name: 'a string value "orders" is not the member', text: '{"x":"orders","orders":[1,2]}' },
    { name: 'the name nested deeper is not the member', text: '{"a":{"orders":[1]},"orders":[3]}' },
    { name: 'no such member', text: '{"claims":[1]}' },
    { name: 'member that is not a list', text: '{"orders":{"a":1}}' },
    { name: 'a list at the top', text: '[{"orders":[1]}]' },
    { name: 'the name twice: the last counts', text: '{"orders":[1],"orders":[2]}' },
    { name: 'escaped name', text: '{"ord\\u0065rs":[1]}' },
    { name: 'unicode texts', text: '{"orders":[{"n":"김검증 😀"}]}' },
    { name: 'empty element', text: '{"orders":[1,,2]}' },
    { name: 'trailing comma', text: '{"orders":[1,]}' },
    { name: 'leading comma', text: '{"orders":[,1]}' },
    { name: 'bad element', text: '{"orders":[{"a":tru}]}' },
    { name: 'truncated in the list', text: '{"orders":[{"a":1},{"b":' },
    { name: 'truncated in a string', text: '{"orders":["abc' },
    { name: 'truncated after the list', text: '{"orders":[1]' },
    { name: 'text after the document', text: '{"orders":[1]} x' },
    { name: 'text before the document', text: 'x{"orders":[1]}' },
    { name: 'bad text outside the list', text: '{"orders":[1], nope}' },
    { name: 'not JSON at all', text: '<html>502</html>' },
    { name: 'empty text', text: '' },
    { name: 'an escaped quote and backslashes at the cut of a piece', text: '{"orders":["a\\\\","b\\"c",{"d":"\\\\\\""}],"e":"\\""}' },
    { name: 'a list after a long member', text: `{"note":"${'x'.repeat(300)}","orders":[${'1,'.repeat(900)}2]}` },
  ];
  for (const c of cases) {
    for (const size of [1, 3, 64, 1 << 20]) {
      for (const chars of [1, 7, 1 << 20]) {
        const got = sliced(c.text, size, chars);
        assert.deepEqual(got.ok ? { ok: true, value: got.value } : { ok: false }, whole(c.text),
          `${c.name} (pieces of ${size}, ${chars} chars a step)`);
      }
    }
  }
});

test('long lists: a long answer is read in many steps', () => {
  const got = sliced(many, 1 << 20, 1024);
  assert.ok(got.steps > 20, `${got.steps} steps`);
  assert.equal(/** @type {any} */ (got.value).orders.length, 1001);
});

test('long lists: a cut anywhere in strings, escapes and brackets changes nothing', () => {
  const cases = [
    { name: 'escaped quotes and backslash runs', text: '{"orders":["\\\\\\"","\\\\\\\\","a\\\\\\\\\\"b\\"","\\"",""],"k":"\\\\"}' },
    { name: 'strings holding brackets, commas and colons', text: '{"orders":["[,]",{"a":"}{,:"},[",]"]],"n":"]"}' },
    { name: 'a name with escapes and a value that looks like the name', text: '{"x\\"":"orders","orders":[{"\\\\":"\\u005d"}],"y":[",","]"]}' },
    { name: 'unicode escapes and surrogate pairs', text: '{"orders":["\\ud83d\\ude00","😀","\\u0022"]}' },
    { name: 'a string never closed after a backslash', text: '{"orders":["a\\"]}' },
    { name: 'a backslash run that leaves the quote open', text: '{"orders":["\\\\\\"]}' },
  ];
  for (const c of cases) {
    for (let cut = 0; cut <= c.text.length; cut++) {
      for (const chars of [1, 1 << 20]) {
        const slicer = new JsonListSlicer('orders');
        for (const piece of [c.text.slice(0, cut), c.text.slice(cut)]) {
          slicer.push(piece);
          while (!slicer.step(chars) && !slicer.starved);
        }
        slicer.end();
        while (!slicer.step(chars));
        const got = slicer.failed ? { ok: false } : { ok: true, value: slicer.result };
        assert.deepEqual(got, whole(c.text), `${c.name} (cut at ${cut}, ${chars} chars a step)`);
      }
    }
    for (const size of [2, 5]) {
      const got = sliced(c.text, size, 3);
      assert.deepEqual(got.ok ? { ok: true, value: got.value } : { ok: false }, whole(c.text), `${c.name} (pieces of ${size})`);
    }
  }
});
