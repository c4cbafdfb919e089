// Plays the real program's game with presses on its squares, in several runs
// side by side, each in its own X session, and counts the runs whose web
// process died, with the time into play of each death.
//
//   node bench/crash-soak.mjs [--runs 6] [--parallel 3] [--seconds 120]
//        [--size 1920x1080] [--program PATH] [--mode 0|9] [--env NAME=VALUE ...]
//
// ORVANE_BUILD_DIR names the build folder (default build/). Extra --env
// settings reach the program and so its web process, for WebKit's own
// switches such as WEBKIT_SKIA_ENABLE_CPU_RENDERING=1.
import { parseArgs } from 'node:util';
import { openSession, programs } from '../tests/host/xsession.mjs';
import { pressTargets, startGame } from '../tests/host/gameplay.mjs';

const { values } = parseArgs({
  options: {
    runs: { type: 'string', default: '6' },
    parallel: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '120' },
    size: { type: 'string', default: '1920x1080' },
    program: { type: 'string' },
    mode: { type: 'string', default: '0' },
    env: { type: 'string', multiple: true, default: [] },
  },
});

const [width, height] = values.size.split('x').map(Number);
const env = Object.fromEntries(values.env.map((pair) => {
  const at = pair.indexOf('=');
  return [pair.slice(0, at), pair.slice(at + 1)];
}));
const program = values.program ?? programs.real();
const runs = Number(values.runs);
const seconds = Number(values.seconds);

async function oneRun(index) {
  const session = await openSession({ width, height });
  try {
    const { app, webPid } = await startGame(session, program, { env, modeKey: values.mode });
    const result = await pressTargets(session, webPid, { seconds });
    const what = result.diedAt === null
      ? `alive after ${seconds} s`
      : `web process died at ${result.diedAt.toFixed(1)} s`;
    console.log(`run ${index + 1}: ${what} (${result.presses} presses)`);
    app.child.kill('SIGTERM');
    await app.exit;
    return result;
  } finally {
    await session.close();
  }
}

console.log(`${runs} runs of ${seconds} s, ${values.parallel} at a time, ${width}x${height}, ` +
  `program ${program}, env ${JSON.stringify(env)}`);
const results = [];
let next = 0;
await Promise.all(Array.from({ length: Number(values.parallel) }, async () => {
  while (next < runs) {
    const index = next++;
    try {
      results.push(await oneRun(index));
    } catch (error) {
      console.log(`run ${index + 1}: could not play: ${error.message}`);
    }
  }
}));
const deaths = results.filter((r) => r.diedAt !== null).map((r) => r.diedAt.toFixed(1));
console.log(`crashed: ${deaths.length} of ${results.length}` +
  (deaths.length ? ` (at ${deaths.sort((a, b) => a - b).join(', ')} s)` : ''));
