// A private desktop session for the window tests and benchmarks, of the kind
// asked for. Every kind offers the same face (FACE in session-base.mjs,
// checked when the session opens): `kind`, `env` (what a program started in
// it needs), `size` (a monitor's), `stage` (all the monitors'), `monitors()`
// and `workArea(monitor)`, `launch(program, args, env, onStderr)`,
// `open(program, args, env, { title, onStderr })` (a launch that waits for
// the program's window), input (`key`, `moveTo`, `click`), windows
// (`geometry`, `settledGeometry`, `title`, `windows`, `activeWindowId`,
// `isFullscreen`, and `otherWindow`, another client's window that takes the
// focus; `titleBarInside(frame, area)` judges a frame), screenshots
// (`screenshot`, `pixels`, `colours`, `extentOf`) and `close()`. Checks that
// only one kind can make (X properties) use that kind's own methods and say
// so.
//   x11       Xvfb and openbox (session-x11.mjs)
//   wayland   headless sway, the program a native Wayland client
//   xwayland  headless sway, the program on its XWayland (session-wayland.mjs)
//   gnome-wayland  GNOME Shell on its headless Wayland backend
//   gnome-x11      GNOME Shell on Xvfb, on Xorg's dummy driver for two
//                  monitors or more (session-gnome.mjs)
//   kwin-x11       Xvfb and KWin's X11 window manager, Xorg's dummy driver
//                  for two monitors or more (session-x11.mjs)
//   kwin-wayland   kwin_wayland's X11 windowed backend on Xvfb (session-kwin.mjs)
// A kind whose desktop cannot run here, or not with the monitors asked for,
// fails to open with Unavailable.
import { checkedSession, titleBarInside, Unavailable } from './session-base.mjs';
import { GnomeSession } from './session-gnome.mjs';
import { KWinSession } from './session-kwin.mjs';
import { WaylandSession } from './session-wayland.mjs';
import { X11Session } from './session-x11.mjs';

// The screen size of the window tests.
export const SCREEN = { width: 1280, height: 800 };

const KINDS = {
  x11: (size, desktop) => new X11Session(size, 'x11', desktop),
  wayland: (size, desktop) => new WaylandSession('wayland', size, desktop),
  xwayland: (size, desktop) => new WaylandSession('xwayland', size, desktop),
  'gnome-wayland': (size, desktop) => new GnomeSession('gnome-wayland', size, desktop),
  'gnome-x11': (size, desktop) => new GnomeSession('gnome-x11', size, desktop),
  'kwin-x11': (size, desktop) => new X11Session(size, 'kwin-x11', desktop),
  'kwin-wayland': (size, desktop) => new KWinSession(size, desktop),
};

export const SESSION_KINDS = Object.keys(KINDS);
export { titleBarInside, Unavailable };

// The kind a suite runs under: ORVANE_SESSION, else X11.
export function sessionKind() {
  return process.env.ORVANE_SESSION || 'x11';
}

// `desktop` is { monitors, dataDirs, path }: how many monitors of `size`
// stand side by side, the first at the origin (one unless given), and, for a
// desktop that reads installed applications (GNOME's kinds), folders searched
// before the system's for desktop files (XDG_DATA_DIRS) and programs (PATH),
// as where a package was installed. A kind that cannot offer the monitors
// asked for is Unavailable.
export async function openSession({ kind = sessionKind(), size = SCREEN, desktop = {} } = {}) {
  const make = KINDS[kind];
  if (!make) throw new Error(`no session of kind "${kind}" (there are: ${SESSION_KINDS.join(', ')})`);
  const session = await make(size, desktop).begin();
  try {
    checkedSession(session);
    const asked = desktop.monitors ?? 1;
    const monitors = await session.monitors();
    if (monitors.length !== asked) {
      throw new Unavailable(`this ${kind} session offers ${monitors.length} monitor(s), not ${asked}`);
    }
    return session;
  } catch (error) {
    await session.close();
    throw error;
  }
}
