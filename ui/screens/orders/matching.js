// Code and option matching (상품코드 매칭 / 선택사항 매칭): one form in two modes, the saved rules and
// the count of unmatched lines as the cloud reports it.
import { byId, onAction, showNotice } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { listedMatchRules } from '../../core/order_rules.js';
import { erp } from '../../core/state.js';
import { cloudWrite, noticeStep, readCloudJson, saveLocalState } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, fieldValue, screenGuard } from '../kit/screen.js';
import { actorName } from './common.js';

export const MATCH_RULES_PATH = '/api/v1/erp/orders/match-rules';

const TEXTS = {
  CODE: {
    heading: '쇼핑몰 상품코드 ↔ 자체 상품코드(GID) 매칭',
    badge: '11번가 단품 선매칭 지원',
    help: '미매칭 쇼핑몰 상품코드를 자체상품코드(GID)와 연결하여 실시간 재고 연동 및 발주 코드가 정상 발행되게 합니다.',
    mallCode: '쇼핑몰 상품번호',
    target: '자체상품코드 (GID)',
  },
  OPTION: {
    heading: '선택사항(사이즈·색상 옵션) 매칭 정리',
    badge: '딜 리뉴얼 구옵션 이력 자동매칭 가동 중',
    help: '상품코드 매칭 완료 후 단품(색상/사이즈) 옵션을 연결합니다. 묶음딜 리뉴얼 전 옵션으로 들어온 주문도 이력 테이블에서 자동 매칭됩니다.',
    mallCode: '쇼핑몰 주문 옵션명',
    target: '매칭할 단품바코드/옵션',
  },
};

/** @typedef {{mode: string, mall_name: string, mall_code: string, target: string, saved_at?: string}} MatchRule */

/** @type {{live: () => boolean, mode: 'CODE'|'OPTION'}} */
const screen = { live: () => false, mode: 'CODE' };

/** @returns {MatchRule[]} */
function localRules() {
  return Array.isArray(erp.state.orderMatchRules) ? erp.state.orderMatchRules : [];
}

/**
 * @param {HTMLElement} host
 * @param {string} mode "CODE" or "OPTION"
 */
export async function renderOrderCodeMatch(host, mode) {
  screen.live = screenGuard(host);
  screen.mode = mode === 'OPTION' ? 'OPTION' : 'CODE';
  const t = TEXTS[screen.mode];
  host.innerHTML = `<div class="screen" data-screen="order-match" data-mode="${screen.mode}">
    <div class="glass-panel">
      <div class="panel-head"><h2>🔗 ${e(t.heading)}</h2>${badgeHtml(t.badge, 'success')}</div>
      <p class="help-text">${e(t.help)}</p>
      <div class="match-form">
        <input id="mcMall" aria-label="쇼핑몰명" class="field" placeholder="쇼핑몰명 (예: 11번가단품)">
        <input id="mcMallCode" aria-label="${e(t.mallCode)}" class="field" placeholder="${e(t.mallCode)}">
        <input id="mcTargetGid" aria-label="${e(t.target)}" class="field" placeholder="${e(t.target)}">
        <button type="button" class="btn btn-primary" data-action="mc-save">즉시 매칭 저장</button>
      </div>
      <p id="mcWaiting" class="text-success match-waiting">✓ 현재 미매칭 오류 대기 건수: <strong>확인 중...</strong></p>
    </div>
    <div class="glass-panel">
      <h3>저장된 매칭 규칙</h3>
      ${tableHtml({ headers: ['쇼핑몰', '쇼핑몰 코드/옵션', '연결 대상', '저장 시각'], bodyId: 'mcRules', maxHeight: 360 })}
    </div>
  </div>`;
  await loadRules();
}

async function loadRules() {
  const guard = screen.live;
  const mode = screen.mode;
  const answer = await readCloudJson(`${MATCH_RULES_PATH}?mode=${encodeURIComponent(mode)}`);
  if (!guard()) return;
  const cloudRules = answer?.ok && Array.isArray(answer.body?.rules) ? answer.body.rules : null;
  const rules = listedMatchRules(cloudRules, localRules(), mode);
  drawInto(guard, 'mcRules', tableBodyHtml(rules, (r) => `<tr${r.localOnly ? ' class="local-only"' : ''}>
    <td>${e(r.mall_name)}</td><td><strong>${e(r.mall_code)}</strong></td><td>${e(r.target)}</td>
    <td>${r.localOnly ? badgeHtml('클라우드 미반영 · 이 PC에만 저장', 'warning') : e(r.saved_at ?? '')}</td>
  </tr>`, { colspan: 4, emptyText: '저장된 매칭 규칙이 없습니다.' }));
  const count = answer?.ok ? answer.body?.unmatched_count : undefined;
  // Only a figure the cloud reported is shown; without one the line says so.
  const waiting = typeof count === 'number'
    ? `✓ 현재 미매칭 오류 대기 건수: <strong>${e(count)}건</strong> (사전 매칭 및 딜 옵션 이력 보존으로 정상 매핑 유지 중)`
    : '미매칭 대기 건수를 클라우드에서 확인하지 못했습니다.';
  if (drawInto(guard, 'mcWaiting', waiting)) byId('mcWaiting')?.classList.toggle('text-success', typeof count === 'number');
}

async function saveRule() {
  const rule = {
    mode: screen.mode, mall_name: fieldValue('mcMall').trim(), mall_code: fieldValue('mcMallCode').trim(),
    target: fieldValue('mcTargetGid').trim(),
  };
  if (!rule.mall_code || !rule.target) {
    showNotice('쇼핑몰 코드(옵션명)와 연결 대상을 모두 입력해 주세요.', true);
    return;
  }
  const others = localRules().filter((r) => !(r.mode === rule.mode && r.mall_name === rule.mall_name && r.mall_code === rule.mall_code));
  erp.state.orderMatchRules = [...others, rule];
  const localSaved = await saveLocalState();
  const cloud = await cloudWrite(MATCH_RULES_PATH, { ...rule, actor: actorName() });
  noticeStep({
    what: '코드/옵션 매칭 규칙 저장', successText: '코드/옵션 매칭 규칙이 저장되어 이후 수집 주문부터 자동 연결됩니다.',
    cloud, localSaved, keptLocal: true,
  });
  await loadRules();
}

onAction('click', 'mc-save', () => saveRule());
