// Markup the settings screens share: a table that scrolls inside its panel at a given height.
import { escapeHtml as e } from '../../core/helpers.js';
import { emptyRowHtml } from '../kit/html.js';

/**
 * @param {{headers: string[], bodyId: string, heightClass: string, loadingText?: string}} t
 */
export function settingsTableHtml({ headers, bodyId, heightClass, loadingText = '불러오는 중...' }) {
  return `<div class="table-wrap screen-table ${e(heightClass)}">
    <table class="data-table"><thead><tr>${headers.map((h) => `<th>${e(h)}</th>`).join('')}</tr></thead>
    <tbody id="${e(bodyId)}">${emptyRowHtml(headers.length, loadingText)}</tbody></table></div>`;
}
