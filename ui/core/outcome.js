// What a cloud write came to, and the notice that tells staff the truth about it.

/**
 * @typedef {{ok: boolean, status: number, error: string, data: any}} WriteOutcome
 *   `status` 0: no answer at all; `error`: the cloud's `error` text, else a short description.
 */

/**
 * The outcome of a write from its answer: status and parsed body (null when the body was no JSON).
 * @param {number} status
 * @param {any} data
 * @returns {WriteOutcome}
 */
export function writeOutcome(status, data) {
  const ok = status >= 200 && status <= 299;
  const cloudError = data && typeof data === 'object' && typeof data.error === 'string' ? data.error : '';
  return { ok, status, error: ok ? '' : cloudError, data };
}

/**
 * @param {string} message
 * @returns {WriteOutcome}
 */
export function unansweredOutcome(message) {
  return { ok: false, status: 0, error: message, data: null };
}

export const KEPT_LOCAL_TEXT = '변경 내용은 이 워크스테이션에 보관되어 있습니다.';
export const LOGIN_AGAIN_TEXT = '클라우드 로그인이 필요합니다. 클라우드 계정으로 다시 로그인해 주세요.';
export const LOCAL_SAVE_FAILED_TEXT = '이 워크스테이션의 로컬 상태 파일 저장에 실패했습니다.';

/**
 * Why a write failed, in words for staff: a 401 asks for a cloud login, no answer says so, other
 * refusals give the cloud's error text and the status.
 * @param {WriteOutcome} outcome
 * @returns {string}
 */
export function failureReason(outcome) {
  if (outcome.status === 401) return LOGIN_AGAIN_TEXT;
  if (outcome.status === 0) {
    return `클라우드 서버가 응답하지 않았습니다${outcome.error ? ` (${outcome.error})` : ''}.`;
  }
  return outcome.error ? `${outcome.error} (HTTP ${outcome.status})` : `HTTP ${outcome.status}`;
}

/**
 * The notice after a step that saved the local state and wrote to the cloud: the success text only
 * when both succeeded; otherwise an error that names what failed and, where the step keeps a local
 * override, that the change stays on this workstation.
 * @param {{what: string, successText: string, cloud: WriteOutcome, localSaved?: boolean,
 *   keptLocal?: boolean}} step `what`: the step's name for the error text; `localSaved`: the save's
 *   outcome (true when the step saves nothing)
 * @returns {{text: string, isError: boolean}}
 */
export function stepNotice({ what, successText, cloud, localSaved = true, keptLocal = false }) {
  if (cloud.ok && localSaved) return { text: successText, isError: false };
  const parts = [];
  if (!cloud.ok) parts.push(`${what} 클라우드 전송 실패: ${failureReason(cloud)}`);
  else parts.push(`${what}: 클라우드에는 반영되었습니다.`);
  if (!localSaved) parts.push(LOCAL_SAVE_FAILED_TEXT);
  else if (keptLocal && !cloud.ok) parts.push(KEPT_LOCAL_TEXT);
  return { text: parts.join(' '), isError: true };
}

/**
 * Whether a local save reported success; a save that reports nothing counts as done.
 * @param {unknown} result what the save function returned
 * @returns {boolean}
 */
export function localSaveSucceeded(result) {
  if (result === false) return false;
  if (result && typeof result === 'object' && 'ok' in result) return Boolean(/** @type {{ok: unknown}} */ (result).ok);
  return true;
}
