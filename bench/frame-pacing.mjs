// Frame pacing of the real program in WebKitGTK, beside its floor, in one
// window: the probe build (BUILD/bench/frames/orvane-system-frames) reports
// every animation frame of the page and, for every press on the game canvas,
// the event's own timeStamp beside the moment the game's press handler began.
// The press delay is taken from the X server's own time of the press
// (bench/x-press-times.py), or in a Wayland session from the time stamp the
// session's pointer gave the press: WebKitGTK's timeStamp runs a fixed few ms to tens
// of ms late, the same for every press of a process (it seems to anchor event
// times to when the process handled its first event).
// Keys that only the probe reads switch the game's drawing to the floor: the
// same page, the canvas filled with its background colour each frame and
// nothing else drawn (bench/probes/frame-probe-page.js).
//
// Under Xvfb with openbox (or in the session --session names: wayland,
// xwayland, at scale 1 only), at 1920x1080 (scale 1) and 2560x1440 with
// GDK_SCALE=2 (scale 2), three scenes, each in segments that alternate with
// floor segments, so that both share the machine's load:
//   main play  the game in personal mode with its 30 squares, presses on
//              squares (xdotool) about three times a second;
//   blackout   a blackout held for the scene, presses in the game area;
//   practice   screen 5's moving squares; its floor is the game screen,
//              entered with the keys 2 2 and left with 1 1.
// The first second of every segment is left out (the switch itself).
//
//   ORVANE_BUILD_DIR=build node bench/frame-pacing.mjs [--play 60]
//       [--other 30] [--segment 6] [--setup 1,2] [--session x11]
//       [--env NAME=VALUE ...]
//
// The last line is "worst p99 ratio: X", the largest ratio of a scene's p99
// frame interval to its floor's, over every scene and set-up.
import os from 'node:os';
import { parseArgs } from 'node:util';
import { programs } from '../harness/paths.mjs';
import { alive, cpuSeconds } from '../harness/processes.mjs';
import { startGame } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { sleep, waitFor } from '../harness/wait.mjs';
import { envPairs, SCALE_SETUPS, scaleSetups, SETUP_OPTION } from './args.mjs';
import { ProbeReader, pressDelays, watchPresses } from './frame-probe.mjs';
import { frameFigures, intervalsIn, quantile } from './stats.mjs';

const { values } = parseArgs({
  options: {
    play: { type: 'string', default: '60' },
    other: { type: 'string', default: '30' },
    segment: { type: 'string', default: '6' },
    ...SETUP_OPTION,
    session: { type: 'string', default: 'x11' },
    env: { type: 'string', multiple: true, default: [] },
  },
});
// GDK_SCALE, which makes the scale-2 set-up, is X11's: a Wayland program
// takes its scale from the output.
const SESSION = values.session;
const setups = scaleSetups(values.setup, SESSION === 'x11' ? ['1', '2'] : ['1']);
if (SESSION !== 'x11' && setups.includes(SCALE_SETUPS[2]))
  throw new Error(`the scale-2 set-up needs GDK_SCALE, which only an X11 program reads (not --session ${SESSION})`);
// Extra settings for the program and so its web process, such as WebKit's
// own switches (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1), to compare ways of drawing.
const extraEnv = envPairs(values.env);
const PLAY_S = Number(values.play);
const OTHER_S = Number(values.other);
const SEGMENT_S = Number(values.segment);
const SETTLE_MS = 1000;
const PRESS_PERIOD_MS = 1000 / 3;


const pick = (list) => list[Math.floor(Math.random() * list.length)];

// One window of the probe build, driven scene by scene.
class Run {
  constructor(session, app, webPid, xPresses) {
    Object.assign(this, { session, app, webPid, xPresses, segments: [] });
    this.probe = new ProbeReader().attach(app);
  }

  // One press, as the press mode says: on a square the probe reports as
  // hittable, anywhere in the game area, or none.
  async press(mode) {
    const targets = this.probe.targets;
    if (mode === 'none' || !targets) return;
    let point;
    if (mode === 'squares') {
      if (targets.squares.length === 0) return;
      point = pick(targets.squares);
    } else {
      const [left, top, right, bottom] = targets.area;
      point = [left + 10 + Math.random() * (right - left - 20), top + 10 + Math.random() * (bottom - top - 20)];
      point = point.map(Math.round);
    }
    await this.session.click(point[0], point[1]);
  }

  async pressWhile(mode, keepOn) {
    while (keepOn()) {
      const began = Date.now();
      await this.press(mode);
      await sleep(Math.max(0, PRESS_PERIOD_MS - (Date.now() - began)));
    }
  }

  // Sends `keys` one at a time and resolves to the page's time of each, as
  // the probe marked it.
  async keys(keys) {
    const times = [];
    for (const key of keys) {
      const seen = this.probe.marks.length;
      await this.session.key(key);
      const mark = await waitFor(`the probe's mark of key ${key}`, async () => {
        if (!alive(this.webPid)) throw new Error('the web process died');
        return this.probe.marks.slice(seen).find((m) => m.key === key);
      });
      times.push(mark.time);
    }
    return times;
  }

  // A segment of `scene` under `condition` ("game" or "floor"): its keys,
  // then `seconds` of presses. It ends where the next segment's keys begin.
  async segment(scene, condition, keys, seconds, mode) {
    const times = await this.keys(keys);
    const previous = this.segments[this.segments.length - 1];
    if (previous && previous.end === undefined) previous.end = times[0];
    const cpu = [cpuSeconds(this.webPid), cpuSeconds(this.app.child.pid)];
    const wall = Date.now();
    await this.pressWhile(mode, () => Date.now() - wall < seconds * 1000);
    const wallS = (Date.now() - wall) / 1000;
    this.segments.push({
      scene, condition, start: times[times.length - 1],
      webCpu: (cpuSeconds(this.webPid) - cpu[0]) / wallS,
      uiCpu: (cpuSeconds(this.app.child.pid) - cpu[1]) / wallS,
    });
  }

  // Closes the last segment and waits for the probe's last report.
  async finish() {
    const [end] = await this.keys(['g']);
    this.segments[this.segments.length - 1].end = end;
    await sleep(1300);
  }
}

function statistics(run, scene, condition) {
  const parts = run.segments.filter((s) => s.scene === scene && s.condition === condition);
  const intervals = parts.flatMap((s) => intervalsIn(run.probe.stamps, s.start + SETTLE_MS, s.end));
  const presses = run.probe.presses
    .filter((p) => parts.some((s) => p.handler >= s.start + SETTLE_MS && p.handler < s.end));
  const delays = pressDelays(run.probe, run.xPresses.presses, presses).map((p) => p.delay)
    .sort((a, b) => a - b);
  const mean = (key) => parts.reduce((sum, s) => sum + s[key], 0) / parts.length;
  return {
    ...frameFigures(intervals),
    presses: delays.length,
    delayMedian: delays.length ? quantile(delays, 0.5) : NaN,
    delayP99: delays.length ? quantile(delays, 0.99) : NaN,
    webCpu: mean('webCpu'),
    uiCpu: mean('uiCpu'),
  };
}

async function measureSetup(setup) {
  const session = await openSession({ kind: SESSION, size: setup.size });
  const load = [os.loadavg()[0]];
  try {
    const xPresses = await watchPresses(session);
    const { app, webPid } = await startGame(session, programs.frames(), { env: { ...setup.env, ...extraEnv }, modeKey: '9' });
    const run = new Run(session, app, webPid, xPresses);
    // Round 1's start-up sequence, played as a person plays it, up to main play.
    const started = Date.now();
    await run.pressWhile('squares', () => {
      if (Date.now() - started > 120000) throw new Error('main play did not begin');
      return !(run.probe.targets && run.probe.targets.squares.length >= 25);
    });
    const pairs = (seconds) => Math.max(1, Math.round(seconds / SEGMENT_S));
    for (let i = 0; i < pairs(PLAY_S); i++) {
      await run.segment('main play', 'game', ['g'], SEGMENT_S, 'squares');
      await run.segment('main play', 'floor', ['f'], SEGMENT_S, 'squares');
    }
    for (let i = 0; i < pairs(OTHER_S); i++) {
      await run.segment('blackout', 'game', i === 0 ? ['g', 'b'] : ['g'], SEGMENT_S, 'area');
      await run.segment('blackout', 'floor', ['f'], SEGMENT_S, 'area');
    }
    for (let i = 0; i < pairs(OTHER_S); i++) {
      await run.segment('practice', 'game', ['1', '1'], SEGMENT_S, 'none');
      await run.segment('practice', 'floor', ['f', '2', '2'], SEGMENT_S, 'none');
    }
    await run.finish();
    app.child.kill('SIGTERM');
    await app.exit;
    load.push(os.loadavg()[0]);
    const scenes = ['main play', 'blackout', 'practice'].map((scene) => ({
      scene, game: statistics(run, scene, 'game'), floor: statistics(run, scene, 'floor'),
    }));
    const offsets = pressDelays(run.probe, xPresses.presses).map((p) => p.stampOffset).sort((a, b) => a - b);
    return { scenes, load, stampOffset: offsets.length ? [offsets[0], offsets[offsets.length - 1]] : [NaN, NaN] };
  } finally {
    await session.close();
  }
}

const fixed = (v, digits = 1) => (Number.isFinite(v) ? v.toFixed(digits) : '-');
const ratio = (a, b) => (Number.isFinite(a / b) ? (a / b).toFixed(2) : '-');

function printSetup(setup, { scenes, load, stampOffset }) {
  console.log(`\n${setup.name} (${setup.size.width}x${setup.size.height}), ` +
    `load average ${load[0].toFixed(1)} at the start, ${load[1].toFixed(1)} at the end, ${os.cpus().length} CPUs`);
  console.log(`${SESSION} session; press delay: from the ${SESSION === 'x11' ? "X server's" : "pointer's"} time of the press to the game's handler; the events' ` +
    `own timeStamp lay ${fixed(stampOffset[0])} to ${fixed(stampOffset[1])} ms after that time`);
  console.log('scene       drawing  frames  median ms  p99 ms  max ms  late>1.5x  ' +
    'presses  delay med ms  delay p99 ms  web CPU  UI CPU');
  const row = (scene, name, r) => console.log(`${scene.padEnd(11)} ${name.padEnd(7)} ` +
    `${String(r.frames).padStart(7)} ${fixed(r.median).padStart(10)} ${fixed(r.p99).padStart(7)} ` +
    `${fixed(r.max).padStart(7)} ${fixed(100 * r.late).padStart(9)}% ${String(r.presses).padStart(8)} ` +
    `${fixed(r.delayMedian).padStart(13)} ${fixed(r.delayP99).padStart(13)} ` +
    `${fixed(100 * r.webCpu, 0).padStart(7)}% ${fixed(100 * r.uiCpu, 0).padStart(6)}%`);
  for (const { scene, game, floor } of scenes) {
    row(scene, 'game', game);
    row('', 'floor', floor);
    console.log(`${''.padEnd(11)} ${'ratio'.padEnd(7)} ${''.padStart(7)} ` +
      `${ratio(game.median, floor.median).padStart(10)} ${ratio(game.p99, floor.p99).padStart(7)} ` +
      `${ratio(game.max, floor.max).padStart(7)} ${ratio(game.late, floor.late).padStart(10)} ${''.padStart(8)} ` +
      `${ratio(game.delayMedian, floor.delayMedian).padStart(13)} ${ratio(game.delayP99, floor.delayP99).padStart(13)} ` +
      `${ratio(game.webCpu, floor.webCpu).padStart(8)} ${ratio(game.uiCpu, floor.uiCpu).padStart(7)}`);
  }
  for (const { scene, game, floor } of scenes) {
    const p99 = game.p99 / floor.p99;
    const longest = game.max / game.median;
    const met = p99 <= 1.1 && longest <= 3;
    console.log(`${setup.name}, ${scene}: p99 ratio ${p99.toFixed(2)} (goal 1.1), ` +
      `longest frame ${longest.toFixed(2)} medians (goal 3; the floor's ${(floor.max / floor.median).toFixed(2)}): ` +
      `${met ? 'met' : 'NOT met'}`);
  }
}

console.log(`frame pacing in the real window, ${SEGMENT_S} s segments alternating with the floor: ` +
  `main play ${PLAY_S} s, blackout and practice ${OTHER_S} s each, per set-up` +
  (values.env.length ? `, with ${values.env.join(' ')}` : ''));
let worst = 0;
for (const setup of setups) {
  const result = await measureSetup(setup);
  printSetup(setup, result);
  for (const { game, floor } of result.scenes) worst = Math.max(worst, game.p99 / floor.p99);
}
console.log(`worst p99 ratio: ${worst.toFixed(3)}`);
