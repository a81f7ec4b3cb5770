// Product intake rules: the gender and category tables (first match wins), the packing-list
// analysis steps and the commit notice, the transfer queue's choice of jobs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { analysisStep, classifyProduct, commitNotice, queueJobs, ruleBadgeText, usableMappings } from '../../ui/core/intake_rules.js';

test('category and gender suggestion: first matching rule of each table decides', () => {
  const cases = [
    ['여성 쉬폰 블라우스', '여성(WOMEN)', '셔츠/블라우스', 'TOP-SHIRT'],
    ['오버핏 후드 티셔츠', '공용(UNISEX)', '티셔츠', 'TOP-TSHIRT'],
    ['옥스포드 셔츠', '공용(UNISEX)', '셔츠/블라우스', 'TOP-SHIRT'],
    ['', '공용(UNISEX)', '기타의류', 'APP-ETC'],
    ['키즈 맨투맨', '아동(KIDS)', '맨투맨/후드', 'TOP-SWEAT'],
    ['남성 경량 패딩', '남성(MEN)', '아우터', 'OUT-JACKET'],
    ['여성 니트 원피스', '여성(WOMEN)', '원피스', 'ONE-DRESS'],
    ['맨즈 데님 팬츠', '남성(MEN)', '팬츠/하의', 'BTM-PANTS'],
    ['TSHIRT', '공용(UNISEX)', '기타의류', 'APP-ETC'],
  ];
  for (const [name, gender, category, code] of cases) {
    const s = classifyProduct(name);
    assert.deepEqual([s.gender, s.category, s.code], [gender, category, code], name);
  }
  assert.equal(classifyProduct(undefined).code, 'APP-ETC');
});

test('the rule badge names the deciding words, or that none matched', () => {
  assert.equal(ruleBadgeText(classifyProduct('여성 쉬폰 블라우스')), "규칙: '블라우스' · '여성'");
  assert.equal(ruleBadgeText(classifyProduct('원피스')), "규칙: '원피스'");
  assert.equal(ruleBadgeText(classifyProduct('무지 양말')), '규칙 없음 (기본값)');
});

test('packing-list analysis steps: error, local help once, summary', () => {
  const ask = { needs_agy_assist: true, unrecognized_sheets: [{ file_name: 'a.xlsx', sheet_name: 'S', sample_rows: [] }] };
  const cases = [
    [false, { error: 'x' }, false, 'error'],
    [false, {}, false, 'error'],
    [true, { error: 'bad' }, false, 'error'],
    [true, ask, false, 'assist'],
    [true, ask, true, 'show'], // the second run never asks again
    [true, { needs_agy_assist: true, unrecognized_sheets: [] }, false, 'show'],
    [true, { style_count: 2 }, false, 'show'],
  ];
  for (const [ok, answer, inline, want] of cases) assert.equal(analysisStep(/** @type {boolean} */ (ok), answer, /** @type {boolean} */ (inline)), want, JSON.stringify(answer));
  assert.deepEqual(usableMappings(true, { success: true, mappings: { 'a|S': {} } }), { 'a|S': {} });
  assert.equal(usableMappings(false, { success: true, mappings: {} }), null);
  assert.equal(usableMappings(true, { success: false, mappings: {} }), null);
  assert.equal(usableMappings(true, { success: true, mappings: [] }), null);
});

test('commit notice: the success text only for a success', () => {
  assert.deepEqual(commitNotice(200, { message: '반영 완료' }), { text: '반영 완료', isError: false });
  assert.deepEqual(commitNotice(200, {}), { text: '패킹리스트 일괄 반영 완료!', isError: false });
  assert.equal(commitNotice(404, { error: '미리보기가 없습니다.' }).text, '패킹리스트 반영 실패: 미리보기가 없습니다.');
  assert.equal(commitNotice(401, null).isError, true);
  assert.equal(commitNotice(500, null).text, '패킹리스트 반영 실패: HTTP 500');
  assert.equal(commitNotice(0, null).isError, true);
});

test('transfer queue shows the cloud jobs with the refused local ones on top, else the local ones', () => {
  const local = [{ job_id: 1 }];
  assert.deepEqual(queueJobs([{ job_id: 9 }], local), [{ job_id: 9 }]);
  const refused = { job_id: 'L2', status: 'FAILED' };
  const kept = [{ job_id: 'L1', status: 'COMPLETED' }, refused];
  assert.deepEqual(queueJobs([{ job_id: 9 }], kept), [refused, { job_id: 9 }], 'refused here, unknown to the cloud');
  assert.deepEqual(queueJobs([], local), local);
  assert.deepEqual(queueJobs(null, local), local);
  assert.deepEqual(queueJobs(null, undefined), []);
});
