// The notice history kept for the top bar: newest first, bounded, with the clock time of each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NOTICE_HISTORY_LIMIT, noticeClock, withNotice } from '../../ui/core/notice_log.js';

const entry = (/** @type {number} */ n) => ({ text: `알림 ${n}`, isError: n % 2 === 1, at: '00:00:00' });

test('the newest notice comes first and the history keeps the last 20', () => {
  const cases = [
    { name: 'one notice', count: 1, wantLength: 1, wantFirst: '알림 0', wantLast: '알림 0' },
    { name: 'exactly the limit', count: 20, wantLength: 20, wantFirst: '알림 19', wantLast: '알림 0' },
    { name: 'past the limit, the oldest go', count: 25, wantLength: 20, wantFirst: '알림 24', wantLast: '알림 5' },
  ];
  for (const c of cases) {
    let history = /** @type {ReturnType<typeof withNotice>} */ ([]);
    for (let i = 0; i < c.count; i++) history = withNotice(history, entry(i));
    assert.equal(history.length, c.wantLength, c.name);
    assert.equal(history[0].text, c.wantFirst, c.name);
    assert.equal(history.at(-1)?.text, c.wantLast, c.name);
  }
  assert.equal(NOTICE_HISTORY_LIMIT, 20);
});

test('adding a notice leaves the history it was given as it was', () => {
  const before = Object.freeze([entry(1)]);
  const after = withNotice(before, entry(2));
  assert.deepEqual(before.map((n) => n.text), ['알림 1']);
  assert.deepEqual(after.map((n) => n.text), ['알림 2', '알림 1']);
});

test('clock times are two-digit hours, minutes and seconds of local time', () => {
  const cases = [
    [new Date(2026, 11, 17, 9, 5, 3), '09:05:03'],
    [new Date(2026, 11, 17, 0, 0, 0), '00:00:00'],
    [new Date(2026, 11, 17, 23, 59, 59), '23:59:59'],
  ];
  for (const [when, want] of cases) assert.equal(noticeClock(/** @type {Date} */ (when)), want);
});
