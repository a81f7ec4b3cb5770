// This PC's marketplace keys for the listed mall accounts: per account, whether keys are stored
// here (last four characters only) and how its last collection went, and a small form that saves
// keys through the local route alone. A secret never comes back to the page once saved.
import { callLocalForAnswer, getLocalJson } from '../../core/api.js';
import { byId, onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import {
  MALL_KEYS_PATH, keyFieldsOf, keysFailureText, keysSaveBody, keysStateText, lastCollectionText, marketplaceName,
  marketplaceOf, storedKeysOf,
} from '../../core/mall_keys_rules.js';

/** @typedef {{m_name?: unknown, scm_name?: unknown, m_type?: unknown}} MallAccount */

/** The account whose form is open. @type {{mName: string, marketplace: string}|null} */
let editing = null;
/** @type {() => boolean} */
let live = () => false;

/** The panel of the form, closed until an account's action opens it. */
export function mallKeysPanelHtml() {
  return `<div class="glass-panel mall-keys-panel" id="mkPanel" hidden>
    <div class="panel-head"><h2 id="mkTitle">마켓 API 키</h2></div>
    <p class="guide-text">키는 이 PC에만 암호화해 저장되며 클라우드로 보내지 않습니다. 저장한 뒤에는 끝 네 자리만 보입니다.</p>
    <form id="mkForm" class="mk-form" data-submit="mk-save" autocomplete="off"></form>
  </div>`;
}

/**
 * The cell of an account's row: filled by showMallKeys once this PC's keys and the collector's
 * status are read.
 * @param {MallAccount} m
 */
export function mallKeysCellHtml(m) {
  const name = String(m?.m_name ?? '');
  const marketplace = marketplaceOf(m?.scm_name, m?.m_type);
  return `<td class="mk-cell" data-mk-name="${e(name)}">
    <div class="mk-state guide-text"></div><div class="mk-last guide-text"></div>
    <button type="button" class="btn btn-small" data-action="mk-open" data-mk-name="${e(name)}" data-mk-market="${e(marketplace)}">마켓 API 키</button>
  </td>`;
}

/**
 * Fills the key cells of the drawn rows.
 * @param {() => boolean} guard the screen's drawing guard
 */
export async function showMallKeys(guard) {
  live = guard;
  const [listing, status] = await Promise.all([callLocalForAnswer('GET', MALL_KEYS_PATH), getLocalJson('/api/local/worker/status')]);
  if (!guard()) return;
  if (listing && !listing.ok) showNotice(keysFailureText(listing, '이 PC의 마켓 API 키 확인'), true);
  const keys = listing?.ok ? listing.data : null;
  for (const cell of document.querySelectorAll('td.mk-cell')) {
    const name = /** @type {HTMLElement} */ (cell).dataset.mkName ?? '';
    const state = cell.querySelector('.mk-state');
    const last = cell.querySelector('.mk-last');
    if (state) {
      const s = keys ? keysStateText(storedKeysOf(keys, name)) : { text: '이 PC의 키를 확인하지 못했습니다', stored: false };
      state.textContent = s.text;
      state.classList.toggle('text-success', s.stored);
    }
    if (last) {
      const l = lastCollectionText(status, name);
      last.textContent = l ? l.text : '';
      last.classList.toggle('mk-error', Boolean(l?.isError));
    }
  }
}

/** @param {string} mName @param {string} marketplace */
function openForm(mName, marketplace) {
  const panel = byId('mkPanel');
  const form = byId('mkForm');
  const title = byId('mkTitle');
  if (!panel || !form || !title) return;
  editing = { mName, marketplace };
  title.textContent = `마켓 API 키 · ${mName} (${marketplaceName(marketplace)})`;
  // Secrets are typed into password fields; new-password keeps the browser from offering or keeping them.
  form.innerHTML = `${keyFieldsOf(marketplace).map((f) => `<label class="field-label">${e(f.label)}${f.required ? '' : ' (선택)'}
      <input id="mk_${e(f.name)}" name="${e(f.name)}" class="field" type="${f.secret ? 'password' : 'text'}"
        autocomplete="${f.secret ? 'new-password' : 'off'}" spellcheck="false"></label>`).join('')}
    <div class="mk-buttons">
      <button type="submit" id="btnSaveMallKeys" class="btn btn-primary">이 PC에 저장</button>
      <button type="button" id="btnRemoveMallKeys" class="btn btn-danger" data-action="mk-remove">이 PC의 키 삭제</button>
      <button type="button" class="btn" data-action="mk-close">닫기</button>
    </div>`;
  panel.hidden = false;
  /** @type {HTMLInputElement|null} */ (form.querySelector('input'))?.focus();
}

function closeForm() {
  editing = null;
  const form = byId('mkForm');
  if (form) form.innerHTML = '';
  const panel = byId('mkPanel');
  if (panel) panel.hidden = true;
}

async function saveKeys() {
  if (!editing) return;
  const { mName, marketplace } = editing;
  /** @type {Record<string, string>} */
  const values = {};
  for (const f of keyFieldsOf(marketplace)) values[f.name] = /** @type {HTMLInputElement|null} */ (byId(`mk_${f.name}`))?.value ?? '';
  const read = keysSaveBody(mName, marketplace, values);
  if ('error' in read) {
    showNotice(read.error, true);
    return;
  }
  const answer = await callLocalForAnswer('POST', MALL_KEYS_PATH, read.body);
  if (!answer?.ok) {
    showNotice(keysFailureText(answer, `[${mName}] 마켓 API 키 저장`), true);
    return;
  }
  closeForm();
  showNotice(`[${mName}] 마켓 API 키가 이 PC에 저장되었습니다.`);
  await showMallKeys(live);
}

async function removeKeys() {
  if (!editing) return;
  const { mName } = editing;
  const answer = await callLocalForAnswer('DELETE', `${MALL_KEYS_PATH}?m_name=${encodeURIComponent(mName)}`);
  if (!answer?.ok) {
    showNotice(keysFailureText(answer, `[${mName}] 마켓 API 키 삭제`), true);
    return;
  }
  closeForm();
  showNotice(`[${mName}] 마켓 API 키를 이 PC에서 지웠습니다.`);
  await showMallKeys(live);
}

onAction('click', 'mk-open', (el) => openForm(el.dataset.mkName ?? '', el.dataset.mkMarket ?? ''));
onAction('click', 'mk-close', () => closeForm());
onAction('submit', 'mk-save', () => saveKeys());
onAction('click', 'mk-remove', () => removeKeys());
