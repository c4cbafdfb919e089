// A private desktop session for the window tests and benchmarks, of the kind
// asked for. Every kind gives the same face: `kind`, `env` (what a program
// started in it needs), `size`, `launch(program, args, env, onStderr)`,
// input (`key`, `moveTo`, `click`), the program's window (`windowId`,
// `geometry`), screenshots (`screenshot`, `pixels`, `colours`, `extentOf`)
// and `close()`. Checks that only one kind can make (X properties) use that
// kind's own methods and say so.
import { openX11Session } from './session-x11.mjs';

// The screen size of the window tests.
export const SCREEN = { width: 1280, height: 800 };

const KINDS = {
  x11: openX11Session,
};

export const SESSION_KINDS = Object.keys(KINDS);

// The kind a suite runs under: ORVANE_SESSION, else X11.
export function sessionKind() {
  return process.env.ORVANE_SESSION || 'x11';
}

export async function openSession({ kind = sessionKind(), size = SCREEN } = {}) {
  const open = KINDS[kind];
  if (!open) throw new Error(`no session of kind "${kind}" (there are: ${SESSION_KINDS.join(', ')})`);
  return open(size);
}
