// Home screen logic: the collector panel's texts, the countdown and the update toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { countdownTick, scanSuccessText, updateToastView, workerPanelView } from '../../ui/core/home_logic.js';

test('countdownTick', () => {
  const cases = [
    { name: '125 s shows 02:04 after one tick', interval: 10, secs: 125, want: { secondsLeft: 124, text: '02분 04초 후' } },
    { name: 'last second', interval: 10, secs: 1, want: { secondsLeft: 0, text: '00분 00초 후' } },
    { name: 'at zero the text stays', interval: 10, secs: 0, want: { secondsLeft: 0, text: null } },
    { name: 'paused', interval: 0, secs: 50, want: { secondsLeft: 50, text: '일시정지' } },
    { name: 'an hour and more', interval: 60, secs: 3601, want: { secondsLeft: 3600, text: '60분 00초 후' } },
  ];
  for (const c of cases) assert.deepEqual(countdownTick(c.interval, c.secs), c.want, c.name);

  let secs = 3;
  const texts = [];
  for (let i = 0; i < 5; i++) {
    const t = countdownTick(5, secs);
    secs = t.secondsLeft;
    texts.push(t.text);
  }
  assert.deepEqual(texts, ['00분 02초 후', '00분 01초 후', '00분 00초 후', null, null], 'counts down to zero and stays');
});

test('workerPanelView', () => {
  const cases = [
    {
      name: 'idle with logs',
      status: { state: 'IDLE', interval_min: 5, next_in_sec: 42, last_sync_at: '2026-01-02 03:04:05', orders_count: 7, cs_count: 1, returns_count: 0, refunds_count: 2, logs: ['a', 'b'] },
      want: { statusText: '가동 중 (5분 주기)', lastSync: '2026-01-02 03:04:05', orders: '7건', cs: '1건', returns: '0건', refunds: '2건', logs: ['a', 'b'], secondsLeft: 42, intervalMin: 5 },
    },
    {
      name: 'running, nothing else',
      status: { state: 'RUNNING', interval_min: 10 },
      want: { statusText: '통신 진행 중...', lastSync: '-', orders: '0건', logs: null, secondsLeft: 0 },
    },
    { name: 'paused interval', status: { state: 'IDLE', interval_min: 0, logs: [] }, want: { statusText: '가동 중 (0분 주기)', logs: null } },
    { name: 'empty last sync', status: { last_sync_at: '' }, want: { lastSync: '-' } },
  ];
  for (const c of cases) {
    const got = workerPanelView(c.status);
    for (const [k, v] of Object.entries(c.want)) assert.deepEqual(got[k], v, `${c.name}: ${k}`);
  }
});

test('scanSuccessText', () => {
  assert.equal(scanSuccessText('TEST', 'T1', 'O1'), '[테스트] 송장 [T1] -> 주문 [O1] 완료');
  assert.equal(scanSuccessText('PROD', 'T1', 'O1'), '[실서버] 송장 [T1] -> 주문 [O1] 완료');
});

test('updateToastView', () => {
  const cases = [
    { name: 'no answer', status: null, want: { visible: false, percent: 0 } },
    { name: 'nothing announced', status: { update_available: false, latest_version: '' }, want: { visible: false, percent: 0 } },
    { name: 'announced', status: { update_available: true, latest_version: '2.3.0', updating: false, download: null }, want: { visible: true, percent: 0 } },
    { name: 'same version is no news', status: { update_available: true, latest_version: '2.2.0' }, want: { visible: false, percent: 0 } },
    { name: 'downloading', status: { update_available: true, latest_version: '2.3.0', phase: 'downloading', download: { received_bytes: 250, expected_bytes: 1000 } }, want: { visible: true, percent: 25 } },
    { name: 'size unknown', status: { update_available: true, latest_version: '2.3.0', phase: 'downloading', download: { received_bytes: 250, expected_bytes: -1 } }, want: { visible: true, percent: 0 } },
    { name: 'more than announced', status: { update_available: true, latest_version: '2.3.0', download: { received_bytes: 2000, expected_bytes: 1000 } }, want: { visible: true, percent: 100 } },
    { name: 'verifying', status: { update_available: true, latest_version: '2.3.0', phase: 'verifying', download: { received_bytes: 5, expected_bytes: 1000 } }, want: { visible: true, percent: 100 } },
  ];
  for (const c of cases) {
    const got = updateToastView(c.status, '2.2.0');
    assert.equal(got.visible, c.want.visible, c.name);
    assert.equal(got.percent, c.want.percent, c.name);
  }
});
