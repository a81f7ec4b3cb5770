// What the design screens share: who did it and when, as their records write it.
import { loginIdOf } from '../../core/menu.js';
import { erp, page } from '../../core/state.js';

/** The logged-in user's id, else "MD". */
export const actorId = () => loginIdOf(page.currentStaff) || 'MD';

/** The browser's local date-and-time text of now. */
export const nowText = () => new Date().toLocaleString();

/**
 * A list of the local state, created when the stored document lacks it.
 * @param {'designRequests'|'dealUrls'|'changeAlerts'} key
 * @returns {Record<string, any>[]}
 */
export function stateList(key) {
  if (!Array.isArray(erp.state[key])) erp.state[key] = [];
  return erp.state[key];
}

/**
 * A badge of the sky-blue kind the toolkit lacks.
 * @param {string} html escaped text
 * @param {string} [title] escaped text shown on hover, e.g. the meaning of a code
 */
export const skyBadgeHtml = (html, title = '') => `<span class="badge badge-sky"${title ? ` title="${title}"` : ''}>${html}</span>`;
