// A list that grows as its answer is parsed: rows picked from it as it comes are the rows of the
// whole list, picking waits for more instead of ending, and a broken answer fails the list however
// many elements came before.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GrowingList, RowPicker } from '../../ui/screens/kit/growing_list.js';
import { JsonListSlicer } from '../../ui/screens/kit/json_slices.js';
import { listOf } from '../../ui/core/order_rules.js';

/**
 * Feeds `text` to a slicer in pieces of `size` characters, as the page does, with a GrowingList on
 * its elements; after each piece (and at the end) the picker picks all it can.
 * @param {string} text @param {number} size
 * @returns {{list: GrowingList<any>, rows: number[], states: string[], restarted: boolean}}
 */
function pickWhileParsing(text, size) {
  const slicer = new JsonListSlicer('orders');
  const list = new GrowingList(slicer.items);
  const picker = new RowPicker(list, (/** @type {any} */ o) => (o.id % 2 === 0 ? o.id : null));
  const states = [];
  let restarted = false;
  const pickAll = () => {
    const state = picker.step(Infinity, () => true);
    restarted ||= picker.restarted;
    if (states.at(-1) !== state) states.push(state);
  };
  for (let at = 0; at < text.length; at += size) {
    slicer.push(text.slice(at, at + size));
    while (!slicer.step(1 << 20) && !slicer.starved);
    list.grew();
    pickAll();
  }
  slicer.end();
  while (!slicer.step(1 << 20));
  if (slicer.failed) list.fail();
  else list.finish(listOf(slicer.result, 'orders'));
  pickAll();
  return { list, rows: picker.rows, states, restarted };
}

const orders = (/** @type {number} */ n) => Array.from({ length: n }, (_, i) => ({ id: i, name: `buyer ${i}` }));
const doc = JSON.stringify({ ok: true, orders: orders(40), total: 40 });

test('rows picked as the list grows are the rows of the whole list', () => {
  for (const size of [7, 64, 1000, doc.length]) {
    const { list, rows, states, restarted } = pickWhileParsing(doc, size);
    assert.equal(list.complete, true, `size ${size}`);
    assert.deepEqual(rows, orders(40).map((o) => o.id).filter((id) => id % 2 === 0), `size ${size}`);
    assert.deepEqual(states.at(-1), 'complete');
    // Cut into pieces, the picker runs dry and waits before the list ends.
    if (size < doc.length) assert.ok(states.includes('wait'), `size ${size}: ${states}`);
    assert.equal(restarted, false);
  }
});

test('a broken answer fails the list, however many elements came first', async () => {
  const cases = [
    ['cut short inside an element', doc.slice(0, doc.length - 40)],
    ['cut short after the list', doc.slice(0, doc.length - 1)],
    ['not JSON after the list', `${doc.slice(0, -1)},}`],
    ['garbage after the document', `${doc}x`],
  ];
  for (const [name, text] of cases) {
    const { list, states } = pickWhileParsing(text, 50);
    assert.equal(list.failed, true, name);
    assert.equal(states.at(-1), 'failed', name);
    assert.equal(await list.ended, null, name);
  }
});

test('a list that ends as another array than the one that grew is picked again from the start', async () => {
  // The last member of a name counts, as in JSON.parse: the list parsed first is not the answer.
  const text = `{"orders":${JSON.stringify(orders(10))},"orders":[{"id":100},{"id":101},{"id":102}]}`;
  const { list, rows, restarted } = pickWhileParsing(text, 16);
  assert.equal(restarted, true);
  assert.deepEqual(rows, [100, 102]);
  assert.deepEqual(await list.ended, [{ id: 100 }, { id: 101 }, { id: 102 }]);
});

test('picking stops at the rows wanted or when told, and goes on from there', () => {
  const list = GrowingList.of(orders(10));
  const picker = new RowPicker(list, (/** @type {any} */ o) => o.id);
  assert.equal(picker.step(3, () => true), 'more');
  assert.deepEqual(picker.rows, [0, 1, 2]);
  let budget = 2;
  assert.equal(picker.step(Infinity, () => budget-- > 0), 'more');
  assert.deepEqual(picker.rows, [0, 1, 2, 3, 4]);
  assert.equal(picker.step(Infinity, () => true), 'complete');
  assert.equal(picker.rows.length, 10);
});

test('a growing list tells its waiters once, when it grows or ends', async () => {
  const list = new GrowingList();
  /** @type {string[]} */
  const told = [];
  list.whenChanged(() => told.push('a'));
  list.items.push(1);
  list.grew();
  list.grew();
  assert.deepEqual(told, ['a']);
  list.whenChanged(() => told.push('b'));
  list.finish([1, 2]);
  assert.deepEqual(told, ['a', 'b']);
  // Ended: told at once; a later fail changes nothing.
  list.whenChanged(() => told.push('c'));
  list.fail();
  assert.deepEqual(told, ['a', 'b', 'c']);
  assert.equal(list.complete, true);
  assert.deepEqual(await list.ended, [1, 2]);

  const failing = new GrowingList([1]);
  failing.whenChanged(() => told.push('d'));
  failing.fail();
  failing.finish([1]);
  assert.equal(failing.failed, true);
  assert.deepEqual(told.at(-1), 'd');
  assert.equal(await failing.ended, null);
});
