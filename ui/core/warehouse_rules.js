// Which partner warehouse ships a product: a stored override, then the code suffixes, then the brand
// lists. The cloud stand-in assigns warehouses by the same rule, and both test suites read one table
// of its cases so the two cannot drift apart.

const BRANDS_DONGKWANG = ['숲', '비지트인뉴욕', '스위트숲'];
const BRANDS_WTO = ['팬암', '풋볼스탠다드', '오프닝프로젝트', '볼란테', '피스워커'];
const BRANDS_KJ = ['까스텔바작', '코몽트', '트렉스타', '타미힐피거', '언더아머', '머렐'];
const BRANDS_TRG = ['에블린', '미쏘', '로엠', '슈펜', '게스키즈', '뉴발란스키즈'];

/**
 * The warehouse that ships a product: a stored override first, then suffix and brand rules.
 * @param {string|null|undefined} gid
 * @param {string|null|undefined} model
 * @param {string|null|undefined} brand
 * @param {Record<string, string>} [overrides]
 * @returns {string}
 */
export function inferWarehouse(gid, model, brand, overrides = {}) {
  const override = gid !== null && gid !== undefined ? overrides[gid] : undefined;
  if (override) return override;
  const code = String(gid ?? '').toUpperCase();
  const mdl = String(model ?? '').toUpperCase();
  const br = String(brand ?? '');
  const endsIn = (/** @type {string} */ suffix) => code.endsWith(suffix) || mdl.endsWith(suffix);
  if (endsIn('-T') || br.endsWith('-O')) return 'TRG';
  if (endsIn('-K')) return 'KJ';
  if (endsIn('-W')) return 'WTO';
  if (BRANDS_DONGKWANG.includes(br)) return 'DONGKWANG';
  if (BRANDS_WTO.includes(br)) return 'WTO';
  if (BRANDS_KJ.includes(br)) return 'KJ';
  if (BRANDS_TRG.includes(br)) return 'TRG';
  return '';
}
