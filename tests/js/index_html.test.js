// The page file itself: no inline script or handler, the start's modules preloaded, the login form
// guarded until the page has wired it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '../..');
const html = fs.readFileSync(path.join(root, 'ui/index.html'), 'utf8');

test('no inline scripts, handlers or styles in the page', () => {
  const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
  assert.ok(scripts.length > 0);
  for (const [, attrs, body] of scripts) {
    assert.match(attrs, /\bsrc="\/ui\//, 'scripts come from the page origin');
    assert.equal(body.trim(), '', 'no inline script body');
  }
  assert.doesNotMatch(html, /\son[a-z]+\s*=/i, 'no inline event handler attributes');
  assert.doesNotMatch(html, /\sstyle\s*=/i, 'no inline style attributes (style-src is self only)');
  assert.doesNotMatch(html, /javascript:/i);
});

// The modules a module loads with it: itself and everything it imports statically, paths relative
// to ui/. Screen group modules are imported on demand (ui/screens/dispatch.js).
function staticGraph(/** @type {string} */ entry) {
  const seen = new Set([entry, 'core/config.js']);
  const queue = [entry];
  while (queue.length > 0) {
    const rel = /** @type {string} */ (queue.shift());
    const file = path.join(root, 'ui', rel);
    if (!fs.existsSync(file)) continue;
    const source = fs.readFileSync(file, 'utf8');
    for (const m of source.matchAll(/^\s*(?:import|export)\s[^'"]*?from\s+'([^']+)'|^\s*import\s+'([^']+)'/gm)) {
      const target = path.posix.normalize(path.posix.join(path.posix.dirname(rel), m[1] ?? m[2]));
      if (!seen.has(target)) {
        seen.add(target);
        queue.push(target);
      }
    }
  }
  return seen;
}

const startModules = () => staticGraph('app.js');

test('every module the page loads at start is preloaded, and no screen module is', () => {
  const preloaded = new Set([...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]));
  const start = startModules();
  for (const m of start) assert.ok(preloaded.has(`/ui/${m}`), `/ui/${m} is preloaded`);
  for (const p of preloaded) assert.ok(start.has(p.replace(/^\/ui\//, '')), `${p} is loaded at start`);
  assert.ok(![...start].some((m) => /^screens\/(kit|orders)\//.test(m)), 'screen modules load on demand');
});

// The login view works before the workstation's modules arrive; shell.js asks for those all at once.
// A module missing from its list is fetched one import level late, one listed but not imported is
// fetched for nothing.
test('the workstation modules that shell.js asks for are exactly those the login view does not load', () => {
  const shell = fs.readFileSync(path.join(root, 'ui/screens/shell.js'), 'utf8');
  const listText = /const WORKSTATION_MODULES = Object\.freeze\(\[([^\]]*)\]\)/.exec(shell)?.[1] ?? '';
  const listed = new Set([...listText.matchAll(/'(\.\.?\/[^']+)'/g)].map((m) => path.posix.join('screens', m[1])));
  const start = startModules();
  assert.ok(!start.has('screens/workstation.js'), 'the workstation is not in the login view\'s graph');
  const needed = [...staticGraph('screens/workstation.js')].filter((m) => !start.has(m));
  assert.deepEqual([...listed].sort(), needed.sort());
  assert.ok(![...listed].some((m) => /^screens\/[^/]+\//.test(m)), 'no screen group module');
});

// Before app.js has run, a submit must neither send the form (a page reload that loses what was
// typed) nor vanish: the form's dialog method keeps it on the page and the guard, which runs first,
// holds the submit for the login handler.
test('the login form cannot be sent by the browser, and the submit guard runs before app.js', () => {
  assert.match(html, /<form id="clientLoginForm" method="dialog"/);
  const scripts = [...html.matchAll(/<script type="module" src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  assert.deepEqual(scripts, ['/ui/core/form_guard.js', '/ui/app.js']);
  assert.doesNotMatch(fs.readFileSync(path.join(root, 'ui/core/form_guard.js'), 'utf8'), /^\s*import\s/m, 'the guard imports nothing');
});

// A font preload the style sheet never uses (renamed file, missing crossorigin) is fetched twice or
// for nothing; each one must name a face that app.css declares.
test('every preloaded font is a face of the style sheet, fetched in CORS mode', () => {
  const css = fs.readFileSync(path.join(root, 'ui/app.css'), 'utf8');
  const faces = new Set([...css.matchAll(/@font-face\s*{[^}]*src:\s*url\('([^']+)'\)/g)].map((m) => m[1]));
  const links = [...html.matchAll(/<link rel="preload"([^>]*)>/g)].map((m) => m[1]).filter((a) => /\bas="font"/.test(a));
  assert.ok(links.length > 0);
  for (const attrs of links) {
    const href = /\bhref="([^"]+)"/.exec(attrs)?.[1] ?? '';
    assert.ok(faces.has(href), `${href} is declared by an @font-face rule`);
    assert.ok(fs.existsSync(path.join(root, href.replace(/^\//, ''))), `${href} exists`);
    assert.match(attrs, /\scrossorigin\b/, `${href} is preloaded with crossorigin`);
  }
});
