// A page of another origin on this PC, open in the same browser, tries every way a web page has to
// drive the workstation: simple requests that need no preflight, requests after a preflight, image
// loads, and reading what the local routes answer. None may act and none may read.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { test, expect } from '@playwright/test';
import { PAGE_URL } from '../support/env.js';
import { readLocalState, workerStatus } from '../support/cloud.js';

// Another port of the same address: the browser treats it as another origin (of the same site).
const FOREIGN_PORT = 18590;
const FOREIGN_URL = `http://127.0.0.1:${FOREIGN_PORT}`;

const SHEET = JSON.stringify({ sheets: [{ file_name: 'a.xlsx', sheet_name: 'S', sample_rows: [['품번', '수량']] }] });
/**
 * The routes that act, each with the body a page would send and the methods refused: the simple POST, the
 * preflight of the JSON POST and the image's GET (a GET or a preflight of the state file reads it).
 * @type {[string, string, string[]][]}
 */
const ACTS = [
  ['/api/local/worker/trigger', '', ['GET', 'OPTIONS', 'POST']],
  ['/api/local/worker/safe-pull', '', ['GET', 'OPTIONS', 'POST']],
  ['/api/local/worker/interval', '{"interval_min":1}', ['GET', 'OPTIONS', 'POST']],
  ['/api/local/worker/mode', '{"mode":"PROD"}', ['GET', 'OPTIONS', 'POST']],
  ['/api/local/packing/agy-analyze', SHEET, ['GET', 'OPTIONS', 'POST']],
  ['/api/local/erp-state', '{"taken":true}', ['POST']],
  ['/api/local/updater/apply', '', ['GET', 'OPTIONS', 'POST']],
];
const READS = ['/api/local/worker/status', '/api/local/version', '/api/local/packing/agy-status',
  '/api/local/updater/status', '/api/local/erp-state'];

/** The local server's refusals so far, as "METHOD path" lines of its debug log (the product's TMPDIR). */
function refusals() {
  const log = path.join(/** @type {string} */ (process.env.BRIMVAULT_E2E_HOME), 'brimvault_client_debug.log');
  const mark = '요청 거부(403): 다른 사이트에서 온 ';
  return fs.readFileSync(log, 'utf8').split('\n').filter((l) => l.includes(mark)).map((l) => l.slice(l.indexOf(mark) + mark.length));
}

/** What the attempts could have changed. @param {import('@playwright/test').APIRequestContext} request */
async function snapshot(request) {
  const status = await workerStatus(request);
  const asked = status.logs.filter((/** @type {string} */ l) => l.includes('사용자 요청') || l.includes('이미 수집 작업')).length;
  const update = await (await request.get(`${PAGE_URL}/api/local/updater/status`)).json();
  return { mode: status.mode, interval: status.interval_min, asked, updating: update.updating, phase: update.phase,
    state: await readLocalState(request) };
}

test('a page of another origin can neither drive nor read the workstation', async ({ page, request }) => {
  const server = http.createServer((_, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>another site</title><p>another site');
  });
  await new Promise((resolve) => server.listen(FOREIGN_PORT, '127.0.0.1', () => resolve(undefined)));
  try {
    const before = await snapshot(request);
    const refusedBefore = refusals().length;
    await page.goto(`${FOREIGN_URL}/`);

    const outcome = await page.evaluate(async ({ base, acts, reads }) => {
      /** @type {Record<string, string>} */
      const seen = {};
      const attempt = async (/** @type {string} */ name, /** @type {() => Promise<Response>} */ send) => {
        try {
          const res = await send();
          seen[name] = res.type === 'opaque' ? 'opaque' : `read ${res.status}`;
        } catch {
          seen[name] = 'blocked';
        }
      };
      for (const [path, body] of acts) {
        // A simple request: sent at once, whatever the answer; the page cannot see the answer.
        await attempt(`simple POST ${path}`, () => fetch(base + path,
          { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body }));
        // A request the browser first asks about: refused at the preflight, never sent.
        await attempt(`JSON POST ${path}`, () => fetch(base + path,
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }));
        await new Promise((resolve) => {
          const img = new Image();
          img.onload = img.onerror = resolve;
          img.src = base + path;
        });
      }
      for (const path of reads) await attempt(`read ${path}`, () => fetch(base + path));
      return seen;
    }, { base: PAGE_URL, acts: ACTS, reads: READS });

    // The simple POST and the image load reached the workstation; each one that would act was refused.
    const refused = refusals().slice(refusedBefore).sort();
    expect(refused).toEqual(ACTS.flatMap(([route, , methods]) => methods.map((m) => `${m} ${route}`)).sort());
    for (const [route] of ACTS) {
      expect(outcome[`simple POST ${route}`], route).toBe('opaque');
      expect(outcome[`JSON POST ${route}`], route).toBe('blocked');
    }
    for (const route of READS) expect(outcome[`read ${route}`], route).toBe('blocked');

    expect(await snapshot(request)).toEqual(before);
  } finally {
    await new Promise((resolve) => server.close(() => resolve(undefined)));
  }
});
