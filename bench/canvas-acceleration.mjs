// The game's frames in the real window with WebKit's accelerated 2D canvas
// on and off, side by side in one run: the probe build of the program
// (BUILD/bench/frames/orvane-system-frames) reports every animation frame of
// the page, and the web process's CPU time is read from /proc. The game is
// played with presses on its squares, at scale 1 (1920x1080) and at scale 2
// (2560x1440, GDK_SCALE=2).
//
//   ORVANE_BUILD_DIR=build node bench/canvas-acceleration.mjs [rounds] [seconds]
import { programs } from '../harness/paths.mjs';
import { cpuSeconds } from '../harness/processes.mjs';
import { pressTargets, startGame } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { sleep } from '../harness/wait.mjs';
import { SCALE_SETUPS } from './args.mjs';
import { ProbeReader } from './frame-probe.mjs';
import { frameFigures, intervalsIn } from './stats.mjs';

const rounds = Number(process.argv[2] || 2);
const seconds = Number(process.argv[3] || 30);
const WARM_UP_S = 15;
const program = programs.frames();
const setups = [SCALE_SETUPS[1], SCALE_SETUPS[2]];
// "on": GPU canvas and GL compositing, WebKit's defaults; "off": the canvas
// drawn on the CPU, composited with GL; "cpu": nothing drawn with GL, as the
// shell runs where GL is a software rasteriser. The shell's workarounds give
// way to WebKit's own variables (host/linux/webkit_workarounds.h).
const modes = [
  { name: 'on', env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '0', WEBKIT_FORCE_COMPOSITING_MODE: '1' } },
  { name: 'off', env: { WEBKIT_FORCE_COMPOSITING_MODE: '1' } },
  { name: 'cpu', env: {} },
];


async function measure(session, env) {
  const reader = new ProbeReader();
  const { app, webPid } = await startGame(session, program,
    { env, modeKey: '9', onStderr: (chunk) => reader.feed(chunk) });
  const warm = await pressTargets(session, webPid, { seconds: WARM_UP_S });
  reader.stamps.length = 0;
  const cpuStart = warm.diedAt === null ? cpuSeconds(webPid) : 0;
  const wallStart = Date.now();
  const played = warm.diedAt === null ? await pressTargets(session, webPid, { seconds }) : warm;
  const cpu = played.diedAt === null ? (cpuSeconds(webPid) - cpuStart) / ((Date.now() - wallStart) / 1000) : NaN;
  await sleep(1100);  // the last second's report
  app.child.kill('SIGTERM');
  await app.exit;
  const { stamps } = reader;
  const intervals = intervalsIn(stamps, -Infinity, Infinity);
  return { intervals, cpu, died: played.diedAt !== null || warm.diedAt !== null };
}

function summary(list) {
  return {
    ...frameFigures(list.flatMap((r) => r.intervals)),
    cpu: list.map((r) => r.cpu).filter((v) => !Number.isNaN(v)).reduce((a, b) => a + b, 0) /
      Math.max(1, list.filter((r) => !Number.isNaN(r.cpu)).length),
    died: list.filter((r) => r.died).length,
  };
}

console.log(`game frames in the real window, personal mode with presses, ${rounds} alternating rounds ` +
  `of ${seconds} s per set-up and canvas mode (after ${WARM_UP_S} s of play)`);
console.log('set-up   canvas frames  median ms  p95 ms  p99 ms  late>1.5x  web CPU  deaths');
for (const setup of setups) {
  const session = await openSession({ size: setup.size });
  const results = Object.fromEntries(modes.map((m) => [m.name, []]));
  try {
    for (let round = 0; round < rounds; round += 1) {
      for (const mode of modes) results[mode.name].push(await measure(session, { ...setup.env, ...mode.env }));
    }
  } finally {
    await session.close();
  }
  const rows = Object.fromEntries(modes.map((m) => [m.name, summary(results[m.name])]));
  for (const mode of modes) {
    const r = rows[mode.name];
    console.log(`${setup.name.padEnd(8)} ${mode.name.padEnd(6)} ${String(r.frames).padStart(7)} ` +
      `${r.median.toFixed(1).padStart(10)} ${r.p95.toFixed(1).padStart(7)} ${r.p99.toFixed(1).padStart(7)} ` +
      `${(100 * r.late).toFixed(1).padStart(9)}% ${(100 * r.cpu).toFixed(0).padStart(7)}% ${String(r.died).padStart(7)}`);
  }
  for (const name of ['off', 'cpu']) {
    const r = rows[name];
    console.log(`${setup.name}: ${name}/on ratios: median ${(r.median / rows.on.median).toFixed(3)}, ` +
      `p99 ${(r.p99 / rows.on.p99).toFixed(3)}, web CPU ${(r.cpu / rows.on.cpu).toFixed(3)}`);
  }
}
