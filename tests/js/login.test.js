// The login decision and the local password hashes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decideLogin, LOGIN_FAILED, loginFormError, PASSWORD_REQUIRED } from '../../ui/core/login.js';
import { HASH_ITERATIONS, hashPassword, verifyPassword } from '../../ui/core/login.js';

// Tests use a low cost; the cost is a parameter of the stored text.
const FAST = 1000;

test('password hashes carry their parameters and a fresh salt', async () => {
  assert.ok(HASH_ITERATIONS >= 600000);
  const a = await hashPassword('s3cret', FAST);
  const b = await hashPassword('s3cret', FAST);
  const [scheme, iterations, salt] = a.split('$');
  assert.equal(scheme, 'pbkdf2-sha256');
  assert.equal(iterations, String(FAST));
  assert.equal(Buffer.from(salt, 'base64').length, 16);
  assert.notEqual(a, b, 'salt differs');
  assert.equal(await verifyPassword('s3cret', a), true);
  assert.equal(await verifyPassword('s3cret ', a), false);
});

test('unreadable stored hashes never match', async () => {
  const good = await hashPassword('pw', FAST);
  const [, , salt, hash] = good.split('$');
  const cases = [
    { name: 'not text', stored: undefined },
    { name: 'clear text', stored: 'pw' },
    { name: 'other scheme', stored: `md5$${FAST}$${salt}$${hash}` },
    { name: 'zero iterations', stored: `pbkdf2-sha256$0$${salt}$${hash}` },
    { name: 'absurd cost', stored: `pbkdf2-sha256$99999999999$${salt}$${hash}` },
    { name: 'short hash', stored: `pbkdf2-sha256$${FAST}$${salt}$AAAA` },
    { name: 'extra field', stored: `${good}$x` },
  ];
  for (const c of cases) assert.equal(await verifyPassword('pw', c.stored), false, c.name);
});

test('decideLogin', async () => {
  const hashed = await hashPassword('local-pw', FAST);
  const staffUsers = [
    { user_id: 'kim', display_name: '1팀/김', password_hash: hashed, allowed_menus: ['home-worker'] },
    { user_id: 'seeded', display_name: '시드' },
    { user_id: 'superadmin', role: 'SUPER_ADMIN', department: 'ADMIN' },
    { user_id: 'boss', role: 'TENANT_ADMIN' },
    { user_id: 'admin_dept', role: 'STAFF', department: 'ADMIN' },
  ];
  const base = { staffUsers, defaultStaffPassword: '', verify: verifyPassword, nowMs: 1700000000000 };
  const refused = { ok: false, data: { error: '클라우드 거절' } };
  const cases = [
    { name: 'cloud grant', input: { answer: { ok: true, data: { user: { user_id: 'x' }, token: 'tok' } }, id: 'x', password: 'p' }, token: 'tok', user: { user_id: 'x' } },
    { name: '401 with matching local account', input: { answer: refused, id: 'kim', password: 'local-pw' }, token: 'local-session-1700000000000', user: { user_id: 'kim', display_name: '1팀/김', allowed_menus: ['home-worker'], username: 'kim', company_name: '(주)오르벡스' } },
    { name: '401 for an unknown id shows the cloud text', input: { answer: refused, id: 'ghost', password: 'local-pw' }, error: '클라우드 거절' },
    { name: 'wrong local password', input: { answer: { ok: false, data: {} }, id: 'kim', password: 'nope' }, error: LOGIN_FAILED },
    { name: 'ids compare exactly', input: { answer: { ok: false, data: {} }, id: 'KIM', password: 'local-pw' }, error: LOGIN_FAILED },
    { name: 'seeded account without a default password', input: { answer: refused, id: 'seeded', password: 'x' }, error: '클라우드 거절' },
    { name: 'empty password', input: { answer: refused, id: 'seeded', password: '' }, error: PASSWORD_REQUIRED },
    { name: 'blank password, even with a blank default', input: { answer: refused, id: 'seeded', password: '  ', defaultStaffPassword: '  ' }, error: PASSWORD_REQUIRED },
    { name: 'default password never opens the super administrator', input: { answer: refused, id: 'superadmin', password: 'dflt', defaultStaffPassword: 'dflt' }, error: '클라우드 거절' },
    { name: 'default password never opens a tenant administrator', input: { answer: refused, id: 'boss', password: 'dflt', defaultStaffPassword: 'dflt' }, error: '클라우드 거절' },
    { name: 'default password never opens an ADMIN department account', input: { answer: refused, id: 'admin_dept', password: 'dflt', defaultStaffPassword: 'dflt' }, error: '클라우드 거절' },
    { name: 'seeded account with the default password', input: { answer: refused, id: 'seeded', password: 'dflt', defaultStaffPassword: 'dflt' }, token: 'local-session-1700000000000' },
    { name: 'default password does not open an account with its own', input: { answer: refused, id: 'kim', password: 'dflt', defaultStaffPassword: 'dflt' }, error: '클라우드 거절' },
    { name: '2xx without user is no grant', input: { answer: { ok: true, data: { token: 't' } }, id: 'ghost', password: 'x' }, error: LOGIN_FAILED },
  ];
  for (const c of cases) {
    const run = decideLogin({ ...base, ...c.input });
    if (c.error) {
      await assert.rejects(run, { message: c.error }, c.name);
      continue;
    }
    const grant = await run;
    assert.equal(grant.token, c.token, c.name);
    if (c.user) assert.deepEqual(grant.user, c.user, c.name);
    assert.ok(!('password_hash' in grant.user), `${c.name}: no hash in the session user`);
  }
});

test('loginFormError refuses an empty or blank password', () => {
  assert.equal(loginFormError(''), PASSWORD_REQUIRED);
  assert.equal(loginFormError('   '), PASSWORD_REQUIRED);
  assert.equal(loginFormError('pw'), '');
});
