// The page-wide variables, the build's settings and the local ERP state with its load and save.
import { buildAuthHeaders, readLocalDocument, writeLocalDocument } from './api.js';
import { showNotice } from './dom.js';
import { createSaveQueue, defaultErpState, mendErpState, mergeErpState, readStoredAnswer } from './erp_state.js';
import { browserStores, hashPassword, storedToken } from './login.js';

/**
 * @typedef {{cloudBaseUrl: string, imageHostBaseUrl: string, defaultStaffPassword: string,
 *   quickLogin: {admin: {userId: string, password: string}|null, company: {userId: string, password: string}|null}}} PageConfig
 */

/** @type {PageConfig} */
export const settings = {
  cloudBaseUrl: '',
  imageHostBaseUrl: '',
  defaultStaffPassword: '',
  quickLogin: { admin: null, company: null },
};

/** @param {PageConfig} config */
export function applySettings(config) {
  Object.assign(settings, config);
}

/** The page-wide variables; they live as long as the page and are never persisted. */
export const page = {
  /** @type {Record<string, any>|null} */
  currentStaff: null,
  /** @type {readonly string[]|null} */
  previewOverrideMenus: null,
  currentAppMode: 'TEST',
  activeMenuId: 'home-worker',
  clientSysInfo: { hostname: 'WINDOWS-PC', os: 'windows/amd64', version: '2.2.0' },
};

/** The workstation's local ERP state (`localErpState`). */
export const erp = {
  /** @type {Record<string, any>} */
  state: defaultErpState(),
  // Set when the host could not read its stored document (or did not answer): saving the
  // defaults would write over accounts, grants and memos the page never saw.
  savesBlocked: false,
};

export const ERP_STATE_PATH = '/api/local/erp-state';

export const STATE_UNREADABLE_TEXT =
  '로컬 상태 파일을 읽지 못했습니다. 기본값으로 표시하며, 저장된 파일을 덮어쓰지 않도록 이 PC의 변경 내용은 저장하지 않습니다. 프로그램을 다시 시작해 주세요.';
export const STATE_CORRUPT_TEXT =
  '로컬 상태 파일이 손상되어 읽지 못했습니다. 기본값으로 시작하며, 기존 파일은 첫 저장 전에 백업 사본으로 보관됩니다.';
export const STATE_MEND_FAILED_TEXT = '로컬 상태 파일의 보안 정리(비밀번호 해시 전환) 저장에 실패했습니다.';

/** @param {string[]} keys */
export const stateMembersReplacedText = (keys) =>
  `로컬 상태 파일의 일부 항목(${keys.join(', ')})이 올바르지 않아 기본값으로 대체했습니다.`;

/** Loads the stored document over the defaults once at start; mended content is saved at once. */
export async function loadLocalErpState() {
  const answer = await readLocalDocument(ERP_STATE_PATH);
  const stored = readStoredAnswer(answer.status, answer.text);
  if (stored.kind === 'unreadable') {
    erp.savesBlocked = true;
    showNotice(STATE_UNREADABLE_TEXT, true);
    return;
  }
  erp.savesBlocked = false;
  if (stored.kind === 'corrupt') {
    showNotice(STATE_CORRUPT_TEXT, true);
    return;
  }
  const merged = mergeErpState(defaultErpState(), stored.doc);
  if (!merged.loaded) return;
  erp.state = merged.state;
  if (merged.replaced.length > 0) showNotice(stateMembersReplacedText(merged.replaced), true);
  if (await mendErpState(erp.state, (pw) => hashPassword(pw))) {
    if (!(await saveLocalErpState())) showNotice(STATE_MEND_FAILED_TEXT, true);
  }
}

/** @type {Promise<void>|null} */
let startLoad = null;

/**
 * The load of the stored document that the page starts with, begun by the first call; later calls
 * wait for the same load. The login view works while it runs: a login waits for it, because the
 * local staff accounts come with the document.
 * @returns {Promise<void>}
 */
export function localStateReady() {
  startLoad ??= loadLocalErpState();
  return startLoad;
}

export const STATE_SAVE_BLOCKED_TEXT =
  '로컬 상태 파일을 읽지 못한 상태라 저장하지 않았습니다. 변경 내용은 이 화면에만 남아 있습니다.';
export const STATE_SAVE_FAILED_TEXT = '로컬 상태 파일 저장에 실패했습니다. 변경 내용은 이 화면에만 남아 있습니다.';

const queuedSave = createSaveQueue(async () => {
  if (erp.savesBlocked) return false;
  return writeLocalDocument(ERP_STATE_PATH, erp.state);
});

/**
 * Writes the whole document, one save at a time; resolves true only when the host stored it.
 * Never saves over a stored document that could not be read. A failed save shows an error notice
 * (a caller may replace it with a fuller one).
 * @returns {Promise<boolean>}
 */
export async function saveLocalErpState() {
  const saved = await queuedSave();
  if (!saved) showNotice(erp.savesBlocked ? STATE_SAVE_BLOCKED_TEXT : STATE_SAVE_FAILED_TEXT, true);
  return saved;
}

/**
 * Headers of a cloud write: JSON, the bearer token and the run mode, then `extra`.
 * @param {Record<string, string>} [extra]
 */
export function getAuthHeaders(extra = {}) {
  return buildAuthHeaders(storedToken(browserStores()), page.currentAppMode, extra);
}
