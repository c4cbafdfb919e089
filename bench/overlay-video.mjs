// The demo videos as the overlay presents them, against the engine's floor.
//
// Both run in one private X session (Xvfb and openbox), round after round:
//   program  BUILD/host/orvane-system: each screen's demo button clicked in
//            turn (screens 5 to 8), its video watched, the overlay closed
//   floor    BUILD/bench/probe/overlay-floor (bench/overlay-floor.cpp: a bare
//            WebKitGTK window playing the same MP4 from a plain file in a
//            looping <video> at the overlay's size)
// The picture's region of the screen is grabbed at 60 frames a second
// (ffmpeg's x11grab) and every grab is matched against the video's own
// frames (harness/video-frames.mjs), which tells which frame was on
// screen. Presented frames per second are the changes of the frame shown,
// from the first frame on; a backward jump is a step back of more than 3
// frames (50 ms) in the first seconds after opening.
//
// Usage: node bench/overlay-video.mjs [--rounds N] [--seconds S] [--setup 1|2]
//       [--program real|webkit-media] [--env NAME=VALUE]...
//   (ORVANE_BUILD_DIR as for the tests; --env goes to both, e.g. WebKit's or
//   GStreamer's own switches; without --setup the screen is the harness's
//   own, 1280x800; --setup takes a screen of bench/args.mjs's SCALE_SETUPS,
//   whose picture costs a software painter more; --program webkit-media
//   plays the videos through WebKit's own source and the app's scheme, with
//   --env GST_PLUGIN_FEATURE_RANK=orvanesrc:none, see docs/media.md)
// The last two lines are `backward jumps after opening: N` (the program's,
// over all rounds) and `worst presented-frame ratio: X` (program / floor,
// the worst video).
import path from 'node:path';
import { parseArgs } from 'node:util';
import { COLOURS } from '../harness/colours.mjs';
import { mediaDir, probeDir, programs } from '../harness/paths.mjs';
import { residentKiB, webProcesses } from '../harness/processes.mjs';
import { openSession, SCREEN as HARNESS_SCREEN } from '../harness/session.mjs';
import { sleep, waitFor } from '../harness/wait.mjs';
import { changesPerSecond, followFrames, grabRegion, summarise, topmostBand, videoFrames } from '../harness/video-frames.mjs';
import { envPairs, oneScaleSetup, SETUP_OPTION } from './args.mjs';

const { values: options } = parseArgs({
  options: {
    rounds: { type: 'string', default: '2' },
    seconds: { type: 'string', default: '6' },
    ...SETUP_OPTION,
    program: { type: 'string', default: 'real' },
    env: { type: 'string', multiple: true, default: [] },
  },
});
const SETUP = oneScaleSetup(options.setup, { size: HARNESS_SCREEN, env: {} });
const SCREEN = SETUP.size;
const ROUNDS = Number(options.rounds);
const SECONDS = Number(options.seconds);
const extraEnv = { ...SETUP.env, ...envPairs(options.env) };
const PROGRAMS = { real: programs.real, 'webkit-media': programs.webkitMedia };
if (!PROGRAMS[options.program]) {
  throw new Error(`--program: "${options.program}" is none of ${Object.keys(PROGRAMS).join(', ')}`);
}

const VIDEOS = ['exist.mp4', 'auto-exist.mp4', 'game-play.mp4', 'desktop-smooth.mp4'];
const BOTTOM_BAR = COLOURS.primaryTheme.hex;
const REFUSED_RED = COLOURS.refusalFlash.hex;
const BUTTON_BLUE = COLOURS.blueTarget.hex;

// Where both windows show the picture: at most 90% of the window each way,
// at the video's aspect ratio, centred.
const scale = Math.min((0.9 * SCREEN.width) / 1920, (0.9 * SCREEN.height) / 1080);
const PICTURE = {
  width: Math.round(1920 * scale),
  height: Math.round(1080 * scale),
};
PICTURE.x = Math.round((SCREEN.width - PICTURE.width) / 2);
PICTURE.y = Math.round((SCREEN.height - PICTURE.height) / 2);

// Grabs the picture for SECONDS from just before `open()` and follows the
// video through the grabs.
async function watch(session, frames, open) {
  const grab = grabRegion(session, PICTURE);
  const grabStarted = await grab.started;
  const openedAt = (Date.now() - grabStarted) / 1000;
  await open();
  await sleep(SECONDS * 1000);
  const grabs = await grab.stop();
  return { openedAt, ...summarise(followFrames(grabs, frames)) };
}

async function programRound(session, references) {
  const app = await session.open(PROGRAMS[options.program](), [], { ...session.env, ...extraEnv });
  await waitFor('the welcome screen', async () =>
    ((await session.colours([[SCREEN.width / 2, SCREEN.height - 2]]))[0] === BOTTOM_BAR ? true : undefined));
  // Screen 1 refuses "2" until its box is ticked; its red flash shows where.
  await session.key('2');
  const label = await waitFor('the refused key\'s red label', async () => {
    await session.key('2');
    const box = await session.extentOf(REFUSED_RED);
    return box.width > 20 ? box : undefined;
  });
  await session.click(Math.round(label.x + label.width / 2), Math.round(label.y + label.height / 2));
  await session.key('2', '2', '2', '2');
  const results = {};
  for (const file of VIDEOS) {
    const button = await waitFor(`the demo button for ${file}`, async () => {
      const band = await topmostBand(session, BUTTON_BLUE);
      return band && { x: Math.round(band.x + band.width / 2), y: Math.round(band.y + band.height / 2) };
    });
    results[file] = await watch(session, references[file], () => session.click(button.x, button.y));
    await session.click(10, 10);
    await sleep(500);
    await session.key('2');
    await sleep(1000);
  }
  // After all four videos: the most memory each process held for them.
  const peakMiB = (pids) => pids.reduce((sum, pid) => sum + residentKiB(pid, { peak: true }), 0) / 1024;
  results.peak = { ui: peakMiB([app.child.pid]), web: peakMiB(webProcesses(app.child.pid)) };
  await session.key('ctrl+q');
  await app.exit;
  return results;
}

async function floorRound(session, references) {
  const results = {};
  for (const file of VIDEOS) {
    let app;
    results[file] = await watch(session, references[file], async () => {
      app = session.launch(path.join(probeDir(), 'overlay-floor'), [path.join(mediaDir, file)],
        { ...session.env, ...extraEnv });
    });
    app.child.kill('SIGTERM');
    await app.exit;
    await sleep(500);
  }
  return results;
}

const references = {};
for (const file of VIDEOS) references[file] = await videoFrames(path.join(mediaDir, file), { seconds: SECONDS + 2 });

const runs = { program: [], floor: [] };
// The grabber reads the X server's picture.
const session = await openSession({ kind: 'x11', size: SCREEN });
try {
  for (let round = 0; round < ROUNDS; round += 1) {
    runs.program.push(await programRound(session, references));
    runs.floor.push(await floorRound(session, references));
    console.log(`round ${round + 1} of ${ROUNDS} done`);
  }
} finally {
  await session.close();
}

const fixed = (v, digits = 1) => (Number.isFinite(v) ? v.toFixed(digits) : 'n/a');
// Rates pooled over the rounds; jumps counted over all of them.
function pooled(list) {
  const shown = list.filter((r) => r.shown);
  return {
    missed: list.length - shown.length,
    rate: shown.reduce((sum, r) => sum + r.presentedPerSecond, 0) / Math.max(1, shown.length),
    grabs: shown.reduce((sum, r) => sum + r.grabsPerSecond, 0) / Math.max(1, shown.length),
    jumps: shown.flatMap((r) => r.jumps),
    firstAfter: shown.map((r) => r.firstAt - r.openedAt),
    firstFrames: shown.map((r) => r.firstFrame),
    spans: shown.map((r) => [r.firstFrame, r.lastFrame]),
  };
}

let programJumps = 0;
let worst = Infinity;
console.log(`picture ${PICTURE.width}x${PICTURE.height} in a ${SCREEN.width}x${SCREEN.height} screen, ` +
  `${ROUNDS} rounds of ${SECONDS} s per video`);
for (const file of VIDEOS) {
  const program = pooled(runs.program.map((r) => r[file]));
  const floor = pooled(runs.floor.map((r) => r[file]));
  const ratio = program.rate / floor.rate;
  programJumps += program.jumps.length + program.missed;
  worst = Math.min(worst, Number.isFinite(ratio) ? ratio : 0);
  const jumpText = (jumps) => jumps.map((j) => `${j.from.toFixed(2)}->${j.to.toFixed(2)} s`).join(', ') || 'none';
  // The video's own changes over what the program showed: the most either
  // window could present of it.
  const own = program.spans.map(([a, b]) => changesPerSecond(references[file], a, b));
  console.log(`${file}: presented frames/s program ${fixed(program.rate)}, floor ${fixed(floor.rate)}, ` +
    `ratio ${fixed(ratio, 2)} (the video itself changes ${fixed(own.reduce((x, y) => x + y, 0) / Math.max(1, own.length))}` +
    ` times a second there; grabs/s ${fixed(program.grabs)} and ${fixed(floor.grabs)})`);
  console.log(`  program: first frame ${program.firstAfter.map((s) => `${s.toFixed(2)} s`).join(', ')} after the ` +
    `click (video frames ${program.firstFrames.join(', ')}); backward jumps: ${jumpText(program.jumps)}` +
    `${program.missed ? `; ${program.missed} openings showed no frame` : ''}`);
  console.log(`  floor: first video frames ${floor.firstFrames.join(', ')}; backward jumps: ${jumpText(floor.jumps)}` +
    `${floor.missed ? `; ${floor.missed} runs showed no frame` : ''}`);
}
const peaks = runs.program.map((r) => r.peak);
console.log(`program peak RSS after the four videos, round by round: UI ${peaks.map((p) => fixed(p.ui)).join(', ')} ` +
  `MiB; web process ${peaks.map((p) => fixed(p.web)).join(', ')} MiB`);
console.log(`backward jumps after opening: ${programJumps}`);
console.log(`worst presented-frame ratio: ${fixed(worst, 2)}`);
