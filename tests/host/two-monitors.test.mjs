// Two monitors side by side, in the kind of desktop session ORVANE_SESSION
// names: the program opens full screen on the monitor where a plain window
// opens, filling it; out of full screen (F11) its title bar lies in that
// monitor's work area, and F11 fills that monitor again. Each case first
// moves the pointer to one monitor and clicks there. Where a desktop opens
// every new window on the first (the primary) monitor whatever the pointer
// does, the suite says so and expects the first. A kind whose desktop cannot
// run here, or not with two monitors, is skipped with one line.
import * as nodeTest from 'node:test';
import assert from 'node:assert/strict';
import { programs } from '../../harness/paths.mjs';
import { stopChild } from '../../harness/processes.mjs';
import { openSession, sessionKind, titleBarInside, Unavailable } from '../../harness/session.mjs';
import { waitFor } from '../../harness/wait.mjs';

// Where each desktop opens a new window once the pointer has moved to a
// monitor and clicked there (on its empty desktop, as a person goes to a
// monitor), and the plain window that shows it: foot as a native Wayland
// client (zenity's dialog was never seen under its title under GNOME Shell
// 48), but zenity under KWin (foot 1.13 dies of SIGFPE on the -1 by -1 mm
// output size that KWin 5.27's windowed backend announces), xmessage as an
// X client.
//   pointer  that monitor: GNOME Shell's and KWin's placement follows the
//            pointer; sway opens on the focused output, which the click on
//            its empty workspace moves (the pointer alone does not, with
//            focus_follows_mouse no)
//   first    the first monitor: openbox places on the primary monitor (its
//            default rc.xml says <monitor>Primary</monitor>)
const FOOT = ['foot', ['--title', 'a plain window', '--app-id', 'plain', '--window-size-pixels', '400x200',
  'sleep', '600']];
const ZENITY = ['zenity', ['--info', '--title', 'a plain window', '--text', 'a plain window']];
const XMESSAGE = ['xmessage', ['-title', 'a plain window', 'a plain window']];
const DESKTOPS = {
  x11: { opens: 'first', plain: XMESSAGE },
  wayland: { opens: 'pointer', plain: FOOT },
  xwayland: { opens: 'pointer', plain: XMESSAGE },
  'gnome-wayland': { opens: 'pointer', plain: FOOT },
  'gnome-x11': { opens: 'pointer', plain: XMESSAGE },
  'kwin-x11': { opens: 'pointer', plain: XMESSAGE },
  'kwin-wayland': { opens: 'pointer', plain: ZENITY },
};

const kind = sessionKind();
const desktop = DESKTOPS[kind];
let session;
let unavailable;
try {
  session = await openSession({ kind, desktop: { monitors: 2 } });
} catch (error) {
  if (!(error instanceof Unavailable)) throw error;
  unavailable = `the ${kind} desktop cannot run here with two monitors: ${error.message}`;
  process.stderr.write(`${unavailable}; every case of this suite is skipped\n`);
}
nodeTest.after(async () => { await session?.close(); });
if (desktop.opens === 'first' && !unavailable) {
  process.stderr.write(`${kind}: new windows open on the first monitor wherever the pointer is\n`);
}

// The index of the monitor holding the middle of `rect`.
const monitorOf = (monitors, { x, y, width, height }) => monitors.findIndex((m) =>
  x + width / 2 >= m.x && x + width / 2 < m.x + m.width && y + height / 2 >= m.y && y + height / 2 < m.y + m.height);
const same = (a, b) => ['x', 'y', 'width', 'height'].every((key) => a[key] === b[key]);

async function fullScreenOn(id, monitor, what) {
  let last;
  await waitFor(what, async () => {
    last = { fullscreen: await session.isFullscreen(id), frame: await session.geometry(id) };
    return last.fullscreen && same(last.frame, monitor) ? true : undefined;
  }).catch((error) => { throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`); });
}

for (const pointer of [1, 0]) {
  nodeTest.test(`with the pointer on monitor ${pointer} (a click there), the program opens full screen where a plain window ` +
    'opens, and its title bar stays in that monitor\'s work area out of full screen', { skip: unavailable }, async (t) => {
    const monitors = await session.monitors();
    const target = monitors[pointer];
    await session.click(target.x + target.width / 2, target.y + target.height / 2);
    const [program, args] = desktop.plain;
    const plain = await session.open(program, args, session.env, { title: 'a plain window' });
    const placed = await session.settledGeometry(plain.id);
    await stopChild(plain.child);
    const monitor = monitorOf(monitors, placed);
    t.diagnostic(`the plain window opened at ${JSON.stringify(placed)}, on monitor ${monitor}`);
    assert.equal(monitor, desktop.opens === 'pointer' ? pointer : 0, `where ${kind} opens new windows`);

    const app = await session.open(programs.fixture(), [], session.env);
    try {
      await fullScreenOn(app.id, monitors[monitor], 'the program full screen filling the plain window\'s monitor');
      await session.key('F11');
      await waitFor('the window out of full screen', async () =>
        ((await session.isFullscreen(app.id)) ? undefined : true));
      const frame = await session.settledGeometry(app.id);
      const area = await session.workArea(monitor);
      t.diagnostic(`out of full screen at ${JSON.stringify(frame)} in the work area ${JSON.stringify(area)}`);
      assert.ok(titleBarInside(frame, area),
        `the window's frame ${JSON.stringify(frame)} puts its title bar inside the work area ${JSON.stringify(area)}`);
      const asked = Date.now();
      await session.key('F11');
      await fullScreenOn(app.id, monitors[monitor], 'full screen filling that monitor again');
      t.diagnostic(`full screen again ${Date.now() - asked} ms after F11`);
    } finally {
      await session.key('ctrl+q');
      await app.exit;
    }
  });
}
