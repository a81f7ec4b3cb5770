// Product master and listing rules: bundle records and the 25-byte option limit, templates, pasted
// price and bulk edit lines, the listing job body and the product search's warehouse column.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  listingJobBody, parseBulkEditLines, parsePriceLines, productLineBody, saveBundle, searchRows, templateRecord,
} from '../../ui/core/product_rules.js';

const row = (option_text, target_gid = 'SPLSF38KU2', delta_price = '0') => ({ option_text, target_gid, delta_price });
const input = (over = {}) => ({ dealCode: 'DL-1', title: '맨투맨 딜', price: '19900', ratio: '70', malls: '11번가,티딜,G마켓,쿠팡', rows: [row('01_베이직맨투맨_블랙95'), row('02_베이직맨투맨_네이비100')], ...over });

test('option names are held to 25 bytes: the preset at exactly 25 saves, one more character of any kind stops the save', () => {
  for (const [name, saves] of [
    ['02_베이직맨투맨_네이비100', true],
    ['02_베이직맨투맨_네이비100A', false],
    ['02_베이직맨투맨_네이비100 ', true], // trimmed before counting
    ['02_베이직맨투맨_네이비100가', false],
    ['ABCDEFGHIJKLMNOPQRSTU😀', true], // 21 + 4
    ['ABCDEFGHIJKLMNOPQRSTUV😀', false],
  ]) {
    const out = saveBundle(input({ rows: [row(name)] }), [], 0);
    assert.equal('error' in out, !saves, name);
    if (!saves) assert.equal(/** @type {any} */ (out).error, `옵션명 [${name.trim()}]이 25바이트를 초과했습니다! 수정 후 저장하세요.`);
  }
});

test('bundle records: defaults, versions in place, new codes at the front', () => {
  const first = /** @type {any} */ (saveBundle(input(), [], 1));
  assert.equal(first.bundle.version_no, 1);
  assert.deepEqual(first.payload.items[1], { option_text: '02_베이직맨투맨_네이비100', target_gid: 'SPLSF38KU2', delta_price: 0 });
  assert.equal('version_no' in first.payload, false);
  const other = /** @type {any} */ (saveBundle(input({ dealCode: 'DL-2' }), first.bundles, 2));
  assert.deepEqual(other.bundles.map((b) => b.deal_code), ['DL-2', 'DL-1']);
  const again = /** @type {any} */ (saveBundle(input({ title: '리뉴얼' }), other.bundles, 3));
  assert.deepEqual(again.bundles.map((b) => [b.deal_code, b.version_no, b.deal_title]), [['DL-2', 1, '맨투맨 딜'], ['DL-1', 2, '리뉴얼']]);

  for (const [over, field, want] of [
    [{ ratio: '0' }, 'stock_ratio_pct', 70],
    [{ ratio: 'x' }, 'stock_ratio_pct', 70],
    [{ price: '0' }, 'guide_price', 0],
    [{ price: 'abc' }, 'guide_price', 0],
    [{ title: '  ' }, 'deal_title', '신규 기획전 묶음딜'],
    [{ malls: ' 11번가,티딜 ' }, 'target_malls', '11번가,티딜'],
    [{ rows: [row(''), row('  ')] }, 'items', []],
  ]) {
    assert.deepEqual(/** @type {any} */ (saveBundle(input(over), [], 0)).bundle[field], want, JSON.stringify(over));
  }
  assert.equal(/** @type {any} */ (saveBundle(input({ dealCode: ' ' }), [], 1765000123456)).bundle.deal_code, 'DL-123456');
});

test('templates take their defaults for empty and zero inputs', () => {
  const t = templateRecord({ name: '', cat: ' 패션의류 ', ship: '0', free: 'x', day: '', seeThrough: '', thickness: '', kc: ' KC-1 ', lowestUrl: '' }, 42);
  assert.deepEqual(t, {
    param_id: 42, template_name: '신규 통합 파라메타', category_std: '패션의류', notice_type: '의류 표준', shipping_fee: 3000,
    free_ship_min: 30000, trans_day: 2, extra: { see_through: '비침없음', thickness: '보통', kc_cert: 'KC-1', lowest_url: '' },
  });
});

test('price lines: code, mall or ALL, price above 0; empty fields collapse', () => {
  const cases = [
    ['0000053120, 11번가, 25900', [{ gid: '0000053120', mall_name: '11번가', price: 25900 }]],
    ['0000053121\tALL\t19900', [{ gid: '0000053121', mall_name: 'ALL', price: 19900 }]],
    ['0000053120, 쿠팡', []], // no price
    ['0000053120, 쿠팡, 0', []],
    ['0000053120,, 25900', []], // read as code and mall "25900", no price
    ['0000053120, 25900', []],
    ['\n  \n', []],
  ];
  for (const [text, want] of cases) assert.deepEqual(parsePriceLines(/** @type {string} */ (text)), want, String(text));
});

test('product lines: three fields at least; warehouse KJ and prices 0 by default; the image address escaped', () => {
  const esc = (/** @type {string} */ s) => s.replace(/"/g, '&quot;');
  assert.equal(productLineBody('까스텔바작, CB26FW-001', esc), null);
  assert.deepEqual(productLineBody('까스텔바작, CB26FW-001, 니트 가디건', esc), {
    gbrand: '까스텔바작', gmodel: 'CB26FW-001', gname: '니트 가디건', warehouse_code: 'KJ', price_retail: 0, price_selling: 0, price_cost: 0, full_desc_html: '',
  });
  const full = productLineBody('B, M, N, TRG, 159000, 69000, 42000, https://x.test/a".jpg', esc);
  assert.equal(full?.warehouse_code, 'TRG');
  assert.equal(full?.price_cost, 42000);
  assert.equal(full?.full_desc_html, '<img src="https://x.test/a&quot;.jpg">');
});

test('bulk edit lines: what is read, what is reported and why', () => {
  const { rows, bad } = parseBulkEditLines([
    'SPLSF38KU2, https://img.test/a.jpg, https://img.test/b.jpg, 39000',
    'SPLSF38KU2\t\t\t29900',
    'A1, javascript:alert(1)',
    'A2, https://img.test/a.jpg, , 3만원',
    'A3',
  ].join('\n'));
  assert.deepEqual(rows, [
    { gid: 'SPLSF38KU2', thumbnail_url: 'https://img.test/a.jpg', detail_image_url: 'https://img.test/b.jpg', price_selling: 39000 },
    { gid: 'SPLSF38KU2', thumbnail_url: '', detail_image_url: '', price_selling: 29900 },
  ]);
  assert.deepEqual(bad.map((b) => [b.line, b.reason]), [[3, '썸네일 주소가 http(s) 주소가 아님'], [4, '판매가가 숫자가 아님'], [5, '변경할 항목 없음']]);
});

test('listing job body: malls, codes, template and discounts; 10 items when no code was entered', () => {
  const template = { param_id: 7, template_name: 'T' };
  const body = listingJobBody({ malls: [{ name: '쿠팡', discount: '10' }, { name: '티딜', discount: '' }], gidsText: 'A1, A2\nA3,,', template, actor: 'sales_kim' });
  assert.deepEqual(body, { job_type: 'REG_GOODS', malls: ['쿠팡', '티딜'], item_count: 3, actor: 'sales_kim', gids: ['A1', 'A2', 'A3'], param_id: 7, template, discounts: { 쿠팡: 10, 티딜: 0 } });
  assert.equal(listingJobBody({ malls: [{ name: '쿠팡', discount: '0' }], gidsText: ' ', template: null, actor: 'x' }).item_count, 10);
});

test('product search rows: override, then the cloud code, then the rules; the filter KJ drops the rest, overrides included', () => {
  const infer = (/** @type {string} */ gid) => (gid.endsWith('-T') ? 'TRG' : '');
  const items = [
    { gid: 'A-T', warehouse_code: '' },
    { gid: 'B', warehouse_code: 'KJ' },
    { gid: 'C', warehouse_code: 'KJ' },
    { gid: 'D', warehouse_code: '' },
  ];
  const rows = searchRows(items, 'ALL', { C: 'TRG' }, infer);
  assert.deepEqual(rows.map((r) => r.warehouse), ['TRG', 'KJ', 'TRG', '']);
  assert.deepEqual(searchRows(items, 'KJ', { C: 'TRG' }, infer).map((r) => r.gid), ['B']);
});
