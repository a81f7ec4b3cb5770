// The screen dispatch: on-demand modules, stale drawings dropped and the error panel of a failing
// renderer or a missing one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createScreenDispatch, SCREEN_TABLE } from '../../ui/screens/dispatch.js';

const host = () => /** @type {any} */ ({ dataset: {}, innerHTML: '', isConnected: true });

/** @param {Record<string, Record<string, unknown> | Error>} modules */
function loader(modules) {
  const imports = [];
  return {
    imports,
    importModule: async (/** @type {string} */ path) => {
      imports.push(path);
      const mod = modules[path];
      if (mod === undefined) throw new TypeError('Failed to fetch dynamically imported module');
      if (mod instanceof Error) throw mod;
      return mod;
    },
  };
}

test('every menu but home has a screen row in a group module', () => {
  assert.equal(Object.keys(SCREEN_TABLE).length, 32);
  for (const [id, row] of Object.entries(SCREEN_TABLE)) assert.match(row.module, /^\.\/[a-z]+\/index\.js$/, id);
  assert.deepEqual(SCREEN_TABLE['order-opt-match'].args, ['OPTION']);
});

test('a group module is imported once, on first use, and its renderer draws with its argument', async () => {
  const calls = [];
  const l = loader({ './orders/index.js': { renderOrderCodeMatch: (h, mode) => { calls.push(mode); h.innerHTML = `match ${mode}`; } } });
  const render = createScreenDispatch(l);
  const h = host();
  await render('order-code-match', h);
  await render('order-opt-match', h);
  assert.deepEqual(calls, ['CODE', 'OPTION']);
  assert.equal(h.innerHTML, 'match OPTION');
  assert.deepEqual(l.imports, ['./orders/index.js'], 'imported once');
});

test('a missing module or renderer shows the error panel naming what is missing', async () => {
  const quiet = console.error;
  console.error = () => {};
  try {
    const render = createScreenDispatch(loader({ './orders/index.js': {} }));
    for (const [id, missing] of [['sales-daily', 'Failed to fetch'], ['order-gift', 'has no renderOrderGift']]) {
      const h = host();
      await render(id, h);
      assert.match(h.innerHTML, /data-screen-error/, id);
      assert.match(h.innerHTML, new RegExp(missing), id);
    }
  } finally {
    console.error = quiet;
  }
});

test('a failing renderer or a broken module shows the error panel, not the loading line', async () => {
  const cases = [
    { name: 'renderer throws', modules: { './orders/index.js': { renderOrderGift: () => { throw new Error('boom <x>'); } } } },
    { name: 'renderer rejects', modules: { './orders/index.js': { renderOrderGift: async () => { throw new Error('boom <x>'); } } } },
    { name: 'module fails to load', modules: { './orders/index.js': new SyntaxError('boom <x>') } },
  ];
  const quiet = console.error;
  console.error = () => {};
  try {
    for (const c of cases) {
      const h = host();
      await createScreenDispatch(loader(/** @type {any} */ (c.modules)))('order-gift', h);
      assert.match(h.innerHTML, /data-screen-error/, c.name);
      assert.match(h.innerHTML, /boom &lt;x&gt;/, c.name);
    }
  } finally {
    console.error = quiet;
  }
});

test('a drawing the user has left does not draw over the screen now open', async () => {
  /** @type {(v?: unknown) => void} */
  let release = () => {};
  const gate = new Promise((resolve) => { release = resolve; });
  const l = loader({
    './orders/index.js': {
      renderOrderSearch: async (h) => {
        const token = h.dataset.screenToken;
        await gate;
        if (h.dataset.screenToken === token) h.innerHTML = 'search';
      },
      renderOrderGift: (h) => { h.innerHTML = 'gift'; },
    },
  });
  const render = createScreenDispatch(l);
  const h = host();
  const first = render('order-search', h);
  await render('order-gift', h);
  release();
  await first;
  assert.equal(h.innerHTML, 'gift');
});
