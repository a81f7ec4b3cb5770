// The order screens' rules: search, goods lines, pasted memos, gifts, invoices and returns, the
// dispatch list and order sheet, dates and the month filter of the reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  boardFileName, bulkActionQuestion, claimsInMonth, dateTimeParts, dispatchList, giftDoneNotice, giftRequest, goodsLines, listedMatchRules, invoiceEntries, localDateText,
  mallUploadNote, memoRows, orderSheetName, orderSheetRows, previousMonth, returnRows, searchOrders, statusMeaning, UPLOADS_LISTED, uploadsToCheck,
} from '../../ui/core/order_rules.js';
import { pastedRows } from '../../ui/core/pasted.js';

const order = (/** @type {Record<string, any>} */ o) => ({ order_id: 'O', status: 'NEW', memo: '', warehouse: 'KJ', ...o });

test('search: keyword in any case over five fields, status against the resolved status', () => {
  const orders = [
    order({ order_id: 'A-1', receiver_name: 'kim', receiver_phone: '010-1234-5678', status: 'DISPATCHED' }),
    order({ order_id: 'B-2', mall_order_id: 'cp999', tracking_number: '654321', status: 'SOLDOUT_CLOSED' }),
  ];
  const ids = (/** @type {any[]} */ list) => list.map((o) => o.order_id);
  const cases = [
    { kw: '  KIM ', status: 'ALL', want: ['A-1'] },
    { kw: '1234-56', status: 'ALL', want: ['A-1'] },
    { kw: 'CP9', status: 'ALL', want: ['B-2'] },
    { kw: '6543', status: 'SOLDOUT_CLOSED', want: ['B-2'] },
    { kw: '', status: 'NEW', want: [] },
    { kw: '', status: 'ALL', want: ['A-1', 'B-2'] },
  ];
  for (const c of cases) assert.deepEqual(ids(searchOrders(orders, c.kw, c.status)), c.want, `${c.kw}/${c.status}`);
});

test('goods lines: own items, the cloud\'s gift lines, then recorded gift lines the cloud does not hold, each gift once', () => {
  const own = { product_name: '', product_code: 'P1', option_name: '', quantity: 2 };
  const cloudGift = (code, quantity = 1) => ({ product_name: `[사은품] ${code}`, product_code: code, is_gift: true, quantity });
  const log = (code, id = 'G') => ({ order_id: id, gift_gid: code, qty: 1 });
  const P1 = { text: 'P1 (기본 × 2)', gift: false };
  const gift = (code, qty = 1) => ({ text: `[사은품] ${code} (₩0 합포장 × ${qty})`, gift: true });
  const cases = [
    { name: 'recorded here and in the cloud: once', items: [own, cloudGift('GIFT')], logs: [log('GIFT'), log('GIFT', 'X')], want: [P1, gift('GIFT')] },
    { name: 'added on another workstation', items: [own, cloudGift('GIFT', 2)], logs: [], want: [P1, gift('GIFT', 2)] },
    { name: 'refused write: recorded here only', items: [own], logs: [log('GIFT')], want: [P1, gift('GIFT')] },
    { name: 'another gift code is another gift', items: [own, cloudGift('A')], logs: [log('B')], want: [P1, gift('A'), gift('B')] },
    { name: 'added twice, once in the cloud', items: [own, cloudGift('A')], logs: [log('A'), log('A')], want: [P1, gift('A'), gift('A')] },
    { name: 'nothing', items: [], logs: [], want: [] },
  ];
  for (const c of cases) assert.deepEqual(goodsLines(order({ order_id: 'G', items: c.items }), c.logs), c.want, c.name);
});

test('pasted memos, invoices and returns', () => {
  assert.deepEqual(memoRows(pastedRows('A, 고객 요청, 금요일\nB\n,,\nA\t다시')), [
    { order_id: 'A', memo: '고객 요청 금요일' }, { order_id: 'B', memo: '' }, { order_id: 'A', memo: '다시' },
  ]);
  assert.deepEqual(invoiceEntries(pastedRows('A\nB, LOTTE, 0123')), [
    { order_id: 'A', courier_code: 'CJ', tracking_number: '' }, { order_id: 'B', courier_code: 'LOTTE', tracking_number: '0123' },
  ]);
  assert.deepEqual(returnRows(pastedRows('A\nB, 반품입고, 입고완료')), [
    { order_id: 'A', claim_type: 'RETURN_PICKUP', claim_reason: '고객변심 회수' }, { order_id: 'B', claim_type: '반품입고', claim_reason: '입고완료' },
  ]);
});

test('gift request: quantity 0 or no number gives 1, missing ids or code give none', () => {
  const cases = [
    { args: [['A'], ' G ', ' FREE ', '0'], want: { order_ids: ['A'], gift_gid: 'G', gift_option: 'FREE', quantity: 1, mode: 'TEST' } },
    { args: [['A', 'A'], 'G', '', 'x'], want: { order_ids: ['A', 'A'], gift_gid: 'G', gift_option: '', quantity: 1, mode: 'TEST' } },
    { args: [['A'], 'G', '', '3개'], want: { order_ids: ['A'], gift_gid: 'G', gift_option: '', quantity: 3, mode: 'TEST' } },
    { args: [[], 'G', '', '1'], want: null },
    { args: [['A'], '  ', '', '1'], want: null },
  ];
  for (const c of cases) {
    const [ids, gid, opt, qty] = /** @type {[string[], string, string, string]} */ (c.args);
    assert.deepEqual(giftRequest(ids, gid, opt, qty, 'TEST'), c.want, JSON.stringify(c.args));
  }
});

test('dispatch list and the order sheet', () => {
  const orders = [
    order({ order_id: 'A', warehouse: 'TRG', items: [{ product_code: 'P1', product_name: 'N1', option_name: 'O1', quantity: 2 }, { product_code: 'P2' }, { product_code: 'P3' }] }),
    order({ order_id: 'B', warehouse: 'KJ', items: [] }),
    ...['SHIPPED', 'CANCELLED', 'SOLDOUT_CLOSED', 'DISPATCHED'].map((status) => order({ order_id: status, status })),
  ];
  assert.deepEqual(dispatchList(orders, 'ALL').map((o) => o.order_id), ['A', 'B']);
  assert.deepEqual(dispatchList(orders, 'TRG').map((o) => o.order_id), ['A']);
  const list = dispatchList(orders, '');
  assert.deepEqual(orderSheetRows(list, ['B', 'A']), [
    ['TRG', 'A', undefined, undefined, undefined, undefined, 'P1', 'N1', 'O1', 2],
    ['KJ', 'B', undefined, undefined, undefined, undefined, undefined, undefined, undefined, 1],
  ], 'list order, first item only, quantity 1 when absent');
});

test('dates are local calendar dates; the report month filter', () => {
  const early = new Date(2026, 10, 25, 8, 0, 0); // 08:00 local
  assert.equal(localDateText(early), '2026-11-25');
  assert.equal(orderSheetName('ALL', early), '물류발주서_ALL_2026-11-25.csv');
  assert.equal(orderSheetName('', early), '물류발주서_ALL_2026-11-25.csv');
  assert.equal(previousMonth(new Date(2026, 0, 15)), '2025-12');
  assert.equal(previousMonth(new Date(2026, 2, 31)), '2026-02');
  const claims = [{ requested_at: '2026-11-01 00:00:00' }, { requested_at: '2026-11-30 23:59:59' }, { requested_at: '2026-12-01 00:00:00' }, { requested_at: '2026-1-05' }, {}];
  assert.equal(claimsInMonth(claims, '2026-11').length, 2);
  assert.equal(boardFileName('QNA', '2026-11'), 'QNA_월별마감보고_202611.csv');
});

test('gift notice counts what the cloud added and names the order ids it did not know', () => {
  const req = { order_ids: ['A', 'B', 'C'], gift_gid: 'G', quantity: 2 };
  const cases = [
    { data: { added: 3, not_found: [] }, want: { text: '3건의 주문에 사은품 [G × 2개 (₩0 합포장)] 일괄 추가가 완료되었습니다!', isError: false } },
    { data: { success: true }, want: { text: '3건의 주문에 사은품 [G × 2개 (₩0 합포장)] 일괄 추가가 완료되었습니다!', isError: false } },
    {
      data: { added: 1, not_found: ['B', 'C'] },
      want: { text: '1건의 주문에 사은품 [G × 2개 (₩0 합포장)] 일괄 추가가 완료되었습니다! 클라우드에 없는 주문번호 2건에는 추가하지 못했습니다: B, C', isError: true },
    },
    { data: { not_found: ['C'] }, want: { text: '2건의 주문에 사은품 [G × 2개 (₩0 합포장)] 일괄 추가가 완료되었습니다! 클라우드에 없는 주문번호 1건에는 추가하지 못했습니다: C', isError: true } },
  ];
  for (const c of cases) assert.deepEqual(giftDoneNotice(req, c.data), c.want, JSON.stringify(c.data));
});

test('matching rules: the cloud\'s, then the ones kept only on this workstation, marked', () => {
  const cloud = [{ mall_name: '11번가', mall_code: 'M1', target: 'G1', saved_at: '2026-12-01 10:00:00' }];
  const local = [
    { mode: 'CODE', mall_name: '11번가', mall_code: 'M1', target: 'G1' },
    { mode: 'CODE', mall_name: '11번가', mall_code: 'M2', target: 'G2' },
    { mode: 'CODE', mall_name: '11번가', mall_code: 'M1', target: 'G9' },
    { mode: 'OPTION', mall_name: '11번가', mall_code: 'M3', target: 'G3' },
  ];
  const shown = (rules) => rules.map((r) => `${r.mall_code}>${r.target}${r.localOnly ? ' (local)' : ''}`);
  assert.deepEqual(shown(listedMatchRules(cloud, local, 'CODE')), ['M1>G1', 'M2>G2 (local)', 'M1>G9 (local)']);
  assert.deepEqual(shown(listedMatchRules([], local, 'OPTION')), ['M3>G3 (local)']);
  assert.deepEqual(shown(listedMatchRules(null, local, 'CODE')), ['M1>G1', 'M2>G2', 'M1>G9']);
});

test('the order lists tell where a tracking number stands with its marketplace', () => {
  const cases = [
    [{ order_id: 'A' }, null],
    [{ order_id: 'B', mall_upload_state: 'SENT', mall_upload_message: '' }, { label: '마켓 전송 완료', tone: 'success', detail: '' }],
    [{ order_id: 'C', mall_upload_state: 'PENDING', mall_upload_message: '스마트스토어: 시간 안에 보내지 못했습니다.' },
      { label: '마켓 전송 대기', tone: 'warning', detail: '스마트스토어: 시간 안에 보내지 못했습니다.' }],
    [{ order_id: 'D', mall_upload_state: 'FAILED', mall_upload_message: '11번가: 이 마켓에 등록되지 않은 택배사 코드입니다 (LOTTE).' },
      { label: '마켓 전송 실패', tone: 'danger', detail: '11번가: 이 마켓에 등록되지 않은 택배사 코드입니다 (LOTTE).' }],
    [{ order_id: 'E', mall_upload_state: 'SOMETHING' }, null],
  ];
  for (const [order, want] of cases) assert.deepEqual(mallUploadNote(order), want, order.order_id);
});

test('the invoice screen lists the tracking numbers still waiting or refused, at most UPLOADS_LISTED', () => {
  const orders = [
    { order_id: 'A', mall_upload_state: 'SENT' }, { order_id: 'B', mall_upload_state: 'PENDING' },
    { order_id: 'C' }, { order_id: 'D', mall_upload_state: 'FAILED' },
  ];
  assert.deepEqual(uploadsToCheck(orders).map((o) => o.order_id), ['B', 'D']);
  const many = Array.from({ length: UPLOADS_LISTED + 5 }, (_, i) => ({ order_id: `P${i}`, mall_upload_state: 'PENDING' }));
  assert.equal(uploadsToCheck(many).length, UPLOADS_LISTED);
});

test('bulk actions that close, cancel or restore orders ask first, naming the count', () => {
  const cases = [
    { action: 'SOLDOUT_CLOSE', count: 3, text: /3건.*품절 미출고로 종결/, label: '3건 품절종결' },
    { action: 'CANCEL_ORDER', count: 12, text: /12건.*취소 확정/, label: '12건 주문 취소 확정' },
    { action: 'WITHDRAW_CANCEL', count: 1, text: /1건.*정상 주문/, label: '1건 취소 철회' },
    { action: 'CANCEL_INVOICE', count: 2, text: /2건.*송장을 취소/, label: '2건 송장 취소' },
  ];
  for (const c of cases) {
    const q = bulkActionQuestion(c.action, c.count);
    assert.ok(q, c.action);
    assert.match(q.text, c.text, c.action);
    assert.equal(q.confirmLabel, c.label, c.action);
  }
  for (const action of ['DISPATCH_CONFIRM', 'REGISTER_AND_SEND', 'MODIFY_INVOICE', '']) {
    assert.equal(bulkActionQuestion(action, 5), null, `${action || 'no action'} runs without asking`);
  }
});

test('status codes get their Korean meaning; unknown codes and inherited names get none', () => {
  const cases = [
    ['NEW', '결제완료(미출고)'], ['SOLDOUT_CLOSED', '품절종결'], ['TEST_COLLECTED', '가상수집'], ['FAILED', '실패'], ['IN_PROGRESS', '작업중'],
    ['new', ''], ['UNKNOWN', ''], ['constructor', ''], ['toString', ''], [undefined, ''], [null, ''],
  ];
  for (const [code, want] of cases) assert.equal(statusMeaning(code), want, String(code));
});

test('a date and time split at its first blank, a text without one kept whole', () => {
  const cases = [
    ['2026-12-17 09:12:33', ['2026-12-17', '09:12:33']],
    ['  2026-12-17   09:12  ', ['2026-12-17', '09:12']],
    ['2026-12-17T09:12:33Z', ['2026-12-17T09:12:33Z']],
    ['', ['']],
    [undefined, ['']],
  ];
  for (const [text, want] of cases) assert.deepEqual(dateTimeParts(text), want, String(text));
});
