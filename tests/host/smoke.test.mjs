// The shipped program in a real X session: it opens full screen on the
// welcome screen of the embedded document and quits on Ctrl+Q.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, programs, SCREEN, waitFor } from './xsession.mjs';

const BOTTOM_BAR = '#4b3996';

let session;
before(async () => { session = await openSession(); });
after(async () => { await session?.close(); });

test('the program shows the welcome screen full screen and quits with 0', async () => {
  const app = session.launch(programs.real());
  const id = await session.windowId();
  assert.deepEqual(await session.geometry(id), { x: 0, y: 0, ...SCREEN });
  const bottom = [[2, SCREEN.height - 2], [SCREEN.width / 2, SCREEN.height - 2], [SCREEN.width - 3, SCREEN.height - 2]];
  await waitFor('the bottom bar', async () => {
    const colours = await session.colours(bottom);
    return colours.every((c) => c === BOTTOM_BAR) ? true : undefined;
  });
  const [top] = await session.colours([[SCREEN.width / 2, 2]]);
  assert.notEqual(top, BOTTOM_BAR, 'the bar is at the bottom only');
  await session.xdotool('key', 'ctrl+q');
  assert.deepEqual(await app.exit, { code: 0, signal: null });
  assert.doesNotMatch(app.stderr(), /error while running|failed during creation/);
});
