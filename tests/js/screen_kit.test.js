// The screen toolkit's pure parts: pasted lists, Excel-safe CSV, safe addresses, write outcomes and
// their notices, the resolved order, the table markup and the rows a long list draws.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lineFields, pastedIdList, pastedLines, pastedRows } from '../../ui/core/pasted.js';
import { buildCsv, excelSafeText } from '../../ui/core/helpers.js';
import { safeUrl } from '../../ui/core/urls.js';
import { failureReason, localSaveSucceeded, stepNotice, writeOutcome } from '../../ui/core/outcome.js';
import { resolveOrder } from '../../ui/core/order_rules.js';
import { badgeHtml, imageHtml, linkHtml, tableBodyHtml } from '../../ui/screens/kit/html.js';
import { TickedRows, fittedWidths, holdsView, rowsInView, rowsToDraw } from '../../ui/screens/kit/rows_window.js';

test('pasted lines, fields and id lists', () => {
  const cases = [
    { name: 'lines trimmed, blanks dropped', got: pastedLines('  a \n\n\t\nb\r\n'), want: ['a', 'b'] },
    { name: 'no text', got: pastedLines(undefined), want: [] },
    { name: 'runs of tabs and commas are one separator', got: lineFields('id1,\t, 고객 요청 ,,금요일'), want: ['id1', '고객 요청', '금요일'] },
    { name: 'a leading separator gives no empty field', got: lineFields(',\tid1'), want: ['id1'] },
    { name: 'blank inside a field stays', got: lineFields('20261124-0001\tCJ 택배'), want: ['20261124-0001', 'CJ 택배'] },
    { name: 'id list split at line feeds and commas', got: pastedIdList('A-1\n\nA-2,A-3,,\r\n A-1 '), want: ['A-1', 'A-2', 'A-3', 'A-1'] },
    { name: 'id list keeps tabs inside an entry', got: pastedIdList('A\tB'), want: ['A\tB'] },
    { name: 'rows of fields, empty lines gone', got: pastedRows('a,b\n,,\nc'), want: [['a', 'b'], ['c']] },
  ];
  for (const c of cases) assert.deepEqual(c.got, c.want, c.name);
});

test('CSV cells open as data in Excel', () => {
  const cases = [
    { name: 'formula', v: '=HYPERLINK("x")', want: '\'=HYPERLINK("x")' },
    { name: 'plus', v: '+cmd', want: "'+cmd" },
    { name: 'minus text', v: '-2+3', want: "'-2+3" },
    { name: 'at', v: '@SUM(A1)', want: "'@SUM(A1)" },
    { name: 'tab', v: '\tx', want: "'\tx" },
    { name: 'carriage return', v: '\rx', want: "'\rx" },
    { name: 'negative number text is data', v: '-5', want: '-5' },
    { name: 'number value', v: -5, want: '-5' },
    { name: 'twelve-digit tracking number', v: '654321098765', want: '="654321098765"' },
    { name: 'thirteen-digit barcode', v: '8801234567893', want: '="8801234567893"' },
    { name: 'leading zero', v: '0012', want: '="0012"' },
    { name: 'short number text stays a number', v: '29900', want: '29900' },
    { name: 'single zero', v: '0', want: '0' },
    { name: 'order id with a hyphen', v: '20261124-0001', want: '20261124-0001' },
    { name: 'missing', v: null, want: '' },
  ];
  for (const c of cases) assert.equal(excelSafeText(c.v), c.want, c.name);
  assert.equal(
    buildCsv(['a', 'b"c'], [['say "hi"', null], ['=1', '010012345678']]),
    '\uFEFF"a","b""c"\r\n"say ""hi""",""\r\n"\'=1","=""010012345678"""',
    'BOM, quoted header, doubled quotes, CRLF, no line end after the last line',
  );
});

test('addresses for src and href', () => {
  const cases = [
    ['https://img.example/a.jpg', 'https://img.example/a.jpg'],
    ['HTTP://img.example/a.jpg', 'HTTP://img.example/a.jpg'],
    ['/SS/1.jpg', '/SS/1.jpg'],
    ['//evil.example/x', ''],
    ['/\\evil.example', ''],
    ['javascript:alert(1)', ''],
    [' JavaScript:alert(1)', ''],
    ['data:text/html,<b>', ''],
    ['https://', ''],
    ['https://a.example/x y', ''],
    ['img.jpg', ''],
    [null, ''],
  ];
  for (const [v, want] of cases) assert.equal(safeUrl(v), want, String(v));
  assert.equal(linkHtml('javascript:alert(1)'), '<span class="unsafe-url">javascript:alert(1)</span>');
  assert.match(linkHtml('https://a.example/?q="x"'), /^<a href="https:\/\/a\.example\/\?q=&quot;x&quot;"/);
  assert.equal(imageHtml('javascript:x', 'a'), '<span class="unsafe-url">javascript:x</span>');
});

test('write outcomes and their notices', () => {
  const ok = writeOutcome(200, { success: true });
  const refused = writeOutcome(422, { error: 'tracking number missing' });
  const login = writeOutcome(401, { error: 'unauthorized' });
  const bare = writeOutcome(503, null);
  const none = { ok: false, status: 0, error: 'Failed to fetch', data: null };
  assert.deepEqual(ok, { ok: true, status: 200, error: '', data: { success: true } });
  assert.equal(refused.error, 'tracking number missing');
  const reasons = [
    [refused, 'tracking number missing (HTTP 422)'],
    [login, '클라우드 로그인이 필요합니다. 클라우드 계정으로 다시 로그인해 주세요.'],
    [bare, 'HTTP 503'],
    [none, '클라우드 서버가 응답하지 않았습니다 (Failed to fetch).'],
  ];
  for (const [o, want] of reasons) assert.equal(failureReason(/** @type {any} */ (o)), want, String(o.status));

  const cases = [
    { name: 'both succeeded', step: { cloud: ok, localSaved: true }, want: { text: 'DONE', isError: false } },
    { name: 'cloud refused, override kept', step: { cloud: refused, keptLocal: true },
      want: { text: '메모 저장 클라우드 전송 실패: tracking number missing (HTTP 422) 변경 내용은 이 워크스테이션에 보관되어 있습니다.', isError: true } },
    { name: 'cloud refused, nothing kept', step: { cloud: bare },
      want: { text: '메모 저장 클라우드 전송 실패: HTTP 503', isError: true } },
    { name: 'local save failed', step: { cloud: ok, localSaved: false },
      want: { text: '메모 저장: 클라우드에는 반영되었습니다. 이 워크스테이션의 로컬 상태 파일 저장에 실패했습니다.', isError: true } },
  ];
  for (const c of cases) {
    assert.deepEqual(stepNotice({ what: '메모 저장', successText: 'DONE', ...c.step }), c.want, c.name);
  }
  assert.equal(localSaveSucceeded(undefined), true, 'a save that reports nothing counts as done');
  assert.equal(localSaveSucceeded(false), false);
  assert.equal(localSaveSucceeded({ ok: false }), false);
});

test('resolved order: local status, memo and warehouse', () => {
  const whOf = (/** @type {string} */ gid) => (gid.endsWith('-T') ? 'TRG' : '');
  const order = { order_id: 'O1', order_status: 'NEW', order_memo: 'cloud memo', items: [{ product_code: 'X-T' }, { product_code: 'Y' }] };
  const cases = [
    { name: 'cloud values', local: {}, o: order, want: ['NEW', 'cloud memo', 'TRG'] },
    { name: 'local status wins', local: { orderStates: { O1: 'SOLDOUT_CLOSED' } }, o: order, want: ['SOLDOUT_CLOSED', 'cloud memo', 'TRG'] },
    { name: 'local memo wins', local: { orderMemos: { O1: 'mine' } }, o: order, want: ['NEW', 'mine', 'TRG'] },
    { name: 'empty local memo shows the cloud memo', local: { orderMemos: { O1: '' } }, o: order, want: ['NEW', 'cloud memo', 'TRG'] },
    { name: 'no items: KJ', local: {}, o: { order_id: 'O2', items: [] }, want: ['', '', 'KJ'] },
    { name: 'no rule for the first item: KJ', local: {}, o: { order_id: 'O3', items: [{ product_code: 'Y' }, { product_code: 'Z-T' }] }, want: ['', '', 'KJ'] },
    { name: 'inherited keys are no override', local: { orderStates: {} }, o: { order_id: 'toString', order_status: 'NEW' }, want: ['NEW', '', 'KJ'] },
  ];
  for (const c of cases) {
    const r = resolveOrder(c.o, c.local, whOf);
    assert.deepEqual([r.status, r.memo, r.warehouse], c.want, c.name);
  }
});

test('table bodies and badges escape outside text', () => {
  assert.equal(tableBodyHtml([], () => '', { colspan: 3, emptyText: '없음' }), '<tr><td colspan="3" class="empty-row">없음</td></tr>');
  assert.equal(tableBodyHtml(['<b>'], (v) => `<tr><td>${v.length}</td></tr>`, { colspan: 1, emptyText: '' }), '<tr><td>3</td></tr>');
  assert.equal(badgeHtml('<i>', 'danger'), '<span class="badge badge-danger">&lt;i&gt;</span>');
});

test('long lists: the rows drawn for a scroll position', () => {
  const cases = [
    { name: 'top of the list', view: { scrollTop: 0, viewHeight: 400, rowHeight: 40, count: 20000 }, inView: { start: 0, end: 11 }, drawn: { start: 0, end: 41 } },
    { name: 'middle: the row cut at the top counts', view: { scrollTop: 4020, viewHeight: 400, rowHeight: 40, count: 20000 }, inView: { start: 100, end: 111 }, drawn: { start: 70, end: 141 } },
    { name: 'end of the list', view: { scrollTop: 799600, viewHeight: 400, rowHeight: 40, count: 20000 }, inView: { start: 19990, end: 20000 }, drawn: { start: 19960, end: 20000 } },
    { name: 'scrolled past the end of a list that shrank', view: { scrollTop: 90000, viewHeight: 400, rowHeight: 40, count: 5 }, inView: { start: 4, end: 5 }, drawn: { start: 0, end: 5 } },
    { name: 'fewer rows than the view holds', view: { scrollTop: 0, viewHeight: 500, rowHeight: 40, count: 3 }, inView: { start: 0, end: 3 }, drawn: { start: 0, end: 3 } },
    { name: 'no rows', view: { scrollTop: 0, viewHeight: 500, rowHeight: 40, count: 0 }, inView: { start: 0, end: 0 }, drawn: { start: 0, end: 0 } },
    { name: 'no height measured: the rows near the top', view: { scrollTop: 0, viewHeight: 500, rowHeight: 0, count: 10 }, inView: { start: 0, end: 0 }, drawn: { start: 0, end: 10 } },
  ];
  for (const c of cases) {
    const inView = rowsInView(c.view);
    assert.deepEqual(inView, c.inView, c.name);
    assert.deepEqual(rowsToDraw(inView, c.view.count), c.drawn, c.name);
  }
  const drawn = { start: 70, end: 141 };
  assert.equal(holdsView(drawn, { start: 100, end: 111 }), true, 'a short scroll needs no drawing');
  assert.equal(holdsView(drawn, { start: 131, end: 142 }), false, 'a row below the drawn ones');
  assert.equal(holdsView(drawn, { start: 69, end: 80 }), false, 'a row above the drawn ones');
});

test('long lists: ticks are kept for every row, drawn or not', () => {
  const rows = ['A', 'B', 'C', 'D'];
  const key = (/** @type {string} */ r) => r;
  const ticked = new TickedRows(true);
  assert.deepEqual(ticked.keys(rows, key), rows, 'all ticked at first, in row order');
  ticked.set('C', false);
  assert.deepEqual(ticked.keys(rows, key), ['A', 'B', 'D'], 'one unticked');
  assert.deepEqual(ticked.keys([...rows, 'E'], key), ['A', 'B', 'D', 'E'], 'a row found later takes the check-all state');
  ticked.setAll(false);
  assert.deepEqual(ticked.keys(rows, key), [], 'check-all off unticks every row, the unticked one too');
  ticked.set('D', true);
  ticked.set('B', true);
  ticked.set('B', false);
  assert.deepEqual(ticked.keys(rows, key), ['D'], 'ticked, and ticked then unticked');
  ticked.setAll(true);
  assert.deepEqual(ticked.keys(rows, key), rows, 'check-all on again ticks every row');
});

test('long tables: columns of wrapping text give up the room the codes need first', () => {
  const px = (/** @type {number[]} */ percents, /** @type {number} */ room) => percents.map((p) => Math.round((p / 100) * room));
  const cases = [
    { name: 'fits: proportions kept', widths: [100, 200, 100], room: 400, wraps: [false, true, false], want: [100, 200, 100] },
    { name: 'narrower than its room: proportions kept', widths: [50, 100, 50], room: 400, wraps: [false, true, false], want: [100, 200, 100] },
    { name: 'too wide: the wrapping column gives the difference', widths: [150, 300, 150], room: 500, wraps: [false, true, false], want: [150, 200, 150] },
    { name: 'two wrapping columns give in proportion to what they can spare', widths: [200, 296, 196], room: 592, wraps: [false, true, true], want: [200, 229, 163] },
    { name: 'a wrapping column stops at the floor, the rest shrinks alike', widths: [300, 200, 300], room: 600, wraps: [false, true, false], want: [259, 83, 259] },
    { name: 'no wrapping column: everything shrinks alike', widths: [300, 300], room: 300, wraps: [false, false], want: [150, 150] },
  ];
  for (const c of cases) assert.deepEqual(px(fittedWidths(c.widths, c.room, c.wraps), c.room), c.want, c.name);
  assert.deepEqual(fittedWidths([0, 0], 100, [true, true]), [0, 0], 'nothing laid out');
});
