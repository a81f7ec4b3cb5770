// The session in browser storage, kept or for this window only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clearSession, storedSession, storedToken, storeSession, TOKEN_KEY, USER_KEY } from '../../ui/core/login.js';

function stores() {
  const make = () => {
    const m = new Map();
    return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)), removeItem: (k) => m.delete(k), m };
  };
  return { local: make(), session: make() };
}

test('kept and unkept sessions', () => {
  const cases = [
    { name: 'kept', keep: true, local: [TOKEN_KEY, USER_KEY], session: [TOKEN_KEY] },
    { name: 'not kept: nothing survives the window', keep: false, local: [], session: [TOKEN_KEY, USER_KEY] },
  ];
  for (const c of cases) {
    const s = stores();
    s.local.setItem(TOKEN_KEY, 'old');
    s.local.setItem(USER_KEY, '{"user_id":"old"}');
    storeSession(s, 'tok', { user_id: 'kim', password_hash: 'h', password: 'p' }, c.keep);
    assert.deepEqual([...s.local.m.keys()].sort(), [...c.local].sort(), c.name);
    assert.deepEqual([...s.session.m.keys()].sort(), [...c.session].sort(), c.name);
    assert.equal(storedToken(s), 'tok', c.name);
    assert.deepEqual(storedSession(s), { token: 'tok', user: { user_id: 'kim' } }, `${c.name}: no password in storage`);
    clearSession(s);
    assert.equal(storedSession(s), null, `${c.name}: cleared`);
  }
});

test('storedSession ignores what does not parse', () => {
  const cases = [
    { name: 'broken JSON', user: '{', want: null },
    { name: 'JSON but no object', user: '"text"', want: null },
    { name: 'no user', user: null, want: null },
  ];
  for (const c of cases) {
    const s = stores();
    s.local.setItem(TOKEN_KEY, 'tok');
    if (c.user !== null) s.local.setItem(USER_KEY, c.user);
    assert.equal(storedSession(s), c.want, c.name);
  }
  const s = stores();
  s.session.setItem(TOKEN_KEY, 'from-session');
  s.local.setItem(USER_KEY, '{"user_id":"a"}');
  assert.deepEqual(storedSession(s), { token: 'from-session', user: { user_id: 'a' } }, 'token from session storage');
});
