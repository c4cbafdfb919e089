// Two monitors side by side under GNOME Shell on Wayland: the program opens
// full screen on the monitor where a plain window opens, the one holding the
// pointer, whichever that is. A plain window here is foot's: zenity's
// dialog was never seen under its title there on Debian 13 (GNOME Shell 48).
import * as nodeTest from 'node:test';
import assert from 'node:assert/strict';
import { programs } from '../../harness/paths.mjs';
import { stopChild } from '../../harness/processes.mjs';
import { openSession, SCREEN, Unavailable } from '../../harness/session.mjs';
import { waitFor } from '../../harness/wait.mjs';

let session;
let unavailable;
try {
  session = await openSession({ kind: 'gnome-wayland', desktop: { monitors: 2 } });
} catch (error) {
  if (!(error instanceof Unavailable)) throw error;
  unavailable = `the gnome-wayland desktop cannot run here: ${error.message}`;
  process.stderr.write(`${unavailable}; every case of this suite is skipped\n`);
}
nodeTest.after(async () => { await session?.close(); });

// The monitor a new window of `program` opens on, and the window.
async function opened(program, args, title) {
  const app = await session.open(program, args, session.env, { title });
  const window = await waitFor(`the window "${title}" placed`, async () => {
    const found = (await session.windows()).find((w) => w.id === app.id);
    return found && found.rect.width > 0 ? found : undefined;
  });
  return { app, window };
}

for (const monitor of [1, 0]) {
  nodeTest.test(`with the pointer on monitor ${monitor}, the program opens full screen where a plain window opens`,
    { skip: unavailable }, async () => {
      const monitors = await session.monitors();
      assert.equal(monitors.length, 2, 'two monitors');
      const target = monitors[monitor];
      await session.moveTo(target.x + target.width / 2, target.y + target.height / 2);
      const plain = await opened('foot', ['--title', 'a plain window', '--app-id', 'plain',
        '--window-size-pixels', '400x200', 'sleep', '600'], 'a plain window');
      await stopChild(plain.app.child);
      assert.equal(plain.window.monitor, monitor, 'the plain window opened where the pointer is');
      const program = await opened(programs.fixture(), [], 'orvane-system');
      try {
        let last;
        await waitFor('the program full screen', async () => {
          last = (await session.windows()).find((w) => w.id === program.app.id);
          return last.fullscreen && last.rect.width === SCREEN.width ? true : undefined;
        }).catch((error) => { throw new Error(`${error.message}; last seen ${JSON.stringify(last)}`); });
        assert.equal(last.monitor, plain.window.monitor, 'on the plain window\'s monitor');
        assert.deepEqual(last.rect, target, 'filling that monitor');
      } finally {
        await session.key('ctrl+q');
        await program.app.exit;
      }
    });
}
