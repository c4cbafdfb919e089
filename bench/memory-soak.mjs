// Resident memory of the real program over a long game, under Xvfb (1920x1080)
// with openbox: the UI process and its web process are sampled every 15 s.
//   main play  personal mode, presses on the squares about three times a
//              second (found in screenshots, as a person finds them);
//   churn      personal mode, the keys 2 and then 1 every 10 s: the game is
//              discarded and a new one built each time.
// Memory rises and falls with the web process's garbage collection, so what
// counts is the trend of the low points: the samples just after a collection
// (a fall of 5 MiB or more from one sample to the next), from the second
// minute on, fitted by least squares in MiB per minute. The rise between
// collections (the garbage) is printed beside it.
//
//   ORVANE_BUILD_DIR=build node bench/memory-soak.mjs [--minutes 10]
//       [--runs main,churn] [--parallel] [--program PATH]
import os from 'node:os';
import { parseArgs } from 'node:util';
import { programs } from '../harness/paths.mjs';
import { alive, residentKiB } from '../harness/processes.mjs';
import { pressTargets, startGame } from '../harness/program.mjs';
import { openSession } from '../harness/session.mjs';
import { sleep } from '../harness/wait.mjs';

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '10' },
    runs: { type: 'string', default: 'main,churn' },
    parallel: { type: 'boolean', default: false },
    program: { type: 'string' },
  },
});
const MINUTES = Number(values.minutes);
const SAMPLE_MS = 15000;
const CHURN_MS = 10000;
const program = values.program ?? programs.real();

// Least-squares slope of [x, y] points.
function slope(points) {
  const n = points.length;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  const sxy = points.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
  const sxx = points.reduce((s, [x]) => s + (x - mx) ** 2, 0);
  return sxy / sxx;
}

const COLLECTED_MIB = 5;

// The low point of each collection from the second minute on, as [minute,
// MiB] (a collection can take several samples to fall: the lowest of its
// fall), and the median slope of the rises between collections.
function lowPoints(samples, key) {
  const points = [];
  const rises = [];
  let run = [];
  let falling = false;
  samples.forEach((s, i) => {
    const drop = i > 0 ? samples[i - 1][key] - s[key] : 0;
    if (drop >= COLLECTED_MIB || (falling && drop > 0)) {
      if (!falling && run.length > 2) rises.push(slope(run));
      if (falling && points.length && points[points.length - 1].index === i - 1) points.pop();
      if (s.seconds >= 60) points.push({ index: i, point: [s.seconds / 60, s[key]] });
      falling = true;
      run = [];
    } else {
      falling = false;
    }
    run.push([s.seconds / 60, s[key]]);
  });
  if (run.length > 2) rises.push(slope(run));
  rises.sort((a, b) => a - b);
  return { points: points.map((p) => p.point), rise: rises.length ? rises[rises.length >> 1] : NaN };
}

async function soak(kind) {
  const session = await openSession({ size: { width: 1920, height: 1080 } });
  try {
    const { app, webPid } = await startGame(session, program, { modeKey: '9' });
    const samples = [];
    const start = Date.now();
    const end = start + MINUTES * 60000;
    const sample = () => samples.push({
      seconds: (Date.now() - start) / 1000, ui: residentKiB(app.child.pid) / 1024, web: residentKiB(webPid) / 1024,
    });
    sample();
    const sampler = setInterval(sample, SAMPLE_MS);
    let died = false;
    try {
      if (kind === 'main') {
        const played = await pressTargets(session, webPid, { seconds: MINUTES * 60 });
        died = played.diedAt !== null;
      } else {
        while (Date.now() < end && !died) {
          await sleep(Math.min(CHURN_MS, end - Date.now()));
          if (Date.now() >= end) break;
          await session.key('2');
          await sleep(300);
          await session.key('1');
          died = !alive(webPid);
        }
      }
    } finally {
      clearInterval(sampler);
    }
    sample();
    app.child.kill('SIGTERM');
    await app.exit;
    return { kind, samples, died };
  } finally {
    await session.close();
  }
}

function report({ kind, samples, died }) {
  const name = kind === 'main' ? 'main play (presses on squares)' : 'navigation churn (2 then 1 every 10 s)';
  console.log(`\n${name}, ${MINUTES} min${died ? ', THE WEB PROCESS DIED' : ''}`);
  console.log('   s   UI MiB  web MiB');
  for (const s of samples) {
    console.log(`${s.seconds.toFixed(0).padStart(4)} ${s.ui.toFixed(1).padStart(8)} ${s.web.toFixed(1).padStart(8)}`);
  }
  for (const [key, label] of [['ui', 'UI process'], ['web', 'web process']]) {
    const { points, rise } = lowPoints(samples, key);
    const later = samples.filter((s) => s.seconds >= 60).map((s) => s[key]);
    const trend = points.length > 1
      ? `slope of the low points ${slope(points).toFixed(2)} MiB/min`
      : `${points.length} collection after the first minute, too few for a slope`;
    console.log(`${label}: low points ${points.map(([m, v]) => `${v.toFixed(1)} at ${m.toFixed(2)}`).join(', ') || '-'} ` +
      `(MiB at min); ${trend}; rising ${Number.isFinite(rise) ? rise.toFixed(2) : '-'} MiB/min between ` +
      `collections; after the first minute ${Math.min(...later).toFixed(1)} to ${Math.max(...later).toFixed(1)} MiB`);
  }
}

console.log(`memory over ${MINUTES} min, samples every ${SAMPLE_MS / 1000} s, program ${program}, ` +
  `load average ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} CPUs`);
const kinds = values.runs.split(',');
const results = values.parallel ? await Promise.all(kinds.map(soak)) : [];
if (!values.parallel) for (const kind of kinds) results.push(await soak(kind));
for (const result of results) report(result);
console.log(`load average at the end ${os.loadavg()[0].toFixed(1)}`);
