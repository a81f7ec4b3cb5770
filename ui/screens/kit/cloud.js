// The screens' cloud calls: list reads with the screens' failure rules and writes with their outcome.
import { safeCloudFetch } from '../../core/api.js';
import { noticeShowing, showNotice } from '../../core/dom.js';
import { listOf } from '../../core/order_rules.js';
import { localSaveSucceeded, stepNotice, unansweredOutcome, writeOutcome } from '../../core/outcome.js';
import { getAuthHeaders, saveLocalErpState } from '../../core/state.js';
import { GrowingList } from './growing_list.js';
import { JsonListSlicer } from './json_slices.js';
import { nextTask } from './next_task.js';
import { readInPieces } from './read_in_pieces.js';

/** The longest a task spends parsing a long list before the page gets its turn. */
export const PARSE_SLICE_MS = 20;

/** @typedef {import('../../core/outcome.js').WriteOutcome} WriteOutcome */

export const READ_UNANSWERED_NOTICE = '클라우드 서버가 응답하지 않아 최신 내용을 불러오지 못했습니다. 화면은 그대로 둡니다.';
export const READ_UNREADABLE_NOTICE = '클라우드 서버의 응답을 읽을 수 없어 최신 내용을 불러오지 못했습니다. 화면은 그대로 둡니다.';

/**
 * Tells staff that a read failed and the screen kept what it showed. A notice already on screen (a
 * write's outcome, most often) is left standing: it says more than this one.
 * @param {string} text
 */
function noticeFailedRead(text) {
  if (!noticeShowing()) showNotice(text, true);
}

/**
 * A cloud GET's answer; null, after the notice, when none came on either route.
 * @param {string} endpoint
 * @returns {Promise<Response|null>}
 */
async function readAnswer(endpoint) {
  try {
    return await safeCloudFetch(endpoint);
  } catch {
    noticeFailedRead(READ_UNANSWERED_NOTICE);
    return null;
  }
}

/**
 * Reads a cloud list (a GET without headers). A non-success status gives the empty list, whatever
 * its body; no answer on either route, or a success whose body is not JSON, gives null: the screen
 * then stays as it was, and a notice says so.
 * @param {string} endpoint path and query, query values already URI-encoded
 * @param {string} key the list's member in the answer ("orders", "claims", ...)
 * @returns {Promise<any[]|null>}
 */
export async function readCloudList(endpoint, key) {
  const data = await readCloudJson(endpoint);
  if (data === null) return null;
  return data.ok ? listOf(data.body, key) : [];
}

/**
 * Reads a long cloud list as readCloudList does (same results for the same answers), but decodes
 * and parses the answer a piece at a time as it arrives (kit/read_in_pieces.js, kit/json_slices.js),
 * so an answer of many megabytes never blocks the page for long.
 * @param {string} endpoint path and query, query values already URI-encoded
 * @param {string} key the list's member in the answer
 * @returns {Promise<any[]|null>}
 */
export async function readLongCloudList(endpoint, key) {
  const list = await openLongCloudList(endpoint, key);
  return list === null ? null : list.ended;
}

/**
 * Opens a long cloud list: once the answer's status is in, a list that grows as its elements are
 * parsed (kit/growing_list.js) and ends as readLongCloudList's result would: the whole list, or
 * failed for a body that is cut short or not JSON (what grew then counts for nothing). A
 * non-success status gives a complete empty list, whatever its body; no answer, null (with a notice).
 * @param {string} endpoint path and query, query values already URI-encoded
 * @param {string} key the list's member in the answer
 * @returns {Promise<GrowingList<any>|null>}
 */
export async function openLongCloudList(endpoint, key) {
  const res = await readAnswer(endpoint);
  if (res === null) return null;
  if (!res.ok) {
    // A refusal or a gateway's error page: the answer is "nothing", whatever its body says.
    void res.body?.cancel().catch(() => {});
    return GrowingList.of(/** @type {any[]} */ ([]));
  }
  const slicer = new JsonListSlicer(key);
  const list = new GrowingList(slicer.items);
  // The elements parsed from each piece are in `slicer.items`, the array the list shows.
  void parseInPieces(res, slicer, () => list.grew()).then((ok) => {
    if (ok) {
      list.finish(listOf(slicer.result, key));
    } else {
      noticeFailedRead(READ_UNREADABLE_NOTICE);
      list.fail();
    }
  });
  return list;
}

/**
 * Feeds the answer's body to the slicer as it arrives, then lets it finish a slice at a time.
 * @param {Response} res
 * @param {JsonListSlicer} slicer
 * @param {() => void} grew called after a piece that gave elements
 * @returns {Promise<boolean>} whether the body was read and is JSON
 */
async function parseInPieces(res, slicer, grew) {
  try {
    // Each piece is read as it comes (a piece holds at most a few hundred elements), so the
    // parsing runs while the rest of the answer is still on its way.
    await readInPieces(res, PARSE_SLICE_MS, (piece) => {
      const had = slicer.items.length;
      slicer.push(piece);
      while (!slicer.step(1 << 20) && !slicer.starved);
      if (slicer.items.length !== had) grew();
    });
  } catch {
    return false;
  }
  slicer.end();
  await new Promise((resolve) => {
    const step = () => {
      const started = performance.now();
      while (!slicer.step(65536)) {
        if (performance.now() - started >= PARSE_SLICE_MS) {
          nextTask(step);
          return;
        }
      }
      resolve(undefined);
    };
    step();
  });
  return !slicer.failed;
}

/**
 * Reads a cloud document: `{ok, status, body}`. The status decides first: a non-success answer is
 * returned as such whatever its body (null when that is not JSON, a gateway's error page say). Null
 * with no answer, or a success whose body is not JSON; a notice then says the screen stays as it was.
 * @param {string} endpoint
 * @returns {Promise<{ok: boolean, status: number, body: any}|null>}
 */
export async function readCloudJson(endpoint) {
  const res = await readAnswer(endpoint);
  if (res === null) return null;
  if (!res.ok) return { ok: false, status: res.status, body: await res.json().catch(() => null) };
  try {
    return { ok: true, status: res.status, body: await res.json() };
  } catch {
    noticeFailedRead(READ_UNREADABLE_NOTICE);
    return null;
  }
}

/**
 * Posts a JSON body with the auth headers and waits for the cloud's answer. Never throws.
 * @param {string} endpoint
 * @param {unknown} body
 * @returns {Promise<WriteOutcome>}
 */
export async function cloudWrite(endpoint, body) {
  let res;
  try {
    res = await safeCloudFetch(endpoint, { method: 'POST', headers: getAuthHeaders(), body: JSON.stringify(body) });
  } catch (err) {
    return unansweredOutcome(err instanceof Error ? err.message : String(err));
  }
  let data = null;
  try {
    data = await res.json();
  } catch {
    // An answer without a JSON body still has its status.
  }
  return writeOutcome(res.status, data);
}

/**
 * Saves the local state and reports whether the save succeeded.
 * @returns {Promise<boolean>}
 */
export async function saveLocalState() {
  try {
    return localSaveSucceeded(await saveLocalErpState());
  } catch {
    return false;
  }
}

/**
 * Shows the truthful notice of a step (see stepNotice) and returns whether it fully succeeded.
 * @param {Parameters<typeof stepNotice>[0]} step
 * @returns {boolean}
 */
export function noticeStep(step) {
  const { text, isError } = stepNotice(step);
  showNotice(text, isError);
  return !isError;
}
