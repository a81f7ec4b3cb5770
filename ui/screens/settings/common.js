// Markup the settings screens share: a table that scrolls inside its panel at a given height.
import { escapeHtml as e } from '../../core/helpers.js';
import { emptyRowHtml } from '../kit/html.js';

/**
 * The support file's download: a plain link, so the browser saves the route's attachment itself.
 * The same as the home screen's, for administrators who look for it among the settings.
 */
export function supportBundleLinkHtml() {
  return '<a id="btnSupportBundleSettings" class="btn btn-small" href="/api/local/support-bundle" download '
    + 'title="문제가 생겼을 때 지원 담당자에게 보낼 파일입니다. 비밀번호, 토큰, 마켓 API 키는 들어 있지 않습니다.">🩺 진단 정보 저장</a>';
}

/**
 * @param {{headers: string[], bodyId: string, heightClass: string, loadingText?: string}} t
 */
export function settingsTableHtml({ headers, bodyId, heightClass, loadingText = '불러오는 중...' }) {
  return `<div class="table-wrap screen-table ${e(heightClass)}">
    <table class="data-table"><thead><tr>${headers.map((h) => `<th>${e(h)}</th>`).join('')}</tr></thead>
    <tbody id="${e(bodyId)}">${emptyRowHtml(headers.length, loadingText)}</tbody></table></div>`;
}
