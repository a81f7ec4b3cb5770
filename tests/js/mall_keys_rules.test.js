// The marketplace keys' page rules: an account's marketplace by the collector's rule, the fields
// per marketplace, the save body, and the texts of a key row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  COUPANG, ELEVEN_STREET, NAVER, keyFieldsOf, keysFailureText, keysSaveBody, keysStateText, lastCollectionText,
  marketplaceOf, storedKeysOf,
} from '../../ui/core/mall_keys_rules.js';

test('an account\'s marketplace follows the collector\'s rule, in its order', () => {
  /** @type {Array<[string, string, string, string]>} name, scm_name, m_type, marketplace */
  const cases = [
    ['Coupang name beats a NAVER type', 'Coupang_본점', 'NAVER', COUPANG],
    ['Naver by name', 'Naver SmartStore', '', NAVER],
    ['smartstore in lower case', 'smartstore', '', NAVER],
    ['Naver by type', '네이버', 'naver', NAVER],
    ['11번가 by name', '11번가', '', ELEVEN_STREET],
    ['11st by type', '', '11st', ELEVEN_STREET],
    ['11ST in a longer name', '11ST 공식', '', ELEVEN_STREET],
    ['Coupang is tested first', 'NAVER-COUPANG', '', COUPANG],
    ['Naver before 11st', 'NAVER 11ST', '', NAVER],
    ['Hangul only: the default', '스마트스토어', '', COUPANG],
    ['the type is not tested for SMARTSTORE', 'CJ몰', 'SMARTSTORE', COUPANG],
    ['nor for 11번가', 'CJ몰', '11번가', COUPANG],
    ['Coupang by type', '', 'coupang', COUPANG],
    ['nothing at all', '', '', COUPANG],
    ['long s capitalises to S', '\u017fmartstore', '', NAVER],
    ['a dotless i makes no match of its own', 'nav\u0131er', '', COUPANG],
    ['dotless i in a name', 'coupang-l\u0131ve', 'NAVER', COUPANG],
    ['full-width letters stay full-width', 'ＮＡＶＥＲ', '', COUPANG],
    ['the st ligature is not ST', '11\ufb06', '', COUPANG],
    ['the devcloud\'s seeded Naver account', 'Naver SmartStore', 'NAVER', NAVER],
    ['a live account by Hangul name and type', '스마트스토어', 'NAVER', NAVER],
    ['missing values', /** @type {any} */ (undefined), /** @type {any} */ (null), COUPANG],
  ];
  for (const [name, scm, type, want] of cases) assert.equal(marketplaceOf(scm, type), want, name);
});

test('each marketplace asks for its own fields; only secrets are masked', () => {
  const shape = (/** @type {string} */ m) => keyFieldsOf(m).map((f) => [f.name, f.label, f.secret, f.required]);
  assert.deepEqual(shape(COUPANG), [
    ['vendor_id', '업체코드', false, true], ['access_key', 'Access Key', false, true], ['secret_key', 'Secret Key', true, true]]);
  assert.deepEqual(shape(NAVER), [
    ['client_id', '애플리케이션 ID', false, true], ['client_secret', '애플리케이션 시크릿', true, true], ['account_id', '판매자 ID', false, false]]);
  assert.deepEqual(shape(ELEVEN_STREET), [['api_key', 'API 키', true, true]]);
  assert.deepEqual(keyFieldsOf('GMARKET'), []);
});

test('a save body: trimmed values, the name as listed, what is missing named', () => {
  assert.deepEqual(keysSaveBody(' 쿠팡 ', COUPANG, { vendor_id: ' A1 ', access_key: 'ak', secret_key: ' sk ' }), {
    body: { m_name: ' 쿠팡 ', marketplace: COUPANG, vendor_id: 'A1', access_key: 'ak', secret_key: 'sk' },
  });
  // The optional seller id is left out when empty, so the token is of type SELF.
  assert.deepEqual(keysSaveBody('n', NAVER, { client_id: 'c', client_secret: 's', account_id: ' ' }), {
    body: { m_name: 'n', marketplace: NAVER, client_id: 'c', client_secret: 's' },
  });
  assert.deepEqual(keysSaveBody('n', NAVER, { client_id: 'c', client_secret: 's', account_id: 'acct' }).body?.account_id, 'acct');
  assert.deepEqual(keysSaveBody('n', COUPANG, { vendor_id: 'v', access_key: ' ', secret_key: '' }), {
    error: 'Access Key, Secret Key을(를) 입력해 주세요.',
  });
  assert.deepEqual(keysSaveBody('n', ELEVEN_STREET, {}), { error: 'API 키을(를) 입력해 주세요.' });
});

test('a row says whether this PC holds keys, with the last characters only', () => {
  const listing = { keys: [
    { m_name: '쿠팡 실연동', marketplace: COUPANG, last4: { vendor_id: '2345', access_key: 'ab12', secret_key: '' } },
    { m_name: '스토어', marketplace: NAVER, last4: { client_id: 'id-1', client_secret: 'c0de', account_id: '' } },
  ] };
  assert.equal(storedKeysOf(listing, '없음'), null);
  assert.equal(storedKeysOf(null, '쿠팡 실연동'), null);
  assert.equal(storedKeysOf({ keys: 'x' }, '쿠팡 실연동'), null);
  assert.deepEqual(keysStateText(storedKeysOf(listing, '쿠팡 실연동')), {
    text: '이 PC에 저장됨 (쿠팡: 업체코드 ····2345, Access Key ····ab12, Secret Key ····)', stored: true,
  });
  // An optional field left empty is not listed.
  assert.deepEqual(keysStateText(storedKeysOf(listing, '스토어')), {
    text: '이 PC에 저장됨 (네이버 스마트스토어: 애플리케이션 ID ····id-1, 애플리케이션 시크릿 ····c0de)', stored: true,
  });
  assert.deepEqual(keysStateText(null), { text: '이 PC에 저장된 키 없음', stored: false });
});

test('the last collection of an account, matched by name; nothing when the cycle did not have it', () => {
  const status = { last_cycle_malls: [
    { position: 0, adapter: 'COUPANG', fetch_ok: true, orders: 3, m_name: '쿠팡 실연동', live: true, error: '' },
    { position: 1, adapter: '11ST', fetch_ok: false, orders: 0, m_name: '11번가', live: true,
      error: 'API 키가 만료되었습니다. 11번가 셀러오피스에서 새 키를 발급받아 입력하십시오.' },
    { position: 2, adapter: 'NAVER_SMARTSTORE', fetch_ok: true, orders: 0, m_name: '스토어', live: false, error: '' },
    { position: 3, adapter: 'COUPANG', fetch_ok: false, orders: 0, m_name: '옛 상태' },
  ] };
  /** @type {Array<[string, unknown, string, {text: string, isError: boolean}|null]>} */
  const cases = [
    ['live success', status, '쿠팡 실연동', { text: '최근 수집 성공 (실연동) 3건', isError: false }],
    ['live failure with what to do', status, '11번가',
      { text: '최근 수집 실패 (실연동): API 키가 만료되었습니다. 11번가 셀러오피스에서 새 키를 발급받아 입력하십시오.', isError: true }],
    ['simulated success', status, '스토어', { text: '최근 수집 성공 (시뮬레이션) 0건', isError: false }],
    ['failure without a text', status, '옛 상태', { text: '최근 수집 실패 (시뮬레이션)', isError: true }],
    ['not in the last cycle', status, '없는 계정', null],
    ['no status', null, '쿠팡 실연동', null],
    ['a status without the list', { running: true }, '쿠팡 실연동', null],
  ];
  for (const [name, s, mName, want] of cases) assert.deepEqual(lastCollectionText(s, mName), want, name);
});

test('a failed keys call says the route\'s own message, or that nothing answered', () => {
  assert.equal(keysFailureText({ ok: false, data: { error: 'Secret Key(secret_key)이(가) 없습니다.' } }, '[a] 마켓 API 키 저장'),
    '[a] 마켓 API 키 저장 실패: Secret Key(secret_key)이(가) 없습니다.');
  assert.equal(keysFailureText({ ok: false, data: null }, '저장'), '저장 실패');
  assert.equal(keysFailureText(null, '저장'), '저장 실패: 이 PC의 Brimvault 프로그램이 응답하지 않습니다.');
});
