// Looks for the window that stays black after leaving full screen: program
// after program, each started on its welcome screen, full screen left (F11),
// entered again and left again, the window's colours read after every leave.
// A leave is "right" once the window shows the welcome screen's bottom bar
// in its bottom rows with less than 5% of its pixels black; "late" when
// that took longer than 0.5 s; "black for good" when after LIMIT_S more
// than half the window is still black.
//
//   ORVANE_BUILD_DIR=build node bench/fullscreen-black.mjs [--programs 200]
//       [--parallel 3] [--session x11] [--env NAME=VALUE ...]
//
// --parallel runs that many sessions side by side, each its own programs.
// The last line is "black for good: N of M leaves (P programs)".
import os from 'node:os';
import { parseArgs } from 'node:util';
import { envPairs } from '../harness/args.mjs';
import { programs } from '../harness/paths.mjs';
import { welcomeScreen } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { quantile } from '../harness/stats.mjs';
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
const LIMIT_S = 5;
const LATE_MS = 500;
const BOTTOM_BAR = [0x4b, 0x39, 0x96];

const near = (rgb, at, [r, g, b]) =>
  Math.abs(rgb[at] - r) <= 2 && Math.abs(rgb[at + 1] - g) <= 2 && Math.abs(rgb[at + 2] - b) <= 2;

// The window's share of black pixels, and whether its bottom rows show the bar.
function look({ width, height, rgb }, frame) {
  const x0 = Math.max(0, frame.x);
  const y0 = Math.max(0, frame.y);
  const x1 = Math.min(width, frame.x + frame.width);
  const y1 = Math.min(height, frame.y + frame.height);
  let black = 0;
  let bar = false;
  for (let y = y0; y < y1; y += 2) {
    for (let x = x0; x < x1; x += 2) {
      const at = (y * width + x) * 3;
      if (rgb[at] < 0x10 && rgb[at + 1] < 0x10 && rgb[at + 2] < 0x10) black += 1;
      if (y >= y1 - 20 && near(rgb, at, BOTTOM_BAR)) bar = true;
    }
  }
  return { black: black / Math.max(1, Math.ceil((x1 - x0) / 2) * Math.ceil((y1 - y0) / 2)), bar };
}

// After F11 has left full screen: ms until the window was right, or
// undefined, with the last look.
async function watchLeave(session, app) {
  const left = Date.now();
  let last;
  while (Date.now() - left < LIMIT_S * 1000) {
    const asked = Date.now() - left;
    const shot = await session.pixels();
    const frame = await session.geometry(app.id);
    last = look(shot, frame);
    if (last.bar && last.black < 0.05 && !(await session.isFullscreen(app.id))) return { after: asked, last };
  }
  return { after: undefined, last };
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
  const blackForGood = never.filter((r) => r.last.black > 0.5);
  console.log(`leave ${leave}: ${list.length} leaves; right after median ${quantile(times, 0.5) ?? '-'} ms, ` +
    `p90 ${quantile(times, 0.9) ?? '-'} ms, longest ${times[times.length - 1] ?? '-'} ms; late (> ${LATE_MS} ms) ${late}; ` +
    `not right within ${LIMIT_S} s ${never.length}, of them black for good ${blackForGood.length}` +
    (never.length ? ` (${never.map((r) => `${r.program}: ${(100 * r.last.black).toFixed(0)}% black`).join(', ')})` : ''));
}
const blackForGood = results.filter((r) => r.after === undefined && r.last.black > 0.5).length;
console.log(`black for good: ${blackForGood} of ${results.length} leaves (${PROGRAMS} programs)`);
