// Stock screen rules: the assortment check, rules, the stock input, the warehouse filter and the
// forced sell-out's job.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ASSORT_SAMPLE, assortListEndpoint, commaParts, firstKeyword, isSoldOut, missingSizes, newAssortRule, parseStockInput,
  soldOutDoneNotice, soldOutJob, stockListEndpoint, stockPushNote, stockPushWhat, stockRows,
} from '../../ui/core/stock_rules.js';
import { latestOnly } from '../../ui/core/latest_only.js';

test('missing main sizes', () => {
  const sizes = commaParts('95, 100,105,,');
  assert.deepEqual(sizes, ['95', '100', '105']);
  const cases = [
    { name: 'a size is there when its options hold stock in sum',
      options: [{ goption: '블랙/100', stock: 0 }, { goption: '화이트/100', stock: 2 }, { goption: '블랙/105', stock: 1 }], want: ['95'] },
    { name: 'substring: 10 is found in 110', sizes: ['10'], options: [{ goption: '110', stock: 1 }], want: [] },
    { name: 'upper case on both sides', sizes: ['xl', 'M'], options: [{ goption: 'Black/XL', stock: 1 }, { goption: 'black/m', stock: 1 }], want: [] },
    { name: 'negative stock does not make up for another option',
      options: [{ goption: '95', stock: 2 }, { goption: '95-B', stock: -2 }, { goption: '100', stock: 1 }, { goption: '105', stock: 1 }], want: ['95'] },
    { name: 'no options at all', options: [], want: ['95', '100', '105'] },
    { name: 'absent stock and option text count as 0 and empty', options: [{ goption: '95' }, { stock: 3 }], want: ['95', '100', '105'] },
  ];
  for (const c of cases) assert.deepEqual(missingSizes(c.options, c.sizes ?? sizes), c.want, c.name);
});

test('the check sends the first keyword and examines the first 12 products', () => {
  const cases = [
    { filter: '티셔츠,맨투맨', want: '티셔츠' },
    { filter: ' 니트 , 셔츠', want: '니트' },
    { filter: '', want: '' },
    { filter: undefined, want: '' },
    { filter: ',맨투맨', want: '' },
  ];
  for (const c of cases) assert.equal(firstKeyword(c.filter), c.want, String(c.filter));
  assert.equal(assortListEndpoint('티셔츠'), '/api/v1/products/manage/list?page=1&limit=25&stock_filter=IN_STOCK&keyword=%ED%8B%B0%EC%85%94%EC%B8%A0');
  assert.equal(ASSORT_SAMPLE, 12);
  const products = Array.from({ length: 25 }, (_, i) => ({ gid: `P${i}` }));
  assert.deepEqual(products.slice(0, ASSORT_SAMPLE).map((p) => p.gid).at(-1), 'P11');
});

test('new assortment rules', () => {
  const now = new Date(1765000000000);
  assert.deepEqual(newAssortRule({ gender: ' ', category: ' 남성 상의 ', keywords: ' 티셔츠,맨투맨 ', sizes: ' 95,100 ' }, now), {
    rule: { rule_id: 1765000000000, gender: '공용', category_name: '남성 상의', keyword_filter: '티셔츠,맨투맨', main_sizes: '95,100', min_qty_per_size: 1 },
  });
  for (const input of [{ category: '', sizes: '95' }, { category: '상의', sizes: '  ' }]) {
    assert.deepEqual(newAssortRule({ gender: '남성', keywords: '', ...input }, now), { error: '복종명과 필수 사이즈 구간을 입력해 주세요.' });
  }
});

test('option stock input is a whole number or refused', () => {
  const cases = [
    ['12', 12], [' 7 ', 7], ['-3', -3], ['+4', 4], ['0', 0],
    ['abc', null], ['', null], ['1.5', null], ['12abc', null], ['1e3', null], ['99999999999999999999', null],
  ];
  for (const [text, want] of cases) assert.equal(parseStockInput(String(text)), want, String(text));
});

test('stock list: query and warehouse filter', () => {
  assert.equal(stockListEndpoint(' 스파오 ', 'ALL'), '/api/v1/products/manage/list?page=1&limit=60&keyword=%EC%8A%A4%ED%8C%8C%EC%98%A4&stock_filter=');
  assert.equal(stockListEndpoint('', 'OUT_OF_STOCK'), '/api/v1/products/manage/list?page=1&limit=60&keyword=&stock_filter=OUT_OF_STOCK');
  const items = [
    { gid: 'A', warehouse_code: 'TRG' },
    { gid: 'B-W', gbrand: 'x', warehouse_code: '' },
    { gid: 'C' },
  ];
  const inferred = (/** @type {string} */ gid) => (gid.endsWith('-W') ? 'WTO' : '');
  assert.deepEqual(stockRows(items, 'ALL', inferred).map((r) => r.warehouse), ['TRG', 'WTO', '']);
  assert.deepEqual(stockRows(items, 'WTO', inferred).map((r) => r.gid), ['B-W']);
  const soldOut = [[{ stock: 0 }, true], [{ stock: -1 }, true], [{ stock: 3, state: 'N' }, true], [{ stock: 3, state: 'Y' }, false], [{}, true]];
  for (const [item, want] of soldOut) assert.equal(isSoldOut(item), want, JSON.stringify(item));
});

test('forced sell-out job record', () => {
  const now = new Date(1765000000000);
  const job = soldOutJob(['A1', 'B2'], 'sales_kim', now);
  assert.deepEqual({ ...job, created_at: '' }, {
    job_id: 1765000000000, job_type: 'STOCK_SOLDOUT', mall_name: '전 쇼핑몰 일괄', item_count: 2, status: 'COMPLETED',
    auth_channel: 'OPEN_API', message: 'A1, B2 전몰 재고 0 강제품절 완료', created_by: 'sales_kim', created_at: '',
  });
  assert.equal(job.created_at, now.toLocaleString());
  const refused = soldOutJob(['A1'], '영업팀', now, { ok: false, reason: 'HTTP 500' });
  assert.equal(refused.status, 'FAILED');
  assert.equal(refused.message, 'A1 전몰 재고 0 강제품절 실패: HTTP 500');
  const test = soldOutJob(['A1'], '영업팀', now, { ok: true, test: true });
  assert.deepEqual([test.status, test.message], ['COMPLETED', 'A1 전몰 재고 0 강제품절 요청 (TEST 모드: 재고 변경 없음)']);
});

test('only the latest load of a screen draws', () => {
  const latest = latestOnly();
  let shown = true;
  const first = latest(() => shown);
  const second = latest(() => shown);
  assert.deepEqual([first(), second()], [false, true]);
  shown = false;
  assert.equal(second(), false, 'the screen was left');
});

test('forced sell-out notice counts the products the cloud changed and names the codes it did not know', () => {
  const done = (n) => `${n}개 상품의 EC 재고 및 전 쇼핑몰 노출재고를 0(품절)으로 일괄 반영했습니다.`;
  const recorded = (n) => `TEST 모드: ${n}개 상품의 전몰 강제품절 요청이 기록되었습니다. 재고는 바뀌지 않았습니다 (PROD 모드에서만 반영).`;
  const cases = [
    { data: { updated: 2, not_found: [] }, test: false, want: { text: done(2), isError: false } },
    { data: { updated: 2 }, test: true, want: { text: recorded(2), isError: false } },
    { data: { updated: 1, not_found: ['NO-SUCH'] }, test: false, want: { text: `${done(1)} 원장에 없는 상품코드 1개는 처리하지 못했습니다: NO-SUCH`, isError: true } },
    { data: { updated: 1 }, test: false, want: { text: `${done(1)} 1개 상품은 클라우드가 처리하지 않았습니다.`, isError: true } },
    { data: {}, test: false, want: { text: done(2), isError: false } },
  ];
  for (const c of cases) assert.deepEqual(soldOutDoneNotice(['A1', 'B2'], c.data, c.test), c.want, JSON.stringify(c));
});

test('stock lines not yet at their marketplace: waiting or refused, and what they ask', () => {
  const cases = [
    { push: { state: 'PENDING', message: '' }, want: { label: '마켓 반영 대기', tone: 'warning', detail: '' } },
    { name: 'not answered last time: the reason stays visible',
      push: { state: 'PENDING', message: '쿠팡: 시간 안에 보내지 못했습니다.' },
      want: { label: '마켓 반영 대기', tone: 'warning', detail: '쿠팡: 시간 안에 보내지 못했습니다.' } },
    { push: { state: 'FAILED', message: 'm', attempts: 1 }, want: { label: '마켓 반영 실패', tone: 'danger', detail: 'm' } },
    { push: { state: 'FAILED', message: 'm', attempts: 3 }, want: { label: '마켓 반영 실패 (3회)', tone: 'danger', detail: 'm' } },
  ];
  for (const c of cases) assert.deepEqual(stockPushNote(c.push), c.want, c.name ?? JSON.stringify(c.push));
  assert.equal(stockPushWhat({ sold_out: true, quantity: 0 }), '판매중지 (품절)');
  assert.equal(stockPushWhat({ sold_out: false, quantity: 1200 }), '재고 1,200개');
});
