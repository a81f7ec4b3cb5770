// One save of the local state in flight at a time, later changes folded into the next save.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createSaveQueue } from '../../ui/core/erp_state.js';

/** A send whose answers the test releases one by one, recording the document each save carried. */
function scriptedSend() {
  const doc = { version: 0 };
  /** @type {number[]} */
  const sent = [];
  /** @type {((ok: boolean) => void)[]} */
  const pending = [];
  const send = () => {
    sent.push(doc.version);
    return new Promise((resolve) => pending.push(resolve));
  };
  const settle = async (ok) => {
    pending.shift()?.(ok);
    await new Promise((r) => setImmediate(r));
  };
  return { doc, sent, pending, send, settle };
}

test('saves asked for during a save are folded into one later save', async () => {
  const s = scriptedSend();
  const save = createSaveQueue(s.send);
  s.doc.version = 1;
  const first = save();
  s.doc.version = 2;
  const second = save();
  s.doc.version = 3;
  const third = save();
  assert.deepEqual(s.sent, [1], 'nothing else is sent while the first is on its way');
  assert.equal(second, third, 'the two later asks share one save');
  await s.settle(true);
  assert.equal(await first, true);
  assert.deepEqual(s.sent, [1, 3], 'the next save carries the newest document');
  await s.settle(true);
  assert.equal(await third, true);
  assert.equal(s.pending.length, 0);
});

test('a failed save is reported to its callers and does not stop the next one', async () => {
  const s = scriptedSend();
  const save = createSaveQueue(s.send);
  const first = save();
  const second = save();
  await s.settle(false);
  assert.equal(await first, false);
  await s.settle(true);
  assert.equal(await second, true);
  const thrown = createSaveQueue(async () => {
    throw new Error('boom');
  });
  assert.equal(await thrown(), false, 'a send that throws is a failed save');
});

test('a save after the queue went quiet is sent at once', async () => {
  const s = scriptedSend();
  const save = createSaveQueue(s.send);
  const first = save();
  await s.settle(true);
  await first;
  s.doc.version = 7;
  const later = save();
  assert.deepEqual(s.sent, [0, 7]);
  await s.settle(true);
  assert.equal(await later, true);
});
