// Home screen logic: the collector panel's texts, the countdown and the update toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  countdownTick, intervalChangeOutcome, liveMallLines, modeChangeOutcome, scanSuccessText, updateLineView, updateToastView, workerLostView,
  workerPanelView,
} from '../../ui/core/home_rules.js';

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
    // Paused reads as paused, never as "가동 중 (0분 주기)".
    { name: 'paused interval', status: { state: 'IDLE', interval_min: 0, logs: [] }, want: { statusText: '일시 정지됨 (수동 실행만 가능)', badge: 'paused', logs: null } },
    { name: 'negative interval', status: { state: 'IDLE', interval_min: -5 }, want: { statusText: '일시 정지됨 (수동 실행만 가능)', badge: 'paused' } },
    { name: 'paused but a manual cycle runs', status: { state: 'RUNNING', interval_min: 0 }, want: { statusText: '통신 진행 중...', badge: 'running' } },
    { name: 'empty last sync', status: { last_sync_at: '' }, want: { lastSync: '-' } },
    {
      name: 'last cycle failed',
      status: { state: 'IDLE', interval_min: 10, last_sync_at: '2026-01-02 03:04:05', last_error: '쇼핑몰 계정 조회 실패 (중앙 서버 연동): server error (401)' },
      want: { lastSync: '2026-01-02 03:04:05 · ⚠️ 최근 수집 실패', lastError: '쇼핑몰 계정 조회 실패 (중앙 서버 연동): server error (401)', badge: 'running' },
    },
    { name: 'a backlog of orders the cloud has not taken', status: { pending_orders: 1234 }, want: { pending: '미전송 주문 1234건' } },
    { name: 'no backlog', status: { pending_orders: 0 }, want: { pending: '' } },
    { name: 'an older host without the member', status: {}, want: { pending: '' } },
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
    { name: 'refused: the host says why', status: { update_available: true, latest_version: '2.3.0', phase: 'failed', error: '서명자가 다릅니다' }, want: { visible: true, percent: 0, error: '서명자가 다릅니다' } },
    { name: 'error null is no error', status: { update_available: true, latest_version: '2.3.0', phase: 'failed', error: null }, want: { visible: true, percent: 0 } },
  ];
  for (const c of cases) {
    const got = updateToastView(c.status, '2.2.0');
    assert.equal(got.visible, c.want.visible, c.name);
    assert.equal(got.percent, c.want.percent, c.name);
    assert.equal(got.error, c.want.error ?? '', c.name);
  }
});

test('workerLostView: an unanswered status is a lost connection, not the built-in figures', () => {
  assert.deepEqual(workerLostView(), { statusText: '연결 끊김 (로컬 워커 응답 없음)', badge: 'lost', countdown: '-' });
});

test('updateLineView says what the updater status holds', () => {
  const cases = [
    { name: 'no answer', status: null, want: { text: '업데이트 상태를 확인할 수 없습니다 (로컬 호스트 응답 없음)', isError: true } },
    { name: 'not checked yet', status: { checked: false, update_available: false, phase: 'idle' }, want: { text: '업데이트 서버 확인 전 (현재 v2.2.0)', isError: false } },
    { name: 'checked, nothing newer', status: { checked: true, update_available: false, phase: 'idle' }, want: { text: '현재 최신 통합 버전(v2.2.0) 실행 중', isError: false } },
    { name: 'newer ready', status: { checked: true, update_available: true, latest_version: '2.3.0', phase: 'idle' }, want: { text: '신규 버전(v2.3.0) 업데이트 준비됨', isError: false } },
    { name: 'downloading', status: { update_available: true, latest_version: '2.3.0', updating: true, phase: 'downloading', download: { received_bytes: 300, expected_bytes: 1000 } }, want: { text: '신규 버전(v2.3.0) 다운로드 중... 30%', isError: false } },
    { name: 'verifying', status: { update_available: true, latest_version: '2.3.0', updating: true, phase: 'verifying' }, want: { text: '신규 버전(v2.3.0) 설치 준비 중...', isError: false } },
    { name: 'failed', status: { update_available: true, latest_version: '2.3.0', updating: true, phase: 'failed' }, want: { text: '신규 버전(v2.3.0) 업데이트 실패 - 다시 시도해 주세요', isError: true } },
  ];
  for (const c of cases) assert.deepEqual(updateLineView(c.status, '2.2.0'), c.want, c.name);
});

test('modeChangeOutcome follows the host answer', () => {
  const cases = [
    { name: 'taken', asked: 'PROD', answer: { ok: true, data: { mode: 'PROD', success: true } }, want: { mode: 'PROD', ok: true, text: '실서버 상용 연동 모드로 전환되었습니다.' } },
    { name: 'taken test', asked: 'TEST', answer: { ok: true, data: { mode: 'TEST', success: true } }, want: { mode: 'TEST', ok: true, text: '가상 테스트 안전 모드로 전환되었습니다.' } },
    { name: 'refused', asked: 'PROD', answer: { ok: true, data: { mode: 'TEST', success: false } }, want: { mode: 'TEST', ok: false, text: '로컬 수집 워커가 운영 모드 전환을 거부했습니다. (현재: 가상 테스트 모드)' } },
    { name: 'another mode taken', asked: 'PROD', answer: { ok: true, data: { mode: 'TEST', success: true } }, want: { mode: 'TEST', ok: false, text: '로컬 수집 워커가 운영 모드 전환을 거부했습니다. (현재: 가상 테스트 모드)' } },
    { name: 'error answer', asked: 'PROD', answer: { ok: false, data: null }, want: { mode: null, ok: false, text: '로컬 수집 워커가 운영 모드 전환을 거부했습니다. (현재: 알 수 없음)' } },
    { name: 'no answer', asked: 'PROD', answer: null, want: { mode: null, ok: false, text: '로컬 수집 워커가 응답하지 않아 운영 모드를 전환하지 못했습니다.' } },
  ];
  for (const c of cases) assert.deepEqual(modeChangeOutcome(c.asked, c.answer), c.want, c.name);
});

test('intervalChangeOutcome', () => {
  assert.deepEqual(intervalChangeOutcome({ ok: true, data: { success: true } }), { ok: true, text: '' });
  assert.deepEqual(intervalChangeOutcome({ ok: false, data: null }), { ok: false, text: '로컬 수집 워커가 수집 주기 변경을 거부했습니다.' });
  assert.deepEqual(intervalChangeOutcome(null), { ok: false, text: '로컬 수집 워커가 응답하지 않아 수집 주기를 변경하지 못했습니다.' });
});

test('liveMallLines lists only the live accounts, with their orders or what went wrong', () => {
  const cases = [
    { name: 'no member', status: {}, want: [] },
    { name: 'not a list', status: { last_cycle_malls: 'x' }, want: [] },
    {
      name: 'simulated accounts are left out',
      status: { last_cycle_malls: [{ m_name: '쿠팡', live: false, fetch_ok: false, error: 'down' }] },
      want: [],
    },
    {
      name: 'a live account that read orders and one that failed',
      status: {
        last_cycle_malls: [
          { m_name: '쿠팡 실연동', live: true, fetch_ok: true, orders: 12, error: '' },
          { m_name: '11번가 실연동', live: true, fetch_ok: false, error: '이 PC의 IP 주소를 등록하세요.' },
          { m_name: '빈 오류', live: true, fetch_ok: false },
        ],
      },
      want: [
        { name: '쿠팡 실연동', ok: true, text: '실연동 주문 12건 수집' },
        { name: '11번가 실연동', ok: false, text: '⚠️ 이 PC의 IP 주소를 등록하세요.' },
        { name: '빈 오류', ok: false, text: '⚠️ 수집 실패' },
      ],
    },
  ];
  for (const c of cases) assert.deepEqual(liveMallLines(c.status), c.want, c.name);
});
