// What the program costs while its screen stands still, beside a bare window.
//
// Both run in one private X session (Xvfb and openbox), one after the
// other, round after round, each through the same screens of the same
// document:
//   program  BUILD/host/orvane-system
//   bare     BUILD/bench/probe/startup-floor --program-settings: a bare
//            WebKitGTK window serving the same bytes, with the program's
//            WebKit settings and its choice of GTK renderer, its videos
//            through the probe build's media plugin (bench/startup-floor.cpp)
// The screens, each reached with the keys a person would press and held
// without input for --seconds after a settling second and a half:
//   welcome      screen 0, where only the two pulsing hints move
//   instruction  screen 1, with its pictures and pulsing hints
//   game         screen 7: a game starts on entering it (there is no state
//                before), so this is round 1's first square, not pressed
//   practice     screen 5's moving squares
//   overlay      screen 5's demo video playing in the overlay
// For each: the CPU of the UI process, the web process and all the
// program's processes together (WebKit's network process and sandbox
// helpers too), in % of one core, and the frames the window presented per
// second: the changes of its picture, as the X server's DAMAGE extension
// reports them (bench/x-damage-frames.py), which costs the programs nothing.
//
//   ORVANE_BUILD_DIR=build node bench/idle-cpu.mjs [--rounds 3] [--seconds 6]
//       [--setup 1] [--env NAME=VALUE ...]
//
// --env goes to both (GSK_RENDERER=cairo, LP_NUM_THREADS=2, ...). The last
// line is "still-screen CPU: X% of a core (bare window Y%)": all processes
// summed, the median over the rounds, the worse of the two still screens
// (welcome, instruction).
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { envPairs, scaleSetups, SETUP_OPTION } from './args.mjs';
import { COLOURS } from '../harness/colours.mjs';
import { probeDir, programs } from '../harness/paths.mjs';
import { cpuSeconds, descendants, webProcesses } from '../harness/processes.mjs';
import { gameArea, welcomeScreen } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { quantile } from './stats.mjs';
import { topmostBand } from '../harness/video-frames.mjs';
import { sleep, waitFor } from '../harness/wait.mjs';
import { monotonicMs, watchFrames } from './x-listener.mjs';

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '6' },
    ...SETUP_OPTION,
    env: { type: 'string', multiple: true, default: [] },
  },
});
const ROUNDS = Number(values.rounds);
const HOLD_MS = Number(values.seconds) * 1000;
const SETTLE_MS = 1500;
const extraEnv = envPairs(values.env);
const STILL = ['welcome', 'instruction'];
const BUTTON_BLUE = COLOURS.blueTarget.hex;

// Each screen after the one before: how to reach it, and when it shows.
const SCREENS = [
  { name: 'welcome', reach: async () => {} },
  { name: 'instruction', reach: (session) => session.key('2') },
  { name: 'game', reach: async (session) => {
    await session.key('0');
    await waitFor('the game canvas', async () => gameArea(await session.pixels()));
  } },
  { name: 'practice', reach: (session) => session.key('1', '1') },
  { name: 'overlay', reach: async (session) => {
    const button = await waitFor('the demo button', async () => {
      const band = await topmostBand(session, BUTTON_BLUE);
      return band && { x: Math.round(band.x + band.width / 2), y: Math.round(band.y + band.height / 2) };
    });
    await session.click(button.x, button.y);
  } },
];

const SUBJECTS = {
  program: { program: programs.real, args: [], env: {} },
  bare: {
    program: () => path.join(probeDir(), 'startup-floor'),
    args: ['--program-settings'],
    // The document plays its videos through the app's scheme, which only
    // the program's media plugin serves.
    env: { GST_PLUGIN_PATH: path.join(probeDir(), 'gstreamer-1.0'), WEBKIT_GST_ALLOWED_URI_PROTOCOLS: 'orvane' },
  },
};

// CPU seconds of every process of the program, by role.
function cpuNow(uiPid) {
  const web = webProcesses(uiPid);
  const others = descendants(uiPid).map((p) => p.pid);
  const sum = (pids) => pids.reduce((total, pid) => total + (cpuSeconds(pid) || 0), 0);
  return { ui: cpuSeconds(uiPid), web: sum(web), all: cpuSeconds(uiPid) + sum(others) };
}

async function round(session, subject) {
  const app = await session.open(subject.program(), subject.args,
    { ...session.env, ...subject.env, ...extraEnv });
  const frames = await watchFrames(session, app.id);
  const results = {};
  try {
    await welcomeScreen(session);
    await waitFor('the web process', async () => (webProcesses(app.child.pid).length ? true : undefined));
    for (const screen of SCREENS) {
      await screen.reach(session);
      await sleep(SETTLE_MS);
      const before = cpuNow(app.child.pid);
      const from = monotonicMs();
      await sleep(HOLD_MS);
      const after = cpuNow(app.child.pid);
      const to = monotonicMs();
      const seconds = (to - from) / 1000;
      results[screen.name] = {
        ui: (after.ui - before.ui) / seconds,
        web: (after.web - before.web) / seconds,
        all: (after.all - before.all) / seconds,
        fps: frames.framesIn(from, to) / seconds,
      };
    }
  } finally {
    frames.stop();
    app.child.kill('SIGTERM');
    await app.exit;
  }
  return results;
}

const median = (list) => quantile([...list].sort((a, b) => a - b), 0.5);
const percent = (v) => `${(100 * v).toFixed(0)}%`;

async function measureSetup(setup) {
  const session = await openSession({ kind: 'x11', size: setup.size });
  const runs = { program: [], bare: [] };
  const load = [os.loadavg()[0]];
  try {
    for (let i = 0; i < ROUNDS; i += 1) {
      // Which goes first alternates, so that neither always meets the
      // machine's load of the moment first.
      const order = i % 2 === 0 ? ['program', 'bare'] : ['bare', 'program'];
      for (const name of order) {
        runs[name].push(await round(session, { ...SUBJECTS[name], env: { ...SUBJECTS[name].env, ...setup.env } }));
      }
    }
  } finally {
    await session.close();
  }
  load.push(os.loadavg()[0]);
  const summary = {};
  for (const [name, list] of Object.entries(runs)) {
    summary[name] = Object.fromEntries(SCREENS.map(({ name: screen }) => [screen,
      Object.fromEntries(['ui', 'web', 'all', 'fps'].map((key) => [key, median(list.map((r) => r[screen][key]))]))]));
  }
  return { summary, load };
}

console.log(`still-screen CPU, ${ROUNDS} rounds, ${HOLD_MS / 1000} s per screen, medians` +
  (values.env.length ? `, with ${values.env.join(' ')}` : ''));
const worst = { program: 0, bare: 0 };
for (const setup of scaleSetups(values.setup, ['1'])) {
  const { summary, load } = await measureSetup(setup);
  console.log(`\n${setup.name} (${setup.size.width}x${setup.size.height}), load average ` +
    `${load[0].toFixed(1)} at the start, ${load[1].toFixed(1)} at the end, ${os.cpus().length} CPUs`);
  console.log('screen       subject   UI CPU  web CPU  all CPU  frames/s');
  for (const { name } of SCREENS) {
    for (const subject of ['program', 'bare']) {
      const r = summary[subject][name];
      console.log(`${(subject === 'program' ? name : '').padEnd(12)} ${subject.padEnd(8)} ` +
        `${percent(r.ui).padStart(7)} ${percent(r.web).padStart(8)} ${percent(r.all).padStart(8)} ` +
        `${r.fps.toFixed(1).padStart(9)}`);
    }
    const p = summary.program[name];
    const b = summary.bare[name];
    console.log(`${''.padEnd(12)} ${'ratio'.padEnd(8)} ${(p.ui / b.ui).toFixed(2).padStart(7)} ` +
      `${(p.web / b.web).toFixed(2).padStart(8)} ${(p.all / b.all).toFixed(2).padStart(8)} ` +
      `${(p.fps / b.fps).toFixed(2).padStart(9)}`);
  }
  for (const subject of ['program', 'bare']) {
    worst[subject] = Math.max(worst[subject], ...STILL.map((screen) => summary[subject][screen].all));
  }
}
console.log(`still-screen CPU: ${(100 * worst.program).toFixed(0)}% of a core ` +
  `(bare window ${(100 * worst.bare).toFixed(0)}%)`);
