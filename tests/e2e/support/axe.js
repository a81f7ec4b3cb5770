// axe-core in the page under test: the script from node_modules, evaluated through the browser's
// debugging channel (the page's policy allows no inline scripts), and a run that keeps only the
// findings a staff member with a screen reader or low vision is blocked by (critical and serious).
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

/**
 * @typedef {{id: string, impact: string, help: string, nodes: string[]}} Finding
 */

/**
 * Runs axe over the visible document and gives its critical and serious findings, each with up to
 * five of its elements (selector and the failure summary's first line).
 * @param {import('@playwright/test').Page} page
 * @returns {Promise<Finding[]>}
 */
export async function blockingFindings(page) {
  const loaded = await page.evaluate(() => typeof (/** @type {any} */ (window).axe) === 'object');
  if (!loaded) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => {
    const axe = /** @type {any} */ (window).axe;
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((/** @type {any} */ v) => v.impact === 'critical' || v.impact === 'serious')
      .map((/** @type {any} */ v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        nodes: v.nodes.slice(0, 5).map((/** @type {any} */ n) => `${n.target.join(' ')} :: ${String(n.failureSummary ?? '').split('\n').slice(0, 2).join(' ')}`),
      }));
  });
}
