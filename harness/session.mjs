// A private desktop session for the window tests and benchmarks, of the kind
// asked for. Every kind gives the same face: `kind`, `env` (what a program
// started in it needs), `size`, `launch(program, args, env, onStderr)`,
// `open(program, args, env, { title, onStderr })` (a launch that waits for
// the program's window), input (`key`, `moveTo`, `click`), windows
// (`geometry`, `title`, `windows`, `activeWindowId`, `isFullscreen`, and
// `otherWindow`, another client's window that takes the focus), screenshots
// (`screenshot`, `pixels`, `colours`, `extentOf`) and `close()`. Checks that
// only one kind can make (X properties) use that kind's own methods and say
// so.
//   x11       Xvfb and openbox (session-x11.mjs)
//   wayland   headless sway, the program a native Wayland client
//   xwayland  headless sway, the program on its XWayland (session-wayland.mjs)
import { openWaylandSession } from './session-wayland.mjs';
import { openX11Session } from './session-x11.mjs';

// The screen size of the window tests.
export const SCREEN = { width: 1280, height: 800 };

const KINDS = {
  x11: openX11Session,
  wayland: (size) => openWaylandSession('wayland', size),
  xwayland: (size) => openWaylandSession('xwayland', size),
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
