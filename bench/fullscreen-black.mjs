// Looks for the window that stays black after leaving full screen: program
// after program, each started on its welcome screen, full screen left (F11),
// entered again and left again, the window's colours read on screenshots
// for WATCH_S after every leave. What it shows at the end is what it
// settled to; the leave was right from the first screenshot after which
// every one showed that (a coarse grid of the window's colours, alike within
// a few levels: the pulsing hints change little of a cell), "late" when that
// was more than 0.5 s after F11, and the window "black for good" when more
// than half of what it settled to is black.
//
//   ORVANE_BUILD_DIR=build node bench/fullscreen-black.mjs [--programs 200]
//       [--parallel 3] [--session x11] [--env NAME=VALUE ...]
//
// --parallel runs that many sessions side by side, each its own programs.
// The last line is "black for good: N of M leaves (P programs)".
import os from 'node:os';
import { parseArgs } from 'node:util';
import { envPairs } from './args.mjs';
import { programs } from '../harness/paths.mjs';
import { welcomeScreen } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { quantile } from './stats.mjs';
import { sleep, waitFor } from '../harness/wait.mjs';

const { values } = parseArgs({
  options: {
    programs: { type: 'string', default: '200' },
    parallel: { type: 'string', default: '3' },
    session: { type: 'string', default: 'x11' },
    env: { type: 'string', multiple: true, default: [] },
  },
});
const PROGRAMS = Number(values.programs);
const PARALLEL = Number(values.parallel);
const extraEnv = envPairs(values.env);
const WATCH_S = 3;
const LATE_MS = 500;
const GRID = { columns: 16, rows: 12 };
const ALIKE = 6;

// The window's share of black pixels, and the mean colour of each cell of a
// coarse grid over it.
function look({ width, height, rgb }, frame) {
  const x0 = Math.max(0, frame.x);
  const y0 = Math.max(0, frame.y);
  const x1 = Math.min(width, frame.x + frame.width);
  const y1 = Math.min(height, frame.y + frame.height);
  const cells = new Float64Array(GRID.columns * GRID.rows * 4);
  let black = 0;
  let count = 0;
  for (let y = y0; y < y1; y += 2) {
    for (let x = x0; x < x1; x += 2) {
      const at = (y * width + x) * 3;
      if (rgb[at] < 0x10 && rgb[at + 1] < 0x10 && rgb[at + 2] < 0x10) black += 1;
      count += 1;
      const cell = (Math.floor(((y - y0) * GRID.rows) / (y1 - y0)) * GRID.columns +
        Math.floor(((x - x0) * GRID.columns) / (x1 - x0))) * 4;
      for (let c = 0; c < 3; c += 1) cells[cell + c] += rgb[at + c];
      cells[cell + 3] += 1;
    }
  }
  const grid = [];
  for (let i = 0; i < cells.length; i += 4) {
    for (let c = 0; c < 3; c += 1) grid.push(cells[i + 3] ? cells[i + c] / cells[i + 3] : 0);
  }
  return { black: black / Math.max(1, count), grid, frame };
}

const alike = (a, b) => a.frame.width === b.frame.width && a.frame.height === b.frame.height &&
  a.grid.reduce((sum, v, i) => sum + Math.abs(v - b.grid[i]), 0) / a.grid.length <= ALIKE;

// After F11 has left full screen: when the window first showed what it
// settled to (ms after F11, or undefined if only the last screenshot did),
// and how black that is.
async function watchLeave(session, app) {
  const left = Date.now();
  const seen = [];
  while (Date.now() - left < WATCH_S * 1000) {
    const asked = Date.now() - left;
    const shot = await session.pixels();
    seen.push({ asked, ...look(shot, await session.geometry(app.id)) });
  }
  const settled = seen[seen.length - 1];
  let from = seen.length - 1;
  while (from > 0 && alike(seen[from - 1], settled)) from -= 1;
  const fullscreen = await session.isFullscreen(app.id);
  return { after: from < seen.length - 1 && !fullscreen ? seen[from].asked : undefined, black: settled.black };
}

async function worker(index, count, results) {
  const session = await openSession({ kind: values.session });
  try {
    for (let i = 0; i < count; i += 1) {
      const app = await session.open(programs.real(), [], { ...session.env, ...extraEnv });
      try {
        await welcomeScreen(session);
        for (let leave = 0; leave < 2; leave += 1) {
          if (leave > 0) {
            await session.key('F11');
            await waitFor('full screen again', async () => ((await session.isFullscreen(app.id)) ? true : undefined));
            await sleep(500);
          }
          await session.key('F11');
          const outcome = await watchLeave(session, app);
          results.push({ program: `${index}.${i}`, leave: leave + 1, ...outcome });
        }
      } finally {
        await session.key('ctrl+q');
        await Promise.race([app.exit, sleep(5000)]);
        app.child.kill('SIGKILL');
      }
    }
  } finally {
    await session.close();
  }
}

const results = [];
const share = (n) => Math.floor(PROGRAMS / PARALLEL) + (n < PROGRAMS % PARALLEL ? 1 : 0);
const load = os.loadavg()[0];
await Promise.all(Array.from({ length: PARALLEL }, (_, n) => worker(n, share(n), results)));

console.log(`${PROGRAMS} programs in ${PARALLEL} ${values.session} sessions side by side, load average ` +
  `${load.toFixed(1)} at the start, ${os.loadavg()[0].toFixed(1)} at the end` +
  (values.env.length ? `, with ${values.env.join(' ')}` : ''));
for (const leave of [1, 2]) {
  const list = results.filter((r) => r.leave === leave);
  const times = list.filter((r) => r.after !== undefined).map((r) => r.after).sort((a, b) => a - b);
  const late = times.filter((t) => t > LATE_MS).length;
  const never = list.filter((r) => r.after === undefined);
  const blackForGood = list.filter((r) => r.black > 0.5);
  console.log(`leave ${leave}: ${list.length} leaves; right after median ${quantile(times, 0.5) ?? '-'} ms, ` +
    `p90 ${quantile(times, 0.9) ?? '-'} ms, longest ${times[times.length - 1] ?? '-'} ms; late (> ${LATE_MS} ms) ${late}; ` +
    `not settled within ${WATCH_S} s ${never.length}; black for good ${blackForGood.length}` +
    (blackForGood.length ? ` (${blackForGood.map((r) => `${r.program}: ${(100 * r.black).toFixed(0)}% black`).join(', ')})` : ''));
}
const blackForGood = results.filter((r) => r.black > 0.5).length;
console.log(`black for good: ${blackForGood} of ${results.length} leaves (${PROGRAMS} programs)`);
