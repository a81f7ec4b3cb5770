// Yielding to the page between slices of long work. Not setTimeout(fn, 0): a browser holds a timer
// set from within timers for 4 ms or more, which over the hundred slices of a long list adds up to
// a wait longer than the work. A message to ourselves is a task of its own with no such hold.

/** @type {Array<() => void>} */
const queue = [];
const channel = typeof MessageChannel === 'function' ? new MessageChannel() : null;
// Under node (the tests) a port keeps the process alive: only while a task waits on it.
const port = /** @type {any} */ (channel?.port1);
if (channel) {
  channel.port1.onmessage = () => {
    const fn = queue.shift();
    if (queue.length === 0) port.unref?.();
    fn?.();
  };
  port.unref?.();
}

/**
 * Runs `fn` in a task of its own, once the page has had its turn.
 * @param {() => void} fn
 */
export function nextTask(fn) {
  if (!channel) {
    setTimeout(fn, 0);
    return;
  }
  queue.push(fn);
  port.ref?.();
  channel.port2.postMessage(null);
}

/** @returns {Promise<void>} settled in a task of its own, once the page has had its turn */
export const pageTurn = () => new Promise((resolve) => nextTask(() => resolve(undefined)));
