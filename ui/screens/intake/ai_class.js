// Rule-based gender and category suggestion with editable codes and approval (AI 자동 상품분류).
import { onAction } from '../../core/dom.js';
import { escapeHtml as e } from '../../core/helpers.js';
import { classifyProduct, ruleBadgeText } from '../../core/intake_rules.js';
import { cloudWrite, noticeStep, readCloudList } from '../kit/cloud.js';
import { badgeHtml, tableBodyHtml, tableHtml } from '../kit/html.js';
import { drawInto, screenGuard } from '../kit/screen.js';

const HEADERS = ['상품코드', '브랜드', '상품명', '추천 성별', 'AI 추천 복종', '표준 분류코드', '신뢰도'];
let loaded = false;

/** @param {HTMLElement} host */
export async function renderProdAIClass(host) {
  const live = screenGuard(host);
  loaded = false;
  host.innerHTML = `<div class="screen" data-screen="prod-ai-class">
    <div class="glass-panel">
      <div class="panel-head"><h2>🤖 AI 자동 상품분류 시스템 (오분류 휴먼에러 사전 차단)</h2><button type="button" class="btn btn-success" data-action="ac-approve">✅ 추천 복종코드 일괄 최종승인</button></div>
      <p class="help-text">자체상품코드·브랜드·상품명을 AI 분류기가 분석하여 성별과 표준 복종코드를 자동 매칭합니다. (티셔츠가 스커트로 잘못 들어가는 휴먼에러 자동 감지)</p>
      ${tableHtml({ headers: HEADERS, bodyId: 'acBody', maxHeight: 520, loadingText: '상품 분석 중...' })}
    </div>
  </div>`;
  const items = await readCloudList('/api/v1/products/manage/list?page=1&limit=25', 'items');
  if (items === null || !live()) return;
  drawInto(live, 'acBody', tableBodyHtml(items, (p) => {
    const s = classifyProduct(p.gname);
    return `<tr>
      <td><strong>${e(p.gid)}</strong></td>
      <td>${e(p.gbrand)}</td>
      <td>${e(p.gname)}</td>
      <td>${e(s.gender)}</td>
      <td><strong class="text-accent">${e(s.category)}</strong></td>
      <td><input class="field w-130" data-class-gid="${e(p.gid)}" value="${e(s.code)}" aria-label="${e(p.gid)} 분류코드"></td>
      <td>${badgeHtml(ruleBadgeText(s), s.genderWord || s.categoryWord ? 'success' : 'warning')}</td>
    </tr>`;
  }, { colspan: HEADERS.length, emptyText: '분류할 상품이 없습니다.' }));
  loaded = true;
}

async function approve() {
  if (!loaded) return;
  const payload = Array.from(document.querySelectorAll('input[data-class-gid]'), (el) => ({
    gid: /** @type {HTMLInputElement} */ (el).dataset.classGid ?? '', category_code: /** @type {HTMLInputElement} */ (el).value,
  }));
  const cloud = await cloudWrite('/api/v1/erp/products/ai-classify', { action: 'APPROVE', items: payload });
  noticeStep({ what: '복종코드 최종승인', successText: `${payload.length}개 상품의 AI 자동 분류코드가 최종 승인되어 원장에 저장되었습니다.`, cloud });
}

onAction('click', 'ac-approve', () => approve());
