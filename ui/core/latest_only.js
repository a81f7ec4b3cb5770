// Keeps a screen's loads in order: only the latest of several overlapping loads may draw.

/**
 * A guard maker for one screen's loads: each guard holds while `live()` holds and no later load of
 * the same screen has started, so a slow earlier answer never draws over a newer one.
 * @returns {(live: () => boolean) => () => boolean}
 */
export function latestOnly() {
  let started = 0;
  return (live) => {
    const mine = ++started;
    return () => live() && mine === started;
  };
}
