// The shipped program's game played for two minutes in a real window, with
// presses on its squares as a person makes them: the web process that drew
// the welcome screen is still the one drawing the game at the end, and the
// page still answers the keyboard.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from '../../harness/paths.mjs';
import { alive, webProcesses } from '../../harness/processes.mjs';
import { gameArea, pressTargets, startGame } from '../../harness/program.mjs';
import { openSession } from '../../harness/session.mjs';
import { waitFor } from '../../harness/wait.mjs';

const PLAY_SECONDS = Number(process.env.ORVANE_PLAY_SECONDS || 120);

let session;
before(async () => { session = await openSession({ size: { width: 1920, height: 1080 } }); });
after(async () => { await session?.close(); });

test(`${PLAY_SECONDS} s of play with presses keep the web process alive`, async () => {
  const { app, webPid } = await startGame(session, programs.real());
  const played = await pressTargets(session, webPid, { seconds: PLAY_SECONDS });
  assert.equal(played.diedAt, null, `the web process died ${played.diedAt} s into play`);
  assert.ok(played.presses >= PLAY_SECONDS / 2, `only ${played.presses} presses on squares`);
  assert.ok(alive(webPid));
  assert.deepEqual(webProcesses(app.child.pid), [webPid], 'no other web process took over');

  // 2 leaves the game for the closing notes: the canvas goes away.
  await session.key('2');
  await waitFor('the screen after the game', async () =>
    (gameArea(await session.pixels()) === undefined ? true : undefined));
  await session.xdotool('key', 'ctrl+q');
  assert.deepEqual(await app.exit, { code: 0, signal: null });
});
