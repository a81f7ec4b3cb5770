// The design screens' rules: thumbnail candidates and the code they are built for, deal URL expiry,
// the image inspection and the records the screens create.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  dealExpiryDate, dealNotice, designRequestRecord, inspectionEndpoint, inspectionVerdict, registerDealUrl,
  thumbnailChangeAlert, thumbnailCandidates, thumbnailCode,
} from '../../ui/core/design_rules.js';

test('thumbnail candidates: five addresses of the code as typed', () => {
  assert.deepEqual(thumbnailCandidates('http://img.example', 'AB12'), [
    { label: '기본 대표 썸네일 (SS_01)', url: 'http://img.example/SS/AB12_01.jpg' },
    { label: '아더컬러 02 썸네일 (SS_02)', url: 'http://img.example/SS/AB12_02.jpg' },
    { label: '아더컬러 03 썸네일 (SS_03)', url: 'http://img.example/SS/AB12_03.jpg' },
    { label: 'LF몰 전용 썸네일 (LF_01)', url: 'http://img.example/SS/AB12_LF_01.jpg' },
    { label: '상세페이지 원본 (SA)', url: 'http://img.example/SA/AB12.jpg' },
  ]);
  assert.equal(thumbnailCandidates('', 'a b')[0].url, '/SS/a b_01.jpg', 'no encoding');
});

test('the thumbnail screen works on the product code', () => {
  const cases = [
    { name: 'model number resolved', typed: 'LC26SS-004', detail: { master: { gid: 'LC26SS-004-K' } }, first: null, want: 'LC26SS-004-K' },
    { name: 'code unknown to the cloud stays as typed', typed: 'ZZ1', detail: null, first: { gid: 'X' }, want: 'ZZ1' },
    { name: 'detail without a code', typed: 'ZZ1', detail: { master: {} }, first: null, want: 'ZZ1' },
    { name: 'empty input takes the first product', typed: '', detail: null, first: { gid: 'P1' }, want: 'P1' },
    { name: 'empty input and empty list take the sample', typed: '', detail: null, first: null, want: 'SPLSF38KU2' },
  ];
  for (const c of cases) assert.equal(thumbnailCode(c.typed, c.detail, c.first), c.want, c.name);
});

test('a thumbnail choice leaves an unchecked alert naming the code', () => {
  const a = thumbnailChangeAlert({ gid: 'P1', url: 'http://i/SS/P1_02.jpg', actor: '', nowMs: 5, createdAt: 't' });
  assert.deepEqual(a, {
    alert_id: 5, gid: 'P1', gname: 'P1', brand: '-', changed_field: '대표썸네일', old_value: '기존 썸네일',
    new_value: 'http://i/SS/P1_02.jpg', changed_by: 'MD', is_checked: false, created_at: 't',
  });
});

test('design requests need a code and a detail', () => {
  const base = { gid: ' P1 ', brand: ' 미쏘 ', reqType: '대표썸네일 컬러 변경', detail: ' 교체 ', actor: 'sales_kim', nowMs: 9, createdAt: 't' };
  assert.deepEqual(designRequestRecord(base), {
    req_id: 9, gid: 'P1', brand: '미쏘', req_type: '대표썸네일 컬러 변경', req_detail: '교체', status: 'REQUESTED',
    requested_by: 'sales_kim', assigned_to: '디자인팀', created_at: 't',
  });
  assert.equal(designRequestRecord({ ...base, gid: '  ' }), null);
  assert.equal(designRequestRecord({ ...base, detail: '' }), null);
});

test('deal URLs: a new address trashes the deal\'s other active ones with one date', () => {
  const now = Date.UTC(2026, 11, 16, 23, 30);
  assert.equal(dealExpiryDate(now), '2027-01-15', 'UTC date 30 days on');
  const seed = () => [
    { id: 1, deal_code: 'D1', image_url: 'a', status: 'ACTIVE', expire_at: '-' },
    { id: 2, deal_code: 'D1', image_url: 'b', status: 'ACTIVE', expire_at: '-' },
    { id: 3, deal_code: 'D1', image_url: 'c', status: 'EXPIRING_TRASH', expire_at: '2026-12-01' },
    { id: 4, deal_code: 'D2', image_url: 'd', status: 'ACTIVE', expire_at: '-' },
  ];
  const reg = (/** @type {any[]} */ list, /** @type {string} */ deal, /** @type {string} */ url) =>
    registerDealUrl(list, { dealCode: deal, mallName: ' G마켓2.0 ', imageUrl: url, nowMs: now, createdAt: 't' });

  const two = seed();
  assert.equal(reg(two, ' D1 ', ' new ')?.moved, 2);
  assert.deepEqual(two.map((r) => [r.id, r.status, r.expire_at]), [
    [now, 'ACTIVE', '-'], [1, 'EXPIRING_TRASH', '2027-01-15'], [2, 'EXPIRING_TRASH', '2027-01-15'],
    [3, 'EXPIRING_TRASH', '2026-12-01'], [4, 'ACTIVE', '-'],
  ]);
  assert.deepEqual(two[0], { id: now, deal_code: 'D1', mall_name: 'G마켓2.0', image_url: 'new', status: 'ACTIVE', expire_at: '-', created_at: 't' });

  const same = seed();
  assert.equal(reg(same, 'D1', 'a')?.moved, 1, 'the same address stays active; the other one moves');
  const sameOnly = [{ id: 1, deal_code: 'D1', image_url: 'a', status: 'ACTIVE', expire_at: '-' }];
  assert.equal(reg(sameOnly, 'D1', 'a')?.moved, 0);
  assert.deepEqual(sameOnly.map((r) => [r.image_url, r.status]), [['a', 'ACTIVE'], ['a', 'ACTIVE']]);

  const other = seed();
  assert.equal(reg(other, 'D3', 'x')?.moved, 0);
  assert.deepEqual(other.slice(1), seed(), 'another deal leaves these records alone');

  assert.equal(reg(seed(), '', 'x'), null);
  assert.equal(reg(seed(), 'D1', ' '), null);
  assert.equal(dealNotice(2), '신규 URL 등록 완료! 기존 딜 이미지 2건이 [30일 후 자동삭제 휴지통]으로 자동 이동되었습니다.');
  assert.equal(dealNotice(0), '신규 딜 프로모션 URL이 등록되었습니다.');
});

test('inspection: thumbnail and description rules', () => {
  const photo = 'http://img/SS/P1_01.jpg';
  const cases = [
    { name: 'no photo', item: { photo_url: '', desc_preview: '충분히 긴 상세 설명' }, want: '썸네일 누락' },
    { name: 'missing photo field', item: { desc_preview: '충분히 긴 상세 설명' }, want: '썸네일 누락' },
    { name: 'icon path counts as none', item: { photo_url: 'http://img/static/icon.png', desc_preview: '충분히 긴 상세 설명' }, want: '썸네일 누락' },
    { name: 'exactly 5 characters', item: { photo_url: photo, desc_preview: '준비중입니' }, want: '상세 누락의심' },
    { name: '6 characters', item: { photo_url: photo, desc_preview: '준비중입니다' }, want: '정상' },
    { name: 'no preview', item: { photo_url: photo }, want: '상세 누락의심' },
    { name: 'detail made of one image', item: { photo_url: photo, desc_preview: '<img src="x">' }, want: '정상' },
    { name: 'image marker of the preview', item: { photo_url: photo, desc_preview: '[이미지]' }, want: '정상' },
  ];
  for (const c of cases) assert.equal(inspectionVerdict(c.item).result, c.want, c.name);
  assert.deepEqual(inspectionVerdict({ photo_url: '' }), { result: '썸네일 누락', kind: 'danger', advice: '대표 썸네일 미등록 — 담당 MD 확인 필요' });
  assert.equal(inspectionEndpoint('스파오 & 키즈'), '/api/v1/products/manage/list?page=1&limit=25&brand=%EC%8A%A4%ED%8C%8C%EC%98%A4%20%26%20%ED%82%A4%EC%A6%88');
  assert.equal(inspectionEndpoint(''), '/api/v1/products/manage/list?page=1&limit=25&brand=');
});
