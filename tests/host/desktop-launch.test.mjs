// The Debian package's program started as a desktop starts it: through its
// desktop file (gio launch, as GNOME's launchers do), under GNOME Shell on
// Wayland, the package unpacked where the shell looks for applications and
// programs. The window must open full screen and focused, and the shell must
// match it to the package's desktop file (by its Wayland app id, which GTK
// takes from the application id): that match is what shows the program's
// name and icon in the shell's top bar, its dash and its window switcher.
//
// ORVANE_DEB_DIR names the folder of the built package, with the package
// unpacked in unpacked/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { openSession, SCREEN, Unavailable } from '../../harness/session.mjs';
import { waitFor } from '../../harness/wait.mjs';

const DESKTOP_FILE = 'com.halvic.orvanesystem.desktop';
const usr = path.join(process.env.ORVANE_DEB_DIR ?? '', 'unpacked', 'usr');

let session;
let unavailable = process.env.ORVANE_DEB_DIR ? undefined : 'ORVANE_DEB_DIR not set';
before(async () => {
  if (unavailable) return;
  try {
    session = await openSession({ kind: 'gnome-wayland',
      desktop: { dataDirs: [path.join(usr, 'share')], path: [path.join(usr, 'bin')] } });
  } catch (error) {
    if (!(error instanceof Unavailable)) throw error;
    unavailable = `the gnome-wayland desktop cannot run here: ${error.message}`;
    process.stderr.write(`${unavailable}; the case is skipped\n`);
  }
});
after(async () => { await session?.close(); });

test('started through its desktop file: full screen, focused, and the shell names it by that file', async (t) => {
  if (unavailable) {
    t.skip(unavailable);
    return;
  }
  const launcher = session.launch('gio', ['launch', path.join(usr, 'share', 'applications', DESKTOP_FILE)]);
  assert.deepEqual(await launcher.exit, { code: 0, signal: null }, launcher.stderr());
  const id = await session.windowTitled('orvane-system', { visible: true });
  const fills = (w) => w.fullscreen && w.rect.x === 0 && w.rect.y === 0 && w.rect.width === SCREEN.width &&
    w.rect.height === SCREEN.height;
  let last;
  await waitFor('the window full screen', async () => {
    last = (await session.windows()).find((w) => w.id === id);
    return fills(last) ? true : undefined;
  }).catch((error) => { throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`); });
  assert.equal(await session.activeWindowId(), id, 'focused');
  assert.equal(last.gtkAppId, 'com.halvic.orvanesystem');
  assert.equal(last.appId, DESKTOP_FILE, 'the shell matched the window to the installed desktop file');
  await session.key('ctrl+q');
  await waitFor('the window to close', async () =>
    ((await session.windows()).some((w) => w.id === id) ? undefined : true));
});
