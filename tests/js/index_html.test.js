// The page file itself: no inline script or handler, and every module of the page preloaded.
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

test('every module of the page is preloaded', () => {
  const preloaded = new Set([...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]));
  const modules = ['app.js', 'core/config.js'];
  for (const dir of ['core', 'screens']) {
    for (const f of fs.readdirSync(path.join(root, 'ui', dir))) if (f.endsWith('.js')) modules.push(`${dir}/${f}`);
  }
  for (const m of modules) assert.ok(preloaded.has(`/ui/${m}`), `/ui/${m} is preloaded`);
});
