// Options the window benchmarks share.

// `--env NAME=VALUE` options as an environment object: WebKit's and GTK's own
// switches, passed to the program (and so to its web process).
export function envPairs(pairs) {
  return Object.fromEntries(pairs.map((pair) => {
    const at = pair.indexOf('=');
    if (at <= 0) throw new Error(`--env wants NAME=VALUE, not "${pair}"`);
    return [pair.slice(0, at), pair.slice(at + 1)];
  }));
}

// The two displays the benchmarks measure on: a plain full-HD screen, and a
// larger one at GTK's scale 2, where the canvas has four times the pixels.
export const SCALE_SETUPS = {
  1: { name: 'scale 1', size: { width: 1920, height: 1080 }, env: {} },
  2: { name: 'scale 2', size: { width: 2560, height: 1440 }, env: { GDK_SCALE: '2' } },
};

// The set-up `key` names (an option's value), or a clear error.
export function scaleSetup(key) {
  const setup = SCALE_SETUPS[key];
  if (!setup) throw new Error(`a set-up is one of ${Object.keys(SCALE_SETUPS).join(', ')}, not "${key}"`);
  return setup;
}

// The option every benchmark that chooses its screen takes, for parseArgs:
// `--setup 1`, `--setup 1,2` or `--setup 1 --setup 2`.
export const SETUP_OPTION = { setup: { type: 'string', multiple: true } };

// The set-ups the --setup values name, in their order; `fallback`'s keys
// when there are none.
export function scaleSetups(values = [], fallback = []) {
  const keys = values.flatMap((value) => value.split(','));
  return (keys.length > 0 ? keys : fallback).map(scaleSetup);
}

// The one set-up of a benchmark that measures on one screen, or `fallback`
// when --setup is not given.
export function oneScaleSetup(values, fallback) {
  const setups = scaleSetups(values);
  if (setups.length > 1) throw new Error(`this benchmark measures one set-up, not ${values.join(',')}`);
  return setups[0] ?? fallback;
}
