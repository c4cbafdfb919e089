// The error the system adds to every reaction verdict of the game, in the
// real window, beside the bare engine's floor. A verdict counts from the
// square's time to turn blue to the game's press handler, so everything
// between counts against the user:
//   display  from the time stamp of the animation frame that first draws
//            the square blue to the moment the screen's pixels are blue:
//            under Xvfb the X server's (a DAMAGE report, with that pixel
//            read back: bench/x-pixel-watch.py), under sway, for a Wayland
//            or an XWayland window alike, the first frame sway draws on its
//            output with that pixel blue (wlr-screencopy:
//            bench/wayland-pixel-watch.cpp, the frame's own time);
//            With --watch x an XWayland window is watched as an Xvfb one
//            is, through the X server's DAMAGE report: the time to XWayland,
//            which sets sway's own share of the display latency apart;
//   input    from the press (the X server's time of it, bench/x-press-times.py,
//            or under sway the time stamp its pointer gave the press) to the
//            start of the page's mousedown handler;
//   sum      of the two, square by square.
// The game's own wait from the square's due time to the frame that turns it
// blue (up to one frame, the game's rule) is printed beside them; it is the
// same in any shell.
//
// Subjects, in rounds that alternate in one session, so that they share the
// machine's load:
//   program  the frame probe build (BUILD/bench/frames/orvane-system-frames)
//            in personal mode: each round's start-up sequence of squares,
//            the first six black then blue (the probe's key q makes them
//            black for 0.7 to 1.1 s instead of 3 or 4 s; r starts a new
//            round after main play is reached);
//   floor    BUILD/bench/probe/latency-floor: a bare WebKitGTK window whose
//            page only draws one square on a canvas of the game area's size
//            every frame, black, then blue, and takes the press;
//   floor+   the same with the program's GTK and WebKit settings
//            (--floors bare,settings);
//   floor+, hints pulsing   (--floors hints)
//            floor+ with the program's bottom bar and its two pulsing
//            navigation hints, whose changes and the canvas's make one
//            changed area reaching from the canvas to the bar's corners;
//   program, hints still   (--page still-hints)
//            the program with the navigation hints' pulse stopped by the
//            probe: what the page's one other animation costs the game's
//            frames;
//   program, plain area   (--page plain-area)
//            the program with the game area's shadow and round corners
//            taken off by the probe;
//   program, plain pointer   (--page plain-pointer)
//            the program with the plain crosshair pointer over the game
//            area instead of the game's own picture;
//   program NAME=VALUE
//            the program again with one more variable in its environment
//            (--try NAME=VALUE, once per variant): a way of drawing or of
//            scheduling frames weighed against the program's own.
// Each blue square is pressed 40 to 120 ms after it showed, at its centre,
// the pointer moved there just before the press as a hand moves it, or
// `--rest MS` before it, to set the move's own handling apart.
//
// Clocks. The page's times are performance.now(); the page reports
// performance.timeOrigin (the wall clock, ms since 1970, of its 0), and its
// times go onto CLOCK_MONOTONIC (the X server's clock for event times under
// Xvfb and XWayland, and process.hrtime's) through the wall clock's offset
// from the monotonic one read when that report arrives (frame-probe.mjs).
// WebKit's page times are coarsened to whole milliseconds. A clock error
// would show in the least latencies: a frame can never show before its
// time stamp, nor a handler start before its press; the least of each is
// printed.
//
//   ORVANE_BUILD_DIR=build node bench/reaction-latency.mjs [--samples 12]
//       [--rounds 2] [--setup 1,2] [--session x11|wayland|xwayland]
//       [--floors bare,settings,hints] [--page still-hints|plain-area|plain-pointer ...] [--try NAME=VALUE ...]
//       [--rest MS] [--watch output|x] [--env NAME=VALUE ...]
//
// Its last line is "reaction error: X ms median, p90 Y ms (floor X' ms, p90
// Y' ms)" for the last set-up measured.
import { spawn } from 'node:child_process';
import { execFile } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { promisify } from 'node:util';
import { probeDir, programs } from '../harness/paths.mjs';
import { startGame } from '../harness/program.mjs';
import { stopChild } from '../harness/processes.mjs';
import { openSession } from '../harness/session.mjs';
import { OUTPUT } from '../harness/session-wayland.mjs';
import { sleep, waitFor } from '../harness/wait.mjs';
import { envPairs, scaleSetups, SETUP_OPTION } from './args.mjs';
import { ProbeReader, watchPresses } from './frame-probe.mjs';
import { quantile } from './stats.mjs';
import { monotonicMs } from './x-listener.mjs';

const run = promisify(execFile);

const { values } = parseArgs({
  options: {
    samples: { type: 'string', default: '12' },
    rounds: { type: 'string', default: '2' },
    ...SETUP_OPTION,
    session: { type: 'string', default: 'x11' },
    floors: { type: 'string', default: 'bare' },
    try: { type: 'string', multiple: true, default: [] },
    page: { type: 'string', multiple: true, default: [] },
    rest: { type: 'string', default: '0' },
    env: { type: 'string', multiple: true, default: [] },
    watch: { type: 'string', default: 'output' },
  },
});
const SESSION = values.session;
const SETUPS = scaleSetups(values.setup, SESSION === 'x11' ? ['1', '2'] : ['1']);
if (SESSION !== 'x11' && SETUPS.some((setup) => setup.env.GDK_SCALE))
  throw new Error(`the scale-2 set-up needs GDK_SCALE, which only an X11 session gives (not --session ${SESSION})`);
if (!['output', 'x'].includes(values.watch)) throw new Error(`--watch is output or x, not "${values.watch}"`);
if (values.watch === 'x' && SESSION === 'wayland') throw new Error('--watch x needs an X window (--session x11 or xwayland)');
// Where the pixel is read: the X server's picture of the window, or sway's output.
const WATCH_X = SESSION === 'x11' || values.watch === 'x';
const extraEnv = envPairs(values.env);
const SAMPLES = Number(values.samples);
const ROUNDS = Number(values.rounds);
const REST_MS = Number(values.rest);
const FLOORS = values.floors.split(',');
const FLOOR_SUBJECTS = { bare: 'floor', settings: 'floor+', hints: 'floor+, hints pulsing' };
for (const floor of FLOORS) {
  if (!FLOOR_SUBJECTS[floor]) throw new Error(`a floor is one of ${Object.keys(FLOOR_SUBJECTS).join(', ')}, not "${floor}"`);
}
const BLUE = [0x68, 0x87, 0xa1];
const isBlue = (hex) => BLUE.every((c, i) => Math.abs(parseInt(hex.slice(2 * i, 2 * i + 2), 16) - c) <= 3);

// The pixel watcher of the session's kind, told where to look on its
// standard input: bench/x-pixel-watch.py on the X window titled `title`, or
// BUILD/bench/probe/wayland-pixel-watch on sway's output (WATCH_X chooses). `changes` are
// { at, colour } on CLOCK_MONOTONIC.
async function watchPixel(session, title) {
  const [command, args, env] = WATCH_X
    ? ['python3', [path.join(path.dirname(fileURLToPath(import.meta.url)), 'x-pixel-watch.py'),
      await xWindowId(session, title)], session.env]
    : [path.join(probeDir(), 'wayland-pixel-watch'), [OUTPUT], session.tools];
  const child = spawn(command, args, { env, stdio: ['pipe', 'ignore', 'pipe'] });
  const changes = [];
  let ready = false;
  let rest = '';
  let errors = '';
  child.stderr.on('data', (chunk) => {
    rest += chunk;
    let end;
    while ((end = rest.indexOf('\n')) >= 0) {
      const [word, at, colour] = rest.slice(0, end).split(' ');
      if (word === 'ready') ready = true;
      else if (word === 'pixel') changes.push({ at: Number(at), colour });
      else errors += rest.slice(0, end) + '\n';
      rest = rest.slice(end + 1);
    }
  });
  child.exited = new Promise((done) => child.once('exit', done));
  await waitFor(path.basename(command), async () => {
    if (child.exitCode !== null) throw new Error(`${path.basename(command)} failed: ${errors}`);
    return ready ? true : undefined;
  });
  return {
    changes,
    watch: (x, y) => child.stdin.write(`watch ${x} ${y}\n`),
    stop: () => stopChild(child),
  };
}

async function xWindowId(session, title) {
  return waitFor(`the X window "${title}"`, async () => {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`],
      { env: session.env, timeout: 5000 });
    const ids = stdout.trim().split('\n').filter(Boolean);
    return ids.length ? ids[ids.length - 1] : undefined;
  });
}

const SUBJECTS = {
  program: { title: 'orvane-system', game: true, env: {}, keys: ['q'] },
  'program, hints still': { title: 'orvane-system', game: true, env: {}, keys: ['q', 'h'] },
  'program, plain pointer': { title: 'orvane-system', game: true, env: {}, keys: ['q', 'c'] },
  'program, plain area': { title: 'orvane-system', game: true, env: {}, keys: ['q', 's'] },
  floor: { title: 'latency-floor', args: [], env: {} },
  'floor+': { title: 'latency-floor', args: ['--program-settings'], env: {} },
  'floor+, hints pulsing': { title: 'latency-floor', args: ['--program-settings', '--hints'], env: {} },
};
const PAGE_CHANGES = { 'still-hints': 'program, hints still', 'plain-pointer': 'program, plain pointer',
  'plain-area': 'program, plain area' };
for (const change of values.page) {
  if (!PAGE_CHANGES[change]) throw new Error(`--page is one of ${Object.keys(PAGE_CHANGES).join(', ')}, not "${change}"`);
}
for (const pair of values.try) {
  SUBJECTS[`program ${pair}`] = { ...SUBJECTS.program, env: envPairs([pair]) };
}

// Opens `name` in `session`, takes `count` blue squares and presses on them.
// Resolves to the samples, each { display, input, wait } in ms (NaN where
// one of them could not be matched).
async function measure(session, name, env, xPresses, count) {
  const subject = SUBJECTS[name];
  let app;
  env = { ...env, ...subject.env };
  if (subject.game) {
    ({ app } = await startGame(session, programs.frames(), { env, modeKey: '9' }));
  } else {
    app = await session.open(path.join(probeDir(), 'latency-floor'), subject.args, env,
      { title: subject.title });
  }
  const probe = new ProbeReader().attach(app);
  const pixel = await watchPixel(session, subject.title);
  const taken = [];
  try {
    if (subject.game) await session.key(...subject.keys);
    const nextReport = async () => {
      const seen = probe.targetReports;
      await waitFor('a report of the squares', async () => (probe.targetReports > seen ? true : undefined));
    };
    let rounds = 0;
    while (taken.length < count) {
      await nextReport();
      const { squares = [], black = [] } = probe.targets ?? {};
      // A square about to turn blue is left to be pressed as any other: the
      // watch must see it black first.
      const pageNow = monotonicMs() - probe.monotonicOrigin;
      const waiting = black.filter(([, , due]) => due > pageNow + 150);
      if (waiting.length) {
        const [x, y] = waiting[waiting.length - 1];
        const watchedAt = monotonicMs();
        pixel.watch(x, y);
        const shown = await waitFor(`${name}'s square to show blue`, async () => {
          const seen = pixel.changes.filter((c) => c.at >= watchedAt);
          const dark = seen.findIndex((c) => !isBlue(c.colour));
          return dark < 0 ? undefined : seen.slice(dark).find((c) => isBlue(c.colour));
        }, 8000);
        await sleep(40 + 80 * Math.random());
        const pressedAfter = monotonicMs();
        await session.click(x, y, { rest: REST_MS });
        taken.push({ shownAt: shown.at, pressedAfter });
        await nextReport();
      } else if (subject.game && squares.length >= 25) {
        // Main play: a new round's start-up sequence after the game's 2 s blackout.
        if ((rounds += 1) > count) throw new Error('the game gave no black squares');
        await session.key('r');
        await sleep(2300);
      } else if (squares.length) {
        await session.click(...squares[squares.length - 1]);
        await nextReport();
      } else if (black.length) {
        await sleep(150);
      }
    }
    await sleep(1300);  // the page reports once a second
  } finally {
    await pixel.stop();
    await stopChild(app.child);
  }
  const origin = probe.monotonicOrigin;
  return taken.map(({ shownAt, pressedAfter }) => {
    const blue = probe.blues.filter((b) => b.frame + origin <= shownAt + 1).pop();
    const press = xPresses.presses.find((t) => t >= pressedAfter - 1);
    const handled = press === undefined ? undefined
      : probe.presses.find((p) => p.handler + origin >= press - 1);
    const display = blue && shownAt - (blue.frame + origin) < 500 ? shownAt - (blue.frame + origin) : NaN;
    const input = handled ? handled.handler + origin - press : NaN;
    return { display, input, sum: display + input, wait: blue ? blue.frame - blue.due : NaN,
      draw: blue ? blue.drawn - blue.frame : NaN };
  });
}

const figures = (list) => {
  const sorted = list.filter(Number.isFinite).sort((a, b) => a - b);
  return { n: sorted.length, median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9), min: sorted[0] };
};

async function measureSetup(setup) {
  const session = await openSession({ kind: SESSION, size: setup.size });
  const names = ['program', ...values.page.map((change) => PAGE_CHANGES[change]),
    ...values.try.map((pair) => `program ${pair}`),
    ...FLOORS.map((f) => FLOOR_SUBJECTS[f])];
  const samples = Object.fromEntries(names.map((n) => [n, []]));
  const load = [os.loadavg()[0]];
  try {
    const xPresses = await watchPresses(session);
    for (let round = 0; round < ROUNDS; round++) {
      for (const name of names) {
        samples[name].push(...await measure(session, name, { ...session.env, ...setup.env, ...extraEnv },
          xPresses, SAMPLES));
      }
    }
  } finally {
    await session.close();
  }
  load.push(os.loadavg()[0]);
  return { load, results: Object.fromEntries(names.map((n) => [n, {
    display: figures(samples[n].map((s) => s.display)),
    input: figures(samples[n].map((s) => s.input)),
    sum: figures(samples[n].map((s) => s.sum)),
    wait: figures(samples[n].map((s) => s.wait)),
    draw: figures(samples[n].map((s) => s.draw)),
  }])) };
}

const fixed = (v) => (Number.isFinite(v) ? v.toFixed(1) : '-');

function printSetup(setup, { load, results }) {
  console.log(`\n${SESSION}, ${setup.name} (${setup.size.width}x${setup.size.height}), load average ` +
    `${load[0].toFixed(1)} at the start, ${load[1].toFixed(1)} at the end, ${os.cpus().length} CPUs`);
  const width = Math.max(8, ...Object.keys(results).map((name) => name.length));
  console.log(`${'subject'.padEnd(width)}  squares  display med p90  input med p90   sum med  p90` +
    '  least display, input  due to frame  frame to draw (medians, ms)');
  const pair = (f) => `${fixed(f.median).padStart(7)} ${fixed(f.p90).padStart(5)}`;
  for (const [name, r] of Object.entries(results)) {
    console.log(`${name.padEnd(width)} ${String(r.sum.n).padStart(8)}  ${pair(r.display).padStart(15)}` +
      `  ${pair(r.input).padStart(13)}  ${pair(r.sum).padStart(12)}` +
      `  ${`${fixed(r.display.min)}, ${fixed(r.input.min)}`.padStart(20)}` +
      `  ${fixed(r.wait.median).padStart(12)}  ${fixed(r.draw.median).padStart(13)}`);
  }
}

console.log(`reaction latency in the real window beside the floor, ${SAMPLES} squares per subject ` +
  `and round, ${ROUNDS} rounds` + (REST_MS ? `, the pointer still for ${REST_MS} ms before each press` : '') +
  (values.env.length ? `, with ${values.env.join(' ')}` : '') +
  (SESSION === 'xwayland' ? (WATCH_X ? ', pixels read from XWayland' : ', pixels read from sway\'s output') : ''));
let last;
for (const setup of SETUPS) {
  const result = await measureSetup(setup);
  printSetup(setup, result);
  last = result.results;
}
const floor = last.floor ?? last['floor+'] ?? last['floor+, hints pulsing'];
console.log(`reaction error: ${fixed(last.program.sum.median)} ms median, p90 ${fixed(last.program.sum.p90)} ms ` +
  `(floor ${fixed(floor.sum.median)} ms, p90 ${fixed(floor.sum.p90)} ms)`);
