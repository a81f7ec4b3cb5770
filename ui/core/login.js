// The login decision: the cloud's grant first, the workstation's own staff accounts when the cloud
// answered but granted nothing; no DOM, no network.

export const LOGIN_FAILED = '아이디 또는 비밀번호가 올바르지 않습니다.';
export const LOCAL_COMPANY = '(주)오르벡스';
export const PASSWORD_REQUIRED = '비밀번호를 입력하세요.';

/**
 * Whether the form may be sent: an empty or blank password never is.
 * @param {string} password
 * @returns {string} '' when it may, else the message to show
 */
export function loginFormError(password) {
  return password.trim() === '' ? PASSWORD_REQUIRED : '';
}

/**
 * @typedef {{ok: boolean, data: any}} CloudAnswer
 * @typedef {{user: Record<string, any>, token: string}} LoginGrant
 */

/**
 * @param {{answer: CloudAnswer, staffUsers: Record<string, any>[], id: string, password: string,
 *   defaultStaffPassword: string, verify: (password: string, stored: unknown) => Promise<boolean>,
 *   nowMs: number}} input
 * @returns {Promise<LoginGrant>} rejects with the message to show
 */
export async function decideLogin({ answer, staffUsers, id, password, defaultStaffPassword, verify, nowMs }) {
  if (password.trim() === '') throw new Error(PASSWORD_REQUIRED);
  const data = answer.data && typeof answer.data === 'object' ? answer.data : {};
  if (answer.ok && data.user && typeof data.user === 'object') {
    return { user: data.user, token: String(data.token ?? '') };
  }
  for (const account of staffUsers) {
    if (!account || account.user_id !== id) continue;
    if (await localPasswordMatches(account, password, defaultStaffPassword, verify)) {
      const { password_hash: _h, password: _p, ...user } = account;
      return {
        user: { ...user, username: account.user_id, company_name: LOCAL_COMPANY },
        token: `local-session-${nowMs}`,
      };
    }
  }
  throw new Error(typeof data.error === 'string' && data.error ? data.error : LOGIN_FAILED);
}

/**
 * An administrator account: opened only with a password of its own.
 * @param {Record<string, any>} account
 */
function isAdministrator(account) {
  const role = String(account.role ?? '').toUpperCase();
  const id = String(account.user_id ?? '').toLowerCase();
  return role === 'SUPER_ADMIN' || role === 'TENANT_ADMIN' || String(account.department ?? '').toUpperCase() === 'ADMIN' ||
    id === 'superadmin' || id === 'orbexcompany';
}

/**
 * An account with its own hash opens only with its own password; the configured default staff
 * password opens only the staff accounts that have none (the seeded ones), never an administrator.
 * @param {Record<string, any>} account
 * @param {string} password
 * @param {string} defaultStaffPassword
 * @param {(password: string, stored: unknown) => Promise<boolean>} verify
 */
async function localPasswordMatches(account, password, defaultStaffPassword, verify) {
  if (account.password_hash) return verify(password, account.password_hash);
  if (isAdministrator(account)) return false;
  return defaultStaffPassword.trim() !== '' && password === defaultStaffPassword;
}
