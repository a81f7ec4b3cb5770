// Rules of the product intake screens: the gender and category suggestion tables, the steps of
// the packing-list analysis and the commit's notice. Pure: no page, no cloud.

/** @typedef {{words: readonly string[], label: string, code?: string}} ClassRule */

/** @type {readonly ClassRule[]} */
export const GENDER_RULES = Object.freeze([
  { words: ['여성', '블라우스', '원피스', '스커트'], label: '여성(WOMEN)' },
  { words: ['키즈', '아동', '주니어'], label: '아동(KIDS)' },
  { words: ['남성', '맨즈'], label: '남성(MEN)' },
]);
export const GENDER_DEFAULT = '공용(UNISEX)';

/** @type {readonly ClassRule[]} */
export const CATEGORY_RULES = Object.freeze([
  { words: ['티셔츠', '반팔', '긴팔티', '카라티'], label: '티셔츠', code: 'TOP-TSHIRT' },
  { words: ['맨투맨', '후드'], label: '맨투맨/후드', code: 'TOP-SWEAT' },
  { words: ['스커트', '치마'], label: '스커트', code: 'BTM-SKIRT' },
  { words: ['원피스'], label: '원피스', code: 'ONE-DRESS' },
  { words: ['팬츠', '바지', '슬랙스', '데님', '청바지'], label: '팬츠/하의', code: 'BTM-PANTS' },
  { words: ['자켓', '점퍼', '코트', '패딩', '다운'], label: '아우터', code: 'OUT-JACKET' },
  { words: ['니트', '가디건', '스웨터'], label: '니트/가디건', code: 'TOP-KNIT' },
  { words: ['셔츠', '블라우스'], label: '셔츠/블라우스', code: 'TOP-SHIRT' },
]);
export const CATEGORY_DEFAULT = Object.freeze({ label: '기타의류', code: 'APP-ETC' });

/**
 * The first rule one of whose words occurs in the name (plain, case-sensitive), and that word.
 * @param {readonly ClassRule[]} rules
 * @param {string} name
 * @returns {{rule: ClassRule, word: string}|null}
 */
function firstMatch(rules, name) {
  for (const rule of rules) {
    const word = rule.words.find((w) => name.includes(w));
    if (word !== undefined) return { rule, word };
  }
  return null;
}

/**
 * The suggestion for a product name: gender, category and code, and the words that decided them
 * ("" where no rule matched), shown in place of a confidence figure nobody measured.
 * @param {unknown} gname
 */
export function classifyProduct(gname) {
  const name = typeof gname === 'string' ? gname : '';
  const g = firstMatch(GENDER_RULES, name);
  const c = firstMatch(CATEGORY_RULES, name);
  return {
    gender: g ? g.rule.label : GENDER_DEFAULT,
    genderWord: g ? g.word : '',
    category: c ? c.rule.label : CATEGORY_DEFAULT.label,
    code: c ? /** @type {string} */ (c.rule.code) : CATEGORY_DEFAULT.code,
    categoryWord: c ? c.word : '',
  };
}

/**
 * The text of the rule badge: which words decided, or that no rule did.
 * @param {{genderWord: string, categoryWord: string}} s
 */
export function ruleBadgeText(s) {
  if (!s.genderWord && !s.categoryWord) return '규칙 없음 (기본값)';
  const parts = [];
  if (s.categoryWord) parts.push(`'${s.categoryWord}'`);
  if (s.genderWord && s.genderWord !== s.categoryWord) parts.push(`'${s.genderWord}'`);
  return `규칙: ${parts.join(' · ')}`;
}

/**
 * What the packing-list analysis does with an answer of the cloud.
 * - "error": show the answer's error (or "분석 오류")
 * - "assist": ask the workstation's sheet analysis about `unrecognized_sheets`
 * - "show": show the summary
 * @param {boolean} ok the status was a success
 * @param {any} answer the parsed body
 * @param {boolean} hadInline this run carried inline mappings
 * @returns {'error'|'assist'|'show'}
 */
export function analysisStep(ok, answer, hadInline) {
  if (!ok || !answer || typeof answer !== 'object' || answer.error) return 'error';
  if (!hadInline && answer.needs_agy_assist === true && Array.isArray(answer.unrecognized_sheets) && answer.unrecognized_sheets.length > 0) {
    return 'assist';
  }
  return 'show';
}

/**
 * The mappings of the local sheet analysis answer, or null when it brought no help.
 * @param {boolean} ok
 * @param {any} answer
 * @returns {Record<string, unknown>|null}
 */
export function usableMappings(ok, answer) {
  if (!ok || !answer || answer.success !== true) return null;
  const m = answer.mappings;
  return m && typeof m === 'object' && !Array.isArray(m) ? m : null;
}

/**
 * The notice after a commit: the cloud's message on success; an error naming the failure
 * otherwise (a lost preview, a missing login), never the success text.
 * @param {number} status 0 when no answer came
 * @param {any} body the parsed body, or null
 * @returns {{text: string, isError: boolean}}
 */
export function commitNotice(status, body) {
  const message = body && typeof body.message === 'string' ? body.message : '';
  const error = body && typeof body.error === 'string' ? body.error : '';
  if (status >= 200 && status < 300) return { text: message || '패킹리스트 일괄 반영 완료!', isError: false };
  if (status === 401) return { text: '패킹리스트 반영 실패: 클라우드 로그인이 필요합니다. 클라우드 계정으로 다시 로그인해 주세요.', isError: true };
  if (status === 0) return { text: '패킹리스트 반영 실패: 클라우드 서버가 응답하지 않았습니다. 아무것도 반영되지 않았습니다.', isError: true };
  return { text: `패킹리스트 반영 실패: ${error || message || `HTTP ${status}`}`, isError: true };
}

/**
 * The jobs the transfer queue shows: the cloud's when it answered a non-empty list, with the jobs
 * this workstation kept because the cloud refused them (FAILED) on top, as the cloud never heard
 * of those; else every local one.
 * @param {any[]|null} cloudJobs null when the read failed
 * @param {unknown} localJobs
 */
export function queueJobs(cloudJobs, localJobs) {
  const local = Array.isArray(localJobs) ? localJobs : [];
  if (!Array.isArray(cloudJobs) || cloudJobs.length === 0) return local;
  return [...local.filter((j) => j && j.status === 'FAILED'), ...cloudJobs];
}
